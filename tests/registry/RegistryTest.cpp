// TRegistry and TRegIniFile over a scratch hive: the reads, writes and errors the settings
// store and the update-check registration rely on.

#include "RegIniFile.h"
#include "RegistryException.h"
#include "ScratchHive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

// Checks the two classes that settings go through. TRegIniFile keeps numbers as text below a store
// key and gives back the caller's default when a value is missing or is not a number; TRegistry
// works on a current key, with typed values, and raises an error when an integer cannot be read.
// The fixture puts raw bytes directly into the hive before a read, and looks at the raw bytes
// through a new connection after a write. Reading and writing are thus checked apart, and a
// mistake made alike in both would still show.
constexpr const char* StoreKey = "Software\\Vorna\\Cadentix";

std::vector<std::uint8_t> TextBytes(const std::string& Text)
{
    std::vector<std::uint8_t> Data(Text.begin(), Text.end());
    Data.push_back(0);
    return Data;
}

class RegistryTest : public ::testing::Test {
protected:
    // Returns void because the ASSERT macros need it; a failure there ends this helper but not the
    // test that called it. It makes the section on each call, which does no harm when the key is
    // already there.
    void Store(const std::string& Name, TRegDataType Type, std::vector<std::uint8_t> Data)
    {
        ASSERT_TRUE(Hive->CreateKey(std::string(StoreKey) + "\\config"));
        ASSERT_EQ(Hive->WriteValue(std::string(StoreKey) + "\\config", Name, TRegValue {Type, std::move(Data)}),
            TRegStatus::rsOk);
    }

    void StoreText(const std::string& Name, const std::string& Text)
    {
        Store(Name, TRegDataType::rdString, TextBytes(Text));
    }

    // Takes the full key path, unlike Store. When the read fails the failure is recorded and an
    // empty value returned, so the caller's own comparison still runs.
    TRegValue Stored(const std::string& Key, const std::string& Name)
    {
        TRegValue Value;
        EXPECT_EQ(Scratch.Open()->ReadValue(Key, Name, Value), TRegStatus::rsOk) << Name;
        return Value;
    }

    // The message of the registry error Action raises, or "" when it raises none.
    template <typename TAction>
    static std::string ErrorOf(TAction Action)
    {
        try {
            Action();
        } catch (const Exception& Error) {
            // Catching the base class lets an error of the wrong kind be reported while its
            // message is still compared.
            EXPECT_NE(dynamic_cast<const ERegistryException*>(&Error), nullptr);
            return Error.what();
        }
        // No test expects an empty message, so an action that raises nothing fails the comparison.
        return {};
    }

    TScratchHive Scratch;
    std::shared_ptr<TRegistryHive> Hive = Scratch.Open();
};

TEST_F(RegistryTest, StoredTextsReadAsIntegers)
{
    // Spaces may lead a decimal number but not a hexadecimal one, and nothing may follow the
    // digits. A sign goes with decimals only, and leading zeros do not mean octal. Hexadecimal
    // ends at $7FFFFFFF: $80000000 is one too large and gives the default instead of wrapping to a
    // negative number. The default 777 is no case's real value, so a refused text cannot pass for
    // a parsed one.
    const struct {
        const char* Text;
        int Expected;
    } Cases[] = {
        {"300", 300}, {"0", 0}, {"-5", -5}, {"+7", 7}, {"0x78", 120}, {"0X78", 120}, {"$78", 120},
        {"$7f", 127}, {" 90", 90}, {"   -12", -12}, {"0090", 90}, {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN}, {"$7FFFFFFF", INT_MAX}, {"0x0", 0},
        // Not numbers: the default.
        {"90 ", 777}, {"9a", 777}, {"abc", 777}, {"", 777}, {" ", 777}, {"\t5", 777}, {"2147483648", 777},
        {"-2147483649", 777}, {"99999999999999999999", 777}, {"$80000000", 777}, {"0x", 777}, {"$", 777},
        {"-", 777}, {"+", 777}, {"-$5", 777}, {"$-5", 777}, {"1e3", 777}, {"1.5", 777}, {" 0x78", 777},
        {"0x 78", 777}, {"０", 777},
    };
    for (const auto& Case : Cases) {
        StoreText("tempo", Case.Text);
        TRegIniFile Ini(StoreKey, Scratch.Open());
        EXPECT_EQ(Ini.ReadInteger("config", "tempo", 777), Case.Expected) << '"' << Case.Text << '"';
    }
}

