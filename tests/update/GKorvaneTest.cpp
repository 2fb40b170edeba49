// The update-check registration on a scratch hive (on Windows the real registry, in a scratch
// key of its own), with a version resource of the test's own (or the program's, which this
// test program carries) and the message box recorded.

#include "GKorvane.h"

#include "MessageBox.h"
#include "ScratchHive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

// The update tool's own key. The component registers only where this key already exists; it is
// what tells that the tool is installed.
constexpr const char* Tool = "Software\\Nimbrel";
// The tool's key followed by the MailKey that NewKorvane sets. Values about the maker go here.
constexpr const char* Maker = "Software\\Nimbrel\\cadentix@vorna.example";
// The maker's key followed by the SoftKey from NewKorvane. Values about the one program go here,
// so the two constants must change together with those properties.
constexpr const char* Program = "Software\\Nimbrel\\cadentix@vorna.example\\Cadentix";

// A text as the hive stores it, with its closing NUL.
std::vector<std::uint8_t> TextBytes(const std::string& Text)
{
    std::vector<std::uint8_t> Data(Text.begin(), Text.end());
    Data.push_back(0);
    return Data;
}

// A 32-bit number as the hive stores it, lowest byte first: 13 gives 0D 00 00 00. Negative numbers
// are cast by the caller, so -4 arrives as 0xFFFFFFFC and gives FC FF FF FF.
std::vector<std::uint8_t> IntegerBytes(std::uint32_t Number)
{
    return {std::uint8_t(Number), std::uint8_t(Number >> 8), std::uint8_t(Number >> 16), std::uint8_t(Number >> 24)};
}

// The owner that reads a form description: Loaded runs for its components at its end.
class TDescriptionOwner : public TComponent {
public:
    // It has no owner itself. The using line below makes ComponentsLoaded public here, so a test
    // decides when loading ends.
    TDescriptionOwner() : TComponent(nullptr) {}
    using TComponent::ComponentsLoaded;
};

// A hive that fails writes of one value name and creations of one key, as a full disk or a
// denied access would; everything else reaches the scratch hive.
class TFailingHive final : public TRegistryHive {
public:
    explicit TFailingHive(std::shared_ptr<TRegistryHive> Inner) : FInner(std::move(Inner)) {}

    // Compared by name alone, under whatever key the value is. Left empty, it matches only a key's
    // default value, which the component does not write.
    std::string FailValue;
    std::string FailKey;

    bool CanOpen(const std::string& Key, TRegAccess Access) override { return FInner->CanOpen(Key, Access); }
    // The comparison comes first, so a refused key never reaches the inner hive and the tests can
    // see that it is missing.
    bool CreateKey(const std::string& Key) override { return Key != FailKey && FInner->CreateKey(Key); }
    TRegStatus DeleteKey(const std::string& Key) override { return FInner->DeleteKey(Key); }
    TRegStatus ReadValue(const std::string& Key, const std::string& Name, TRegValue& Value) override
    {
        return FInner->ReadValue(Key, Name, Value);
    }
    TRegStatus WriteValue(const std::string& Key, const std::string& Name, const TRegValue& Value) override
    {
        // A refused write returns a failure without touching the store, so an older value under
        // that name stays as it was.
        return Name == FailValue ? TRegStatus::rsFailed : FInner->WriteValue(Key, Name, Value);
    }
    TRegStatus DeleteValue(const std::string& Key, const std::string& Name) override
    {
        // Deletions of that name fail too. The IconIndex case needs this, as an index below one
        // makes the component delete the value instead of writing it.
        return Name == FailValue ? TRegStatus::rsFailed : FInner->DeleteValue(Key, Name);
    }
    TRegStatus SubKeyNames(const std::string& Key, std::vector<std::string>& Names) override
    {
        return FInner->SubKeyNames(Key, Names);
    }
    TRegStatus ValueNames(const std::string& Key, std::vector<std::string>& Names) override
    {
        return FInner->ValueNames(Key, Names);
    }
    bool Batch(const std::function<bool()>& Body) override { return FInner->Batch(Body); }
    std::string LastError() const override { return "refused by the test"; }
    std::string Location() const override { return FInner->Location(); }

private:
    std::shared_ptr<TRegistryHive> FInner;
};

