// The hive's contract, run against whichever back end the system has.

#include "ScratchHive.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs the same expectations against a registry hive through its interface, whether a store file
// or the Windows registry lies behind it. Each test starts from an empty scratch hive with one
// open connection, makes the keys it needs and only then writes values, because a write into a
// missing key is refused. Some tests open a second connection to the same hive, so that what they
// read comes from the store and not from anything the first connection holds. Values travel as a
// type and raw bytes, texts with their closing NUL among them.
TRegValue Value(TRegDataType Type, std::vector<std::uint8_t> Data)
{
    return TRegValue {Type, std::move(Data)};
}

// The NUL counts as data, so "90" becomes three bytes and an empty text still has one. A value
// with no bytes at all is a different case and is built with Value.
TRegValue Text(TRegDataType Type, const std::string& Text)
{
    std::vector<std::uint8_t> Data(Text.begin(), Text.end());
    Data.push_back(0);
    return Value(Type, Data);
}

class HiveTest : public ::testing::Test {
protected:
    // Scratch must stay declared before Hive: Hive is opened from it, and members are destroyed in
    // reverse order, so the fixture lets go of its connection before the scratch storage is
    // removed.
    TScratchHive Scratch;
    std::shared_ptr<TRegistryHive> Hive = Scratch.Open();
};

TEST_F(HiveTest, KeysFormATreeWithCaseFreeNames)
{
    // The empty path names the root, which can be opened before any key has been made.
    EXPECT_TRUE(Hive->CanOpen("", TRegAccess::raFull));
    EXPECT_FALSE(Hive->CanOpen("Software\\Vorna", TRegAccess::raRead));
    // Neither Software nor Vorna exists yet, so one call has to make the missing parents as well.
    ASSERT_TRUE(Hive->CreateKey("Software\\Vorna\\Cadentix\\config"));
    EXPECT_TRUE(Hive->CanOpen("software\\VORNA", TRegAccess::raRead));
    // A backslash at either end of a path makes no difference.
    EXPECT_TRUE(Hive->CanOpen("\\SOFTWARE\\vorna\\cadentix\\Config\\", TRegAccess::raFull));
    // The parents are found under another spelling and reused; otherwise the root would list two
    // names further down.
    ASSERT_TRUE(Hive->CreateKey("SOFTWARE\\vorna\\Other"));

    std::vector<std::string> Names;
    ASSERT_EQ(Hive->SubKeyNames("Software\\Vorna", Names), TRegStatus::rsOk);
    EXPECT_EQ(Names, (std::vector<std::string> {"Cadentix", "Other"}));
    ASSERT_EQ(Hive->SubKeyNames("", Names), TRegStatus::rsOk);
    EXPECT_EQ(Names, (std::vector<std::string> {"Software"}));
    // A missing key has a status of its own, so it cannot be mistaken for a key without subkeys.
    EXPECT_EQ(Hive->SubKeyNames("Missing", Names), TRegStatus::rsNotFound);
}

TEST_F(HiveTest, NamesAreCaseFreeBeyondAsciiToo)
{
    ASSERT_TRUE(Hive->CreateKey("Software\\Ärger\\Ωmega"));
    EXPECT_TRUE(Hive->CanOpen("SOFTWARE\\ärger\\ωMEGA", TRegAccess::raRead));
    ASSERT_TRUE(Hive->CreateKey("software\\ÄRGER\\Дом"));
    // This differs from the key made just before only in the case of its first letter, so it has
    // to find that key again. Ωmega and one Дом make the two names expected.
    ASSERT_TRUE(Hive->CreateKey("software\\ÄRGER\\дом"));
    std::vector<std::string> Names;
    ASSERT_EQ(Hive->SubKeyNames("Software\\Ärger", Names), TRegStatus::rsOk);
    EXPECT_EQ(Names.size(), 2u);
    ASSERT_EQ(Hive->SubKeyNames("Software", Names), TRegStatus::rsOk);
    // The key was also reached as ÄRGER, yet it keeps the spelling it was first made with.
    EXPECT_EQ(Names, (std::vector<std::string> {"Ärger"}));

    ASSERT_EQ(Hive->WriteValue("Software\\Ärger", "Größe", Text(TRegDataType::rdString, "1")), TRegStatus::rsOk);
    // The ß is the same in both spellings; ö and the ASCII letters change case. The second write
    // therefore replaces the data "1" with "2" under the first name.
    ASSERT_EQ(Hive->WriteValue("Software\\Ärger", "GRÖßE", Text(TRegDataType::rdString, "2")), TRegStatus::rsOk);
    ASSERT_EQ(Hive->ValueNames("Software\\Ärger", Names), TRegStatus::rsOk);
    EXPECT_EQ(Names, (std::vector<std::string> {"Größe"}));
    TRegValue Read;
    ASSERT_EQ(Hive->ReadValue("software\\ärger", "größe", Read), TRegStatus::rsOk);
    EXPECT_EQ(Read.Data, Text(TRegDataType::rdString, "2").Data);
}