TEST_F(RegistryTest, MissingKeysAndValuesGiveTheDefault)
{
    TRegIniFile Ini(StoreKey, Hive);
    EXPECT_EQ(Ini.ReadInteger("config", "tempo", 120), 120);
    EXPECT_EQ(Ini.ReadString("config", "Sound0", "Sound1.wav"), "Sound1.wav");
    // Opening the store made its key, not the section.
    EXPECT_TRUE(Hive->CanOpen(StoreKey, TRegAccess::raFull));
    EXPECT_FALSE(Hive->CanOpen(std::string(StoreKey) + "\\config", TRegAccess::raRead));

    // Now the section exists without the two values, which is another way to reach the default
    // than a missing section.
    StoreText("other", "1");
    EXPECT_EQ(Ini.ReadInteger("config", "tempo", 120), 120);
    EXPECT_EQ(Ini.ReadString("config", "Sound0", "Sound1.wav"), "Sound1.wav");
}

TEST_F(RegistryTest, TextReadsAsStored)
{
    // An empty text is a stored value, so the read gives "" and not the default.
    StoreText("Sound2", "");
    StoreText("Sound0", "/home/me/クリック.wav");
    Store("expand", TRegDataType::rdExpandString, TextBytes("$HOME/a.wav"));
    // Text ends at its first NUL, so these five bytes read as "ab". The next value has no NUL, and
    // there all its bytes are taken.
    Store("cut", TRegDataType::rdString, {'a', 'b', 0, 'c', 0});
    Store("unended", TRegDataType::rdString, {'a', 'b'});
    // A value without bytes passes despite its integer type: as a string it is empty, and as a
    // number it gives the default.
    Store("nodata", TRegDataType::rdInteger, {});
    TRegIniFile Ini(StoreKey, Hive);
    EXPECT_EQ(Ini.ReadString("config", "Sound2", "Sound3.wav"), "");
    EXPECT_EQ(Ini.ReadString("config", "sound0", "Sound1.wav"), "/home/me/クリック.wav");
    // The variable comes back as written; reading does not expand it.
    EXPECT_EQ(Ini.ReadString("config", "expand", ""), "$HOME/a.wav");
    EXPECT_EQ(Ini.ReadString("config", "cut", ""), "ab");
    EXPECT_EQ(Ini.ReadString("config", "unended", ""), "ab");
    EXPECT_EQ(Ini.ReadString("config", "nodata", "x"), "");
    EXPECT_EQ(Ini.ReadInteger("config", "nodata", 5), 5);
}

TEST_F(RegistryTest, AValueOfAnotherTypeIsAnError)
{
    Store("tempo", TRegDataType::rdInteger, {0x78, 0, 0, 0});
    // These bytes would make a good text "90", so it is the type alone that is refused.
    Store("bin", TRegDataType::rdBinary, {'9', '0', 0});
    TRegIniFile Ini(StoreKey, Hive);
    EXPECT_EQ(ErrorOf([&] { Ini.ReadInteger("config", "tempo", 120); }), "'tempo' のﾃﾞｰﾀ型が不正です");
    EXPECT_EQ(ErrorOf([&] { Ini.ReadString("config", "bin", ""); }), "'bin' のﾃﾞｰﾀ型が不正です");
}