// The arguments of one message box, kept so that a test can check its wording and count the boxes.
struct TShownBox {
    std::string Text;
    std::string Caption;
    unsigned Type;
};

// Fixture for the component. Hive is the connection the component writes through, while the
// reading helpers open another one, so the checks see the stored result.
class GKorvaneTest : public ::testing::Test {
protected:
    GKorvaneTest()
    {
        // Takes the place of the real box, which would stop an unattended run until somebody
        // closed it. The handler that was set before is kept for the destructor.
        FPreviousBox = SetMessageBoxHandler([this](const std::string& Text, const std::string& Caption, unsigned Type) {
            Boxes.push_back({Text, Caption, Type});
        });
    }

    // The recording handler holds a pointer to this fixture, so it must be replaced before the
    // fixture is gone.
    ~GKorvaneTest() override { SetMessageBoxHandler(std::move(FPreviousBox)); }

    // A version resource whose Japanese table holds FileVersion (none when empty); no
    // resource at all without HasResource. Every call is counted.
    TVersionSource FakeVersion(std::optional<std::string> FileVersion, bool HasResource = true)
    {
        TVersionSource Source;
        Source.ModuleFileName = [] { return std::string("C:\\Program Files\\Cadentix\\cadentix.exe"); };
        // Stands for the size query of the Windows version functions, where 0 means that the file
        // has no resource. The 64 is just a size large enough to hold the mark written below.
        Source.VersionInfoSize = [this, HasResource](const char*, DWORD* Handle) -> DWORD {
            ++VersionCalls;
            *Handle = 0;
            return HasResource ? 64 : 0;
        };
        Source.VersionInfo = [this](const char*, DWORD, DWORD Length, void* Data) -> BOOL {
            ++VersionCalls;
            // Fills the block with a mark, by which the query below can tell that it was handed
            // the block loaded here and not an empty buffer.
            std::memset(Data, 'V', Length);
            return 1;
        };
        Source.QueryValue = [this, FileVersion](const void* Block, const char* SubBlock, void** Buffer,
                                   UINT* Length) -> BOOL {
            ++VersionCalls;
            // Answers for a single path only. In 041103A4 the first half is the language,
            // Japanese, and the second the code page, 932; a component that asked for another
            // table would find nothing.
            if (static_cast<const char*>(Block)[0] != 'V' || !FileVersion
                || std::strcmp(SubBlock, "\\StringFileInfo\\041103A4\\FileVersion") != 0)
                return 0;
            // Copied into the fixture because the caller gets a pointer to the text, which has to
            // stay valid after this lambda returns. The length handed out counts the closing NUL,
            // as the real function does for strings.
            FVersionText = *FileVersion;
            *Buffer = FVersionText.data();
            *Length = static_cast<UINT>(FVersionText.size() + 1);
            return 1;
        };
        return Source;
    }

    // The main window's instance, on the scratch hive and the fake FileVersion "2.3.0.13".
    TGKorvane* NewKorvane(TComponent* Owner = nullptr)
    {
        // Given an owner, the component belongs to it and goes when loading ends, since AutoFree
        // is on. Without one the caller has to free it, which Standalone arranges.
        auto* Korvane = new TGKorvane(Owner);
        Korvane->AutoWrite = true;
        Korvane->AutoFree = true;
        Korvane->MailKey = "cadentix@vorna.example";
        Korvane->SoftKey = "Cadentix";
        Korvane->Author = "Vorna <Vorna Cadentix Project> (https://vorna.example/)";
        Korvane->DisplayHost = "vorna.example";
        Korvane->InfoURL = "https://vorna.example/pc/update.inf";
        Korvane->DistinctName = "Cadentix";
        Korvane->DisplayName = "Cadentix for Win ver2.3";
        // Build, IconIndex and InfoInc keep their defaults, so with this version source an
        // ordinary write derives build 13, leaves no icon index and uses the plain InfoURL name.
        Korvane->SetHive(Hive);
        Korvane->SetVersionSource(FakeVersion("2.3.0.13"));
        return Korvane;
    }