TEST_F(HiveTest, ValuesKeepTheirTypeAndExactBytes)
{
    ASSERT_TRUE(Hive->CreateKey("K"));
    // "empty sz" holds one NUL byte and "no data" holds none, and the two must stay distinct. The
    // zero bytes inside "binary" and "multi" show that data is kept by length and not cut at a
    // NUL. The entry with an empty name is the key's default value.
    const std::vector<std::pair<std::string, TRegValue>> Cases {
        {"sz", Text(TRegDataType::rdString, "Sound1.wav")},
        {"japanese", Text(TRegDataType::rdString, "音色 ﾃﾞｰﾀ.wav")},
        {"expand", Text(TRegDataType::rdExpandString, "%HOME%\\a.wav")},
        {"empty sz", Text(TRegDataType::rdString, "")},
        {"no data", Value(TRegDataType::rdString, {})},
        {"dword", Value(TRegDataType::rdInteger, {0x78, 0, 0, 0})},
        {"qword", Value(TRegDataType::rdQword, {1, 2, 3, 4, 5, 6, 7, 8})},
        {"binary", Value(TRegDataType::rdBinary, {0, 0xff, 0, 0x10})},
        {"multi", Value(TRegDataType::rdMultiString, {'a', 0, 'b', 'c', 0, 0})},
        {"none", Value(TRegDataType::rdNone, {7})},
        {"", Text(TRegDataType::rdString, "the key's default value")},
    };
    for (const auto& [Name, Stored] : Cases)
        ASSERT_EQ(Hive->WriteValue("K", Name, Stored), TRegStatus::rsOk) << Name;

    const auto Again = Scratch.Open();
    for (const auto& [Name, Stored] : Cases) {
        TRegValue Loaded;
        ASSERT_EQ(Again->ReadValue("k", Name, Loaded), TRegStatus::rsOk) << Name;
        EXPECT_EQ(Loaded.Type, Stored.Type) << Name;
        EXPECT_EQ(Loaded.Data, Stored.Data) << Name;
    }
    std::vector<std::string> Names;
    ASSERT_EQ(Again->ValueNames("K", Names), TRegStatus::rsOk);
    // The default value is listed too, under its empty name, so all eleven cases are counted.
    EXPECT_EQ(Names.size(), Cases.size());
}

TEST_F(HiveTest, WritingReplacesAValueOfAnyTypeAndKeepsItsName)
{
    ASSERT_TRUE(Hive->CreateKey("config"));
    ASSERT_EQ(Hive->WriteValue("config", "Tempo", Value(TRegDataType::rdInteger, {1, 0, 0, 0})), TRegStatus::rsOk);
    ASSERT_EQ(Hive->WriteValue("config", "tempo", Text(TRegDataType::rdString, "90")), TRegStatus::rsOk);

    TRegValue Loaded;
    ASSERT_EQ(Hive->ReadValue("CONFIG", "TEMPO", Loaded), TRegStatus::rsOk);
    EXPECT_EQ(Loaded.Type, TRegDataType::rdString);
    EXPECT_EQ(Loaded.Data, Text(TRegDataType::rdString, "90").Data);
    std::vector<std::string> Names;
    ASSERT_EQ(Hive->ValueNames("config", Names), TRegStatus::rsOk);
    EXPECT_EQ(Names, std::vector<std::string> {"Tempo"});
}

#ifndef _WIN32
// The store file lists values as the registry of Windows itself does; Wine sorts them.
TEST_F(HiveTest, ValuesListInTheOrderTheyWereCreated)
{
    ASSERT_TRUE(Hive->CreateKey("config"));
    for (const char* Name : {"xpos", "ypos", "haku", "tempo", "Interval"})
        ASSERT_EQ(Hive->WriteValue("config", Name, Text(TRegDataType::rdString, "1")), TRegStatus::rsOk);
    // Writing an existing value again must leave it in its place; removing and adding it would
    // move ypos to the end of the list.
    ASSERT_EQ(Hive->WriteValue("config", "ypos", Text(TRegDataType::rdString, "2")), TRegStatus::rsOk);
    std::vector<std::string> Names;
    ASSERT_EQ(Hive->ValueNames("config", Names), TRegStatus::rsOk);
    EXPECT_EQ(Names, (std::vector<std::string> {"xpos", "ypos", "haku", "tempo", "Interval"}));
}
#endif