TEST_F(RegistryTest, WritesAreTextWithTheirNulCounted)
{
    {
        TRegIniFile Ini(StoreKey, Hive);
        Ini.WriteInteger("config", "xpos", -2000);
        Ini.WriteInteger("config", "tempo", 120);
        Ini.WriteString("config", "Sound0", "Sound1.wav");
        Ini.WriteString("config", "Sound2", "");
    }
    const std::string Config = std::string(StoreKey) + "\\config";
    const struct {
        const char* Name;
        const char* Text;
    } Cases[] = {{"xpos", "-2000"}, {"tempo", "120"}, {"Sound0", "Sound1.wav"}, {"Sound2", ""}};
    for (const auto& Case : Cases) {
        const TRegValue Value = Stored(Config, Case.Name);
        EXPECT_EQ(Value.Type, TRegDataType::rdString) << Case.Name;
        // The sizes are compared as well: "120" must be stored as four bytes and the empty text as
        // one.
        EXPECT_EQ(Value.Data, TextBytes(Case.Text)) << Case.Name;
    }
}

TEST_F(RegistryTest, AWriteReplacesAValueOfAnotherType)
{
    Store("tempo", TRegDataType::rdInteger, {0x78, 0, 0, 0});
    TRegIniFile(StoreKey, Hive).WriteInteger("config", "TEMPO", 144);
    EXPECT_EQ(TRegIniFile(StoreKey, Hive).ReadInteger("config", "tempo", 0), 144);
    EXPECT_EQ(Stored(std::string(StoreKey) + "\\config", "tempo").Type, TRegDataType::rdString);
}

TEST_F(RegistryTest, KeysOpenAbsoluteOrRelative)
{
    TRegistry Reg(Hive);
    EXPECT_FALSE(Reg.KeyExists("\\Software\\Nimbrel"));
    // Without the create flag a missing key is reported and not made.
    EXPECT_FALSE(Reg.OpenKey("\\Software\\Nimbrel", false));
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Nimbrel\\me", true));
    EXPECT_EQ(Reg.CurrentPath(), "Software\\Nimbrel\\me");
    // Without a leading backslash the path continues from the current key, here
    // Software\Nimbrel\me.
    ASSERT_TRUE(Reg.OpenKey("Cadentix", true));
    EXPECT_EQ(Reg.CurrentPath(), "Software\\Nimbrel\\me\\Cadentix");
    EXPECT_TRUE(Reg.KeyExists("\\SOFTWARE\\nimbrel"));
    ASSERT_TRUE(Reg.OpenKeyReadOnly("\\Software\\Nimbrel"));
    // Only direct subkeys are listed, so Cadentix below me does not appear.
    EXPECT_EQ(Reg.GetKeyNames(), std::vector<std::string> {"me"});
    Reg.CloseKey();
    EXPECT_FALSE(Reg.HasCurrentKey());
    // With no current key a relative path starts at the root.
    EXPECT_TRUE(Reg.OpenKeyReadOnly("Software"));
    EXPECT_EQ(Reg.CurrentPath(), "Software");
}

TEST_F(RegistryTest, TypedValuesOfTheCurrentKey)
{
    TRegistry Reg(Hive);
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Nimbrel\\me\\Cadentix", true));
    Reg.WriteInteger("Build", 13);
    Reg.WriteInteger("Negative", -1);
    Reg.WriteString("DisplayName", "Cadentix for Win ver2.3");
    Reg.WriteExpandString("Path", "%APPDATA%");
    Reg.WriteBinaryData("Blob", {1, 2, 3});

    EXPECT_EQ(Reg.ReadInteger("build"), 13);
    EXPECT_EQ(Reg.ReadInteger("Negative"), -1);
    EXPECT_EQ(Reg.GetDataType("Build"), TRegDataType::rdInteger);
    EXPECT_EQ(Reg.GetDataSize("Build"), 4);
    // The text has 23 characters and its NUL is counted too.
    EXPECT_EQ(Reg.GetDataSize("DisplayName"), 24);
    // A size of -1 means no such value, since an existing value may have a size of 0.
    EXPECT_EQ(Reg.GetDataSize("Missing"), -1);
    EXPECT_EQ(Reg.ReadString("DisplayName"), "Cadentix for Win ver2.3");
    EXPECT_EQ(Reg.ReadString("Path"), "%APPDATA%");
    EXPECT_EQ(Reg.GetDataType("Path"), TRegDataType::rdExpandString);
    EXPECT_EQ(Reg.ReadBinaryData("Blob"), (std::vector<std::uint8_t> {1, 2, 3}));
    // A missing string reads as empty without an error, while a missing integer raises one.
    EXPECT_EQ(Reg.ReadString("Missing"), "");
    // An integer is stored as four bytes, lowest first.
    EXPECT_EQ(Stored("Software\\Nimbrel\\me\\Cadentix", "Build").Data, (std::vector<std::uint8_t> {13, 0, 0, 0}));
    // The order of the names depends on the back end, so they are sorted before comparing.
    auto Names = Reg.GetValueNames();
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names, (std::vector<std::string> {"Blob", "Build", "DisplayName", "Negative", "Path"}));

    EXPECT_TRUE(Reg.ValueExists("ICONINDEX") == false);
    Reg.WriteInteger("IconIndex", 2);
    EXPECT_TRUE(Reg.ValueExists("iconindex"));
    EXPECT_TRUE(Reg.DeleteValue("IconIndex"));
    EXPECT_FALSE(Reg.ValueExists("IconIndex"));
    EXPECT_FALSE(Reg.DeleteValue("IconIndex"));
}