    // A component of its own, which only a test frees.
    std::unique_ptr<TGKorvane> Standalone()
    {
        // The tests call WriteInfo on it directly. That call does not act on AutoFree, so the
        // component can still be read afterwards and is freed once, by the pointer.
        return std::unique_ptr<TGKorvane>(NewKorvane());
    }

    // Sets up a value left by the tool or an earlier run. Making the key also makes its parents,
    // so the tool's key exists after this and the component will register. A failed assertion here
    // leaves only this helper, not the test that called it.
    void Put(const std::string& Key, const std::string& Name, TRegDataType Type, std::vector<std::uint8_t> Data)
    {
        ASSERT_TRUE(Hive->CreateKey(Key));
        ASSERT_EQ(Hive->WriteValue(Key, Name, TRegValue {Type, std::move(Data)}), TRegStatus::rsOk);
    }

    // The value as another program would read it; type rdNone when it is missing.
    TRegValue Stored(const std::string& Key, const std::string& Name)
    {
        TRegValue Value;
        // A missing value is not a failure here, because some tests look for exactly that.
        if (Scratch.Open()->ReadValue(Key, Name, Value) != TRegStatus::rsOk)
            return {};
        return Value;
    }

    std::vector<std::string> ValueNames(const std::string& Key)
    {
        // The status is not looked at: a key that does not exist gives an empty list, which is how
        // the tests see that it was never made. The names are sorted because the order of listing
        // depends on the store.
        std::vector<std::string> Names;
        Scratch.Open()->ValueNames(Key, Names);
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    TScratchHive Scratch;
    // Set up from Scratch, so it must stay declared after it. That order also closes this
    // connection before the scratch hive is removed.
    std::shared_ptr<TRegistryHive> Hive = Scratch.Open();
    std::vector<TShownBox> Boxes;
    // Counts calls to the fake resource. Zero proves that the component did not even look at it.
    int VersionCalls = 0;

private:
    TMessageBoxHandler FPreviousBox;
    // Backs the pointer that the fake query hands out. It belongs to the fixture, so a version
    // source must not be used after its test.
    std::string FVersionText;
};

TEST_F(GKorvaneTest, WithoutTheToolsKeyNothingIsWrittenOrShownAndTheComponentIsGone)
{
    TDescriptionOwner Owner;
    TGKorvane* Korvane = NewKorvane(&Owner);
    // Ties the local pointer to the component, which clears it when it is freed. That is why the
    // pointer can be compared with null after loading.
    Korvane->SetReference(Korvane);
    Owner.ComponentsLoaded();

    EXPECT_EQ(Korvane, nullptr);
    EXPECT_TRUE(Owner.Components().empty());
    EXPECT_TRUE(Boxes.empty());
    // Lists the root, so the check covers the tool's own key as well: the component must not
    // create it, as that would make the tool look installed.
    std::vector<std::string> Keys;
    ASSERT_EQ(Scratch.Open()->SubKeyNames("", Keys), TRegStatus::rsOk);
    EXPECT_TRUE(Keys.empty());
    // The missing key is noticed before any other work, so the version resource is not read.
    EXPECT_EQ(VersionCalls, 0);
}

TEST_F(GKorvaneTest, ToolsKeyAloneGetsBothSubkeysAndEveryValueWithItsType)
{
    ASSERT_TRUE(Hive->CreateKey(Tool));
    const auto Korvane = Standalone();
    ASSERT_TRUE(Korvane->WriteInfo());

    // The tool's key itself gets no values; everything goes into the two subkeys.
    EXPECT_EQ(ValueNames(Tool), std::vector<std::string> {});
    EXPECT_EQ(ValueNames(Maker), (std::vector<std::string> {"Author", "DisplayHost", "InfoURL"}));
    EXPECT_EQ(ValueNames(Program), (std::vector<std::string> {"Build", "DisplayName", "DistinctName", "FilePath"}));
    // Type and bytes are both compared, since the tool reads these as another program would and a
    // number stored as text would be no use to it.
    const struct {
        const char* Key;
        const char* Name;
        TRegDataType Type;
        std::vector<std::uint8_t> Data;
    } Expected[] = {
        {Maker, "Author", TRegDataType::rdString, TextBytes("Vorna <Vorna Cadentix Project> (https://vorna.example/)")},
        {Maker, "DisplayHost", TRegDataType::rdString, TextBytes("vorna.example")},
        {Maker, "InfoURL", TRegDataType::rdString, TextBytes("https://vorna.example/pc/update.inf")},
        {Program, "DistinctName", TRegDataType::rdString, TextBytes("Cadentix")},
        {Program, "Build", TRegDataType::rdInteger, IntegerBytes(13)},
        {Program, "DisplayName", TRegDataType::rdString, TextBytes("Cadentix for Win ver2.3")},
        {Program, "FilePath", TRegDataType::rdString, TextBytes(RunningProgramPath())},
    };
    for (const auto& Value : Expected) {
        SCOPED_TRACE(Value.Name);
        const TRegValue Found = Stored(Value.Key, Value.Name);
        EXPECT_EQ(Found.Type, Value.Type);
        EXPECT_EQ(Found.Data, Value.Data);
    }
    // The derived number is also kept in the component, where the program can read it after the
    // write.
    EXPECT_EQ(Korvane->Build, 13);
    // There is no LatestBuild value in the hive, and that reads as 0 without being an error.
    EXPECT_EQ(Korvane->LatestBuild(), 0);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(GKorvaneTest, FilePathIsTheRunningTestProgram)
{
    ASSERT_TRUE(Hive->CreateKey(Tool));
    ASSERT_TRUE(Standalone()->WriteInfo());
    const TRegValue Path = Stored(Program, "FilePath");
    // Must stop the test when it fails: the next line steps back from the end to drop the NUL,
    // which is not allowed on empty data.
    ASSERT_FALSE(Path.Data.empty());
    const std::filesystem::path Written(std::string(Path.Data.begin(), Path.Data.end() - 1));
    EXPECT_TRUE(Written.is_absolute()) << Written;
    // The stem leaves out the extension, so the same check holds with and without .exe.
    EXPECT_EQ(Written.stem(), "update_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(Written));
}

TEST_F(GKorvaneTest, BuildZeroComesFromTheProgramsOwnVersionResource)
{
    ASSERT_TRUE(Hive->CreateKey(Tool));
    const auto Korvane = Standalone();
    // Replaces the fake from NewKorvane with the system's functions. The expected 13 then comes
    // from the FileVersion built into this test program, so the two must be changed together.
    Korvane->SetVersionSource(TVersionSource::System());
    ASSERT_TRUE(Korvane->WriteInfo());
    EXPECT_EQ(Korvane->Build, 13);
    EXPECT_EQ(Stored(Program, "Build").Data, IntegerBytes(13));
}

TEST_F(GKorvaneTest, InfoIncNamesTheAddressValueAndLeavesOthersAlone)
{
    // Values below 2, negative ones included, use the plain name; from 2 on the number is added to
    // it, as in InfoURL2.
    const struct {
        int InfoInc;
        const char* Name;
    } Cases[] = {{-1, "InfoURL"}, {0, "InfoURL"}, {1, "InfoURL"}, {2, "InfoURL2"}, {3, "InfoURL3"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.InfoInc);
        Hive->DeleteKey(Tool);
        // An address that is already there. For the low numbers it must be overwritten, for 2 and
        // 3 it must stay beside the new one.
        Put(Maker, "InfoURL", TRegDataType::rdString, TextBytes("https://elsewhere.example/old.inf"));
        const auto Korvane = Standalone();
        Korvane->InfoInc = Case.InfoInc;
        ASSERT_TRUE(Korvane->WriteInfo());
        EXPECT_EQ(Stored(Maker, Case.Name).Data, TextBytes("https://vorna.example/pc/update.inf"));
        if (std::string(Case.Name) != "InfoURL") {
            EXPECT_EQ(Stored(Maker, "InfoURL").Data, TextBytes("https://elsewhere.example/old.inf"));
        }
        // Author, DisplayHost and InfoURL make three values; a numbered address is the fourth.
        EXPECT_EQ(ValueNames(Maker).size(), Case.InfoInc >= 2 ? 4u : 3u);
    }
}

TEST_F(GKorvaneTest, BuildZeroIsDerivedAndKeptAnyOtherIsUsedWithoutTheResource)
{
    // Only 0 means that the build is to be derived. A negative number is used as it is, so -4 must
    // be stored and not taken for unset.
    const struct {
        int Build;
        int Written;
        bool ReadsResource;
    } Cases[] = {{0, 13, true}, {7, 7, false}, {-4, -4, false}};
    ASSERT_TRUE(Hive->CreateKey(Tool));
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Build);
        // The fixture lives through the whole loop, so the count has to start again for each case.
        VersionCalls = 0;
        const auto Korvane = Standalone();
        Korvane->Build = Case.Build;
        ASSERT_TRUE(Korvane->WriteInfo());
        EXPECT_EQ(Stored(Program, "Build").Data, IntegerBytes(static_cast<std::uint32_t>(Case.Written)));
        EXPECT_EQ(Korvane->Build, Case.Written);
        EXPECT_EQ(VersionCalls > 0, Case.ReadsResource);
    }
}

TEST_F(GKorvaneTest, BuildIsWhatFollowsTheThirdDotOrTheWriteFailsThere)
{
    // The text after the third dot must be one whole number with at most one sign. With five parts
    // it is 13.1 and fails, with three parts there is no third dot at all, and 4294967296 would
    // become 0 if it were cut to 32 bits.
    const struct {
        const char* Label;
        std::optional<std::string> FileVersion;
        bool HasResource;
        std::optional<int> Build; // none: the derivation fails
    } Cases[] = {
        {"four parts", "2.3.0.13", true, 13},
        {"signed", "1.0.0.-2", true, -2},
        {"plus sign", "1.0.0.+7", true, 7},
        {"no resource", "2.3.0.13", false, std::nullopt},
        {"no FileVersion", std::nullopt, true, std::nullopt},
        {"five parts", "2.3.0.13.1", true, std::nullopt},
        {"three parts", "2.3.13", true, std::nullopt},
        {"nothing after the dot", "2.3.0.", true, std::nullopt},
        {"not a number", "2.3.0.13a", true, std::nullopt},
        {"two signs", "2.3.0.+-1", true, std::nullopt},
        {"too large", "2.3.0.4294967296", true, std::nullopt},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Label);
        // Each case starts with a bare tool key; a Build value left by the case before would spoil
        // the check of what a failed run wrote. On the first pass there is nothing to delete, so
        // the result is ignored.
        Hive->DeleteKey(Tool);
        ASSERT_TRUE(Hive->CreateKey(Tool));
        const auto Korvane = Standalone();
        Korvane->SetVersionSource(FakeVersion(Case.FileVersion, Case.HasResource));
        EXPECT_EQ(Korvane->WriteInfo(), Case.Build.has_value());
        if (Case.Build) {
            EXPECT_EQ(Stored(Program, "Build").Data, IntegerBytes(static_cast<std::uint32_t>(*Case.Build)));
            continue;
        }
        // The steps before stay written; none after the derivation is.
        EXPECT_EQ(ValueNames(Program), std::vector<std::string> {"DistinctName"});
        // A failed derivation leaves the property at 0, so a later write would try to derive it
        // again.
        EXPECT_EQ(Korvane->Build, 0);
    }
}