TEST_F(HiveTest, DeletingValuesAndKeys)
{
    ASSERT_TRUE(Hive->CreateKey("A\\B\\C"));
    ASSERT_EQ(Hive->WriteValue("A\\B", "v", Text(TRegDataType::rdString, "x")), TRegStatus::rsOk);
    ASSERT_EQ(Hive->WriteValue("A\\B\\C", "w", Text(TRegDataType::rdString, "y")), TRegStatus::rsOk);

    EXPECT_EQ(Hive->DeleteValue("A\\B", "V"), TRegStatus::rsOk);
    EXPECT_EQ(Hive->DeleteValue("A\\B", "v"), TRegStatus::rsNotFound);
    TRegValue Loaded;
    EXPECT_EQ(Hive->ReadValue("A\\B", "v", Loaded), TRegStatus::rsNotFound);

    // B still has the subkey C with a value in it. Both go with B, while the parent A stays.
    EXPECT_EQ(Hive->DeleteKey("a\\b"), TRegStatus::rsOk);
    EXPECT_FALSE(Hive->CanOpen("A\\B\\C", TRegAccess::raRead));
    EXPECT_EQ(Hive->ReadValue("A\\B\\C", "w", Loaded), TRegStatus::rsNotFound);
    EXPECT_TRUE(Hive->CanOpen("A", TRegAccess::raRead));
    EXPECT_EQ(Hive->DeleteKey("A\\B"), TRegStatus::rsNotFound);
    // The root exists but cannot be deleted, hence rsFailed and not rsNotFound.
    EXPECT_EQ(Hive->DeleteKey(""), TRegStatus::rsFailed);
}

TEST_F(HiveTest, AValueNeedsAnExistingKey)
{
    EXPECT_EQ(Hive->WriteValue("Missing", "v", Text(TRegDataType::rdString, "x")), TRegStatus::rsNotFound);
    TRegValue Loaded;
    EXPECT_EQ(Hive->ReadValue("Missing", "v", Loaded), TRegStatus::rsNotFound);
    EXPECT_EQ(Hive->DeleteValue("Missing", "v"), TRegStatus::rsNotFound);
}

TEST_F(HiveTest, NamesAreDataNotCode)
{
    // The quote and bracket would end a quoted SQL text, and %, _ and * are wildcards in LIKE or
    // GLOB patterns. A backslash is left out because it would split the name into levels.
    const std::string Odd = "x'); DROP TABLE vals; --\"%_*";
    ASSERT_TRUE(Hive->CreateKey(Odd));
    ASSERT_EQ(Hive->WriteValue(Odd, Odd, Text(TRegDataType::rdString, Odd)), TRegStatus::rsOk);
    ASSERT_EQ(Hive->WriteValue(Odd, "_", Text(TRegDataType::rdString, "1")), TRegStatus::rsOk);
    TRegValue Loaded;
    ASSERT_EQ(Scratch.Open()->ReadValue(Odd, Odd, Loaded), TRegStatus::rsOk);
    EXPECT_EQ(Loaded.Data, Text(TRegDataType::rdString, Odd).Data);
    // Taken as a LIKE pattern, the stored name "_" would match "a"; compared as plain text it does
    // not.
    EXPECT_EQ(Hive->ReadValue(Odd, "a", Loaded), TRegStatus::rsNotFound);
}

#ifndef _WIN32
// The system registry has no transactions here; the store file makes a batch all or nothing.
TEST_F(HiveTest, AFailedBatchLeavesNothingBehind)
{
    ASSERT_TRUE(Hive->CreateKey("K"));
    EXPECT_FALSE(Hive->Batch([&] {
        Hive->CreateKey("K\\New");
        Hive->WriteValue("K", "a", Text(TRegDataType::rdString, "1"));
        return false;
    }));
    // The exception has to come out of Batch unchanged, with the write made before it undone.
    EXPECT_THROW(Hive->Batch([&]() -> bool {
        Hive->WriteValue("K", "b", Text(TRegDataType::rdString, "1"));
        throw std::runtime_error("stop");
    }),
        std::runtime_error);
    // After two abandoned batches the same connection must still be able to run and keep a new
    // one.
    EXPECT_TRUE(Hive->Batch([&] { return Hive->WriteValue("K", "c", Text(TRegDataType::rdString, "1")) == TRegStatus::rsOk; }));

    const auto Again = Scratch.Open();
    std::vector<std::string> Names;
    ASSERT_EQ(Again->ValueNames("K", Names), TRegStatus::rsOk);
    EXPECT_EQ(Names, std::vector<std::string> {"c"});
    EXPECT_FALSE(Again->CanOpen("K\\New", TRegAccess::raRead));
}
#endif

} // namespace