TEST_F(RegistryTest, IntegerReadsFailOnOtherValues)
{
    TRegistry Reg(Hive);
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Nimbrel\\me\\Cadentix", true));
    Reg.WriteString("Short", "15");
    Reg.WriteString("LatestBuild", "fifteen");
    Reg.WriteBinaryData("Wide", {1, 2, 3, 4, 5, 6, 7, 8});
    // The message depends on the size. "15" with its NUL is three bytes, which fit into an
    // integer's four, so the type is blamed. "fifteen" takes eight bytes, as Wide does, and there
    // the read itself fails.
    EXPECT_EQ(ErrorOf([&] { Reg.ReadInteger("Short"); }), "'Short' のﾃﾞｰﾀ型が不正です");
    EXPECT_EQ(ErrorOf([&] { Reg.ReadInteger("LatestBuild"); }), "'LatestBuild' の取得に失敗しました");
    EXPECT_EQ(ErrorOf([&] { Reg.ReadInteger("Wide"); }), "'Wide' の取得に失敗しました");
    EXPECT_EQ(ErrorOf([&] { Reg.ReadInteger("Missing"); }), "'Missing' の取得に失敗しました");
    EXPECT_EQ(ErrorOf([&] { Reg.ReadBinaryData("Missing"); }), "'Missing' の取得に失敗しました");
}

TEST_F(RegistryTest, WritesNeedAKeyOpenWithFullAccess)
{
    TRegistry Reg(Hive);
    // No key has been opened yet, so there is nowhere to write.
    EXPECT_EQ(ErrorOf([&] { Reg.WriteString("Author", "me"); }), "'Author' の設定に失敗しました");
    ASSERT_TRUE(Reg.CreateKey("\\Software\\Nimbrel"));
    ASSERT_TRUE(Reg.OpenKeyReadOnly("\\Software\\Nimbrel"));
    EXPECT_EQ(ErrorOf([&] { Reg.WriteInteger("Build", 1); }), "'Build' の設定に失敗しました");
    // Deleting reports failure by its result, where writing raises an error.
    EXPECT_FALSE(Reg.DeleteValue("Build"));
    EXPECT_FALSE(Reg.ValueExists("Build"));
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubkeys)
{
    TRegistry Reg(Hive);
    ASSERT_TRUE(Reg.OpenKey("\\A\\B\\C", true));
    Reg.WriteString("v", "x");
    Reg.CloseKey();
    // B is deleted with C still below it, after the current key in that tree was closed.
    EXPECT_TRUE(Reg.DeleteKey("\\a\\b"));
    EXPECT_FALSE(Reg.KeyExists("\\A\\B\\C"));
    EXPECT_TRUE(Reg.KeyExists("\\A"));
    EXPECT_FALSE(Reg.DeleteKey("\\A\\B"));
}

} // namespace