TEST_F(GKorvaneTest, IconIndexIsWrittenFromOneAndDeletedBelow)
{
    ASSERT_TRUE(Hive->CreateKey(Tool));
    // The case of 0 with no old value matters: deleting something that is not there must count as
    // success, or a first run would fail.
    const struct {
        int IconIndex;
        bool Present; // an IconIndex value left from an earlier run
        std::optional<std::uint32_t> Written;
    } Cases[] = {{0, true, std::nullopt}, {0, false, std::nullopt}, {-1, true, std::nullopt}, {1, false, 1u}, {5, true, 5u}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.IconIndex);
        Hive->DeleteValue(Program, "IconIndex");
        // The old index is 3, which no case writes, so a value that was neither deleted nor
        // replaced is easy to tell.
        if (Case.Present)
            Put(Program, "IconIndex", TRegDataType::rdInteger, IntegerBytes(3));
        const auto Korvane = Standalone();
        Korvane->IconIndex = Case.IconIndex;
        ASSERT_TRUE(Korvane->WriteInfo());
        const TRegValue Icon = Stored(Program, "IconIndex");
        if (!Case.Written) {
            EXPECT_EQ(Icon.Type, TRegDataType::rdNone);
            continue;
        }
        EXPECT_EQ(Icon.Type, TRegDataType::rdInteger);
        EXPECT_EQ(Icon.Data, IntegerBytes(*Case.Written));
    }
}

TEST_F(GKorvaneTest, LatestBuildIsReadAsAnIntegerAndNeverWritten)
{
    // The tool writes this value when it finds a newer build; the component only reads it.
    Put(Program, "LatestBuild", TRegDataType::rdInteger, IntegerBytes(15));
    const auto Korvane = Standalone();
    ASSERT_TRUE(Korvane->WriteInfo());
    EXPECT_EQ(Korvane->LatestBuild(), 15);
    EXPECT_EQ(Stored(Program, "LatestBuild").Data, IntegerBytes(15));

    // The tool takes its record away: the next write finds none.
    ASSERT_EQ(Hive->DeleteValue(Program, "LatestBuild"), TRegStatus::rsOk);
    // The same component writes again, so the 15 it read before must be replaced by 0 and not
    // kept.
    ASSERT_TRUE(Korvane->WriteInfo());
    EXPECT_EQ(Korvane->LatestBuild(), 0);
}

TEST_F(GKorvaneTest, LatestBuildAsTextFailsAfterEveryOtherValueAndShowsTheBox)
{
    // The right digits in the wrong type: the value is not converted, and reading it as an integer
    // fails.
    Put(Program, "LatestBuild", TRegDataType::rdString, TextBytes("15"));
    // Shows how far the write came. The index is missing from the list below, so its deletion, the
    // step before LatestBuild is read, had already been done.
    Put(Program, "IconIndex", TRegDataType::rdInteger, IntegerBytes(2));
    TDescriptionOwner Owner;
    TGKorvane* Korvane = NewKorvane(&Owner);
    Korvane->SetReference(Korvane);
    Owner.ComponentsLoaded();

    // Loading reports a failed write with a single box and does not throw.
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "更新コルヴァン対応情報書き込み失敗しました");
    EXPECT_EQ(Boxes[0].Caption, "書き込みミス");
    EXPECT_EQ(Boxes[0].Type, mbOk | mbIconError);
    EXPECT_EQ(ValueNames(Maker), (std::vector<std::string> {"Author", "DisplayHost", "InfoURL"}));
    EXPECT_EQ(ValueNames(Program),
        (std::vector<std::string> {"Build", "DisplayName", "DistinctName", "FilePath", "LatestBuild"}));
    EXPECT_EQ(Stored(Program, "LatestBuild").Data, TextBytes("15"));
    // Freed after the box, as it would be after a success.
    EXPECT_EQ(Korvane, nullptr);
    EXPECT_TRUE(Owner.Components().empty());
}

TEST_F(GKorvaneTest, FailedStepStopsTheWriteAndKeepsWhatCameBefore)
{
    // Each case breaks one step, and the lists show what is left. Read downwards they give the
    // order: maker key, Author, DisplayHost, InfoURL, program key, DistinctName, Build,
    // DisplayName, FilePath, then the icon index. Nothing is rolled back.
    const struct {
        const char* FailValue;
        const char* FailKey;
        std::vector<std::string> MakerValues;
        std::vector<std::string> ProgramValues; // empty: the key was not made
    } Cases[] = {
        {"", Maker, {}, {}},
        {"DisplayHost", "", {"Author"}, {}},
        {"", Program, {"Author", "DisplayHost", "InfoURL"}, {}},
        {"DisplayName", "", {"Author", "DisplayHost", "InfoURL"}, {"Build", "DistinctName"}},
        {"IconIndex", "", {"Author", "DisplayHost", "InfoURL"}, {"Build", "DisplayName", "DistinctName", "FilePath", "IconIndex"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.FailValue) + Case.FailKey);
        Hive->DeleteKey(Tool);
        ASSERT_TRUE(Hive->CreateKey(Tool));
        // Without an old value the component would have nothing to delete; it is written through
        // the plain hive, since the failing one would refuse it.
        if (std::string(Case.FailValue) == "IconIndex")
            Put(Program, "IconIndex", TRegDataType::rdInteger, IntegerBytes(2)); // its deletion fails
        Boxes.clear();
        auto Failing = std::make_shared<TFailingHive>(Scratch.Open());
        Failing->FailValue = Case.FailValue;
        Failing->FailKey = Case.FailKey;
        TDescriptionOwner Owner;
        TGKorvane* Korvane = NewKorvane(&Owner);
        // Replaces the hive set by NewKorvane. The wrapper has its own connection to the same
        // store, so the helpers see whatever it let through.
        Korvane->SetHive(Failing);
        // The component frees itself in here, and this test did not call SetReference, so Korvane
        // must not be used after this line.
        Owner.ComponentsLoaded();

        EXPECT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(ValueNames(Maker), Case.MakerValues);
        EXPECT_EQ(ValueNames(Program), Case.ProgramValues);
    }
}

TEST_F(GKorvaneTest, WithoutAutoWriteLoadedDoesNothingAndTheComponentStays)
{
    ASSERT_TRUE(Hive->CreateKey(Tool));
    TDescriptionOwner Owner;
    TGKorvane* Korvane = NewKorvane(&Owner);
    Korvane->SetReference(Korvane);
    Korvane->AutoWrite = false;
    Owner.ComponentsLoaded();

    EXPECT_NE(Korvane, nullptr);
    // The owner still holds the component and frees it when the test ends.
    EXPECT_EQ(Owner.Components().size(), 1u);
    std::vector<std::string> Keys;
    ASSERT_EQ(Scratch.Open()->SubKeyNames(Tool, Keys), TRegStatus::rsOk);
    // The tool's key exists, so only the switched-off AutoWrite can explain that no subkeys were
    // made.
    EXPECT_TRUE(Keys.empty());
    EXPECT_EQ(VersionCalls, 0);
}

TEST_F(GKorvaneTest, WithoutAutoFreeTheComponentStaysAfterWriting)
{
    ASSERT_TRUE(Hive->CreateKey(Tool));
    TDescriptionOwner Owner;
    TGKorvane* Korvane = NewKorvane(&Owner);
    Korvane->SetReference(Korvane);
    Korvane->AutoFree = false;
    Owner.ComponentsLoaded();

    // Stops the test here when the component is gone, since the next line reads from it.
    ASSERT_NE(Korvane, nullptr);
    EXPECT_EQ(Korvane->Build, 13);
    EXPECT_EQ(Stored(Program, "Build").Data, IntegerBytes(13));
}

TEST_F(GKorvaneTest, ASecondRunOverwritesItsValuesAndLeavesOthers)
{
    // Also makes the tool's key on the way, so the component registers without a separate
    // CreateKey. The component does not know this value name and must leave it alone.
    Put(Program, "Comment", TRegDataType::rdString, TextBytes("the tool's own"));
    ASSERT_TRUE(Standalone()->WriteInfo());
    // A new component stands for the next start of the program, here after an update that changed
    // its display name.
    const auto Second = Standalone();
    Second->DisplayName = "Cadentix for Win ver2.4";
    ASSERT_TRUE(Second->WriteInfo());
    EXPECT_EQ(Stored(Program, "DisplayName").Data, TextBytes("Cadentix for Win ver2.4"));
    EXPECT_EQ(Stored(Program, "Comment").Data, TextBytes("the tool's own"));
}

} // namespace
