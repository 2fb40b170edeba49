// cadentix-reg: reg's commands over a scratch hive, regedit files both ways, and bad input
// that changes nothing.

#include "RegFile.h"
#include "RegTool.h"
#include "ScratchHive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// The bytes of a text with no NUL added, for a stored string that lacks its terminator; TextBytes
// builds on it.
std::vector<std::uint8_t> Bytes(const std::string& Text)
{
    return std::vector<std::uint8_t>(Text.begin(), Text.end());
}

// The form a text value has in the hive: its UTF-8 bytes and one closing NUL. An empty text
// therefore gives one zero byte, which is not the same as a value with no data.
std::vector<std::uint8_t> TextBytes(const std::string& Text)
{
    auto Data = Bytes(Text);
    Data.push_back(0);
    return Data;
}

// Builds a file as regedit saves it: the mark FF FE, then each UTF-16 unit with its low byte
// first. The letter W, unit 0x0057, comes out as the bytes 57 00.
std::string Utf16File(const std::string& Text)
{
    std::string File = "\xff\xfe";
    for (const char16_t Unit : TRegFile::Utf8ToUtf16(Text)) {
        File += static_cast<char>(Unit & 0xff);
        File += static_cast<char>(Unit >> 8);
    }
    return File;
}

// Fixture for commands run in this process. Each test has its own scratch hive, and Out and Err
// hold what the latest Run printed and nothing older.
class RegToolTest : public ::testing::Test {
protected:
    // Runs one command as a fresh start of the tool would, over a new connection, and returns its
    // exit status. Answers is what the user would type; left empty, a question meets the end of
    // the input at once.
    int Run(std::vector<std::string> Args, const std::string& Answers = {})
    {
        std::istringstream In(Answers);
        // Both buffers are emptied first, because the tests compare whole outputs and a message
        // from an earlier command would otherwise pass for one from this run.
        Out.str({});
        Err.str({});
        const auto Connection = Scratch.Open();
        return TRegTool(*Connection, In, Out, Err).Run(Args);
    }

    // Everything in the hive, as an export of its root.
    std::string Everything()
    {
        // The export is made by calling TRegFile directly and not through Run, so taking a
        // snapshot leaves Out and Err as the command under test left them.
        std::string File;
        std::string Error;
        EXPECT_TRUE(TRegFile::Export(*Scratch.Open(), "", File, Error)) << Error;
        return File;
    }

    // Reads through a connection of its own, so it sees what reached the store. A failed read
    // marks the test as failed but does not stop it; the caller then gets a default value to
    // compare.
    TRegValue Stored(const std::string& Key, const std::string& Name)
    {
        TRegValue Value;
        EXPECT_EQ(Scratch.Open()->ReadValue(Key, Name, Value), TRegStatus::rsOk) << Key << " " << Name;
        return Value;
    }

    // A file name of this test's own, with no file there yet.
    std::string FilePath(const std::string& Name) const
    {
#ifdef _WIN32
        const std::string Path = (std::filesystem::temp_directory_path() / ("cadentix-" + Name)).string();
#else
        const std::string Path = Scratch.Folder() + "/" + Name;
#endif
        std::error_code Error;
        // The overload with an error code reports trouble there instead of throwing, so a name
        // that is not in use yet, the usual case, needs no check. Since each call removes the
        // file, a test that looks at a file later must keep the path it was given.
        std::filesystem::remove(Path, Error);
        return Path;
    }

    // Binary mode keeps the line ends and NUL bytes exactly as given, which the UTF-16 files and
    // the line-break cases depend on. The unnamed stream closes at the end of the statement, so
    // the file is complete before a command opens it.
    void WriteFile(const std::string& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

    TScratchHive Scratch;
    std::ostringstream Out;
    std::ostringstream Err;
};

TEST_F(RegToolTest, AddStoresEachTypeWithItsBytes)
{
    // Type is what goes after /t, with null meaning that /t is left out, and Stored and Bytes are
    // what must be in the hive. A leading zero does not mean octal: 0120 is 120, while 0x0120 is
    // 288, stored as 20 01 00 00. In a REG_MULTI_SZ the two characters \0 separate the strings;
    // a\0bc becomes a, NUL, b, c, NUL and one more NUL that ends the list.
    const struct {
        const char* Type;
        const char* Data;
        TRegDataType Stored;
        std::vector<std::uint8_t> Bytes;
    } Cases[] = {
        {nullptr, "206", TRegDataType::rdString, TextBytes("206")},
        {"reg_sz", "", TRegDataType::rdString, TextBytes("")},
        {"REG_EXPAND_SZ", "%HOME%", TRegDataType::rdExpandString, TextBytes("%HOME%")},
        {"REG_DWORD", "120", TRegDataType::rdInteger, {120, 0, 0, 0}},
        {"REG_DWORD", "0xFFFFFFFF", TRegDataType::rdInteger, {0xff, 0xff, 0xff, 0xff}},
        {"REG_DWORD", "0120", TRegDataType::rdInteger, {120, 0, 0, 0}},
        {"REG_DWORD", "0x0120", TRegDataType::rdInteger, {0x20, 1, 0, 0}},
        {"REG_QWORD", "09", TRegDataType::rdQword, {9, 0, 0, 0, 0, 0, 0, 0}},
        {"REG_QWORD", "0x0102030405060708", TRegDataType::rdQword, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"REG_BINARY", "00ff10", TRegDataType::rdBinary, {0, 0xff, 0x10}},
        {"REG_NONE", "", TRegDataType::rdNone, {}},
        {"REG_MULTI_SZ", "a\\0bc", TRegDataType::rdMultiString, {'a', 0, 'b', 'c', 0, 0}},
        {nullptr, "カデンティクス \xf0\x9f\x8e\xb5", TRegDataType::rdString, TextBytes("カデンティクス \xf0\x9f\x8e\xb5")},
        {"REG_MULTI_SZ", "\xc3\xa9\\0\xe2\x99\xa9", TRegDataType::rdMultiString, {0xc3, 0xa9, 0, 0xe2, 0x99, 0xa9, 0, 0}},
    };
    for (const auto& Case : Cases) {
        // The cases all write the same value, so from the second one on there is something to
        // overwrite; /f keeps the tool from asking about it.
        std::vector<std::string> Args {"add", "HKCU\\Software\\Vorna\\Cadentix\\config", "/v", "v", "/d", Case.Data, "/f"};
        if (Case.Type)
            Args.insert(Args.end(), {"/t", Case.Type});
        // The key does not exist before the first case, so this also shows that add makes the
        // missing keys on the way.
        ASSERT_EQ(Run(Args), 0) << Err.str();
        const TRegValue Value = Stored("Software\\Vorna\\Cadentix\\config", "v");
        EXPECT_EQ(Value.Type, Case.Stored) << Case.Data;
        EXPECT_EQ(Value.Data, Case.Bytes) << Case.Data;
    }
    // Without a value name or data, add only makes the key.
    ASSERT_EQ(Run({"add", "HKEY_CURRENT_USER\\Software\\Empty"}), 0);
    EXPECT_TRUE(Scratch.Open()->CanOpen("Software\\Empty", TRegAccess::raRead));
    // The default value, chosen with /ve, is stored under the empty name, which is how it is read
    // back below. The root is accepted in lower case too.
    ASSERT_EQ(Run({"add", "hkcu\\Software\\Empty", "/ve", "/d", "default", "/f"}), 0);
    EXPECT_EQ(Stored("Software\\Empty", "").Data, TextBytes("default"));
}

TEST_F(RegToolTest, QueryPrintsAsRegDoes)
{
    // The values go straight into the hive, so a fault in add cannot hide one in the printing.
    const auto Hive = Scratch.Open();
    ASSERT_TRUE(Hive->CreateKey("Software\\Vorna\\Cadentix\\config"));
    ASSERT_TRUE(Hive->CreateKey("Software\\Vorna\\Cadentix\\more"));
    const std::string Key = "Software\\Vorna\\Cadentix\\config";
    // Written in name order, which Wine lists them in; Windows and the store file keep this order.
    Hive->WriteValue(Key, "", {TRegDataType::rdExpandString, TextBytes("%X%")});
    // Little-endian bytes with a 1 in the fifth place are 2 to the power 32, printed as
    // 0x100000000. A number that fits in 32 bits would not show whether the upper half is read.
    Hive->WriteValue(Key, "big", {TRegDataType::rdQword, {0, 0, 0, 0, 1, 0, 0, 0}});
    Hive->WriteValue(Key, "bin", {TRegDataType::rdBinary, {0xab, 1}});
    Hive->WriteValue(Key, "Build", {TRegDataType::rdInteger, {13, 0, 0, 0}});
    Hive->WriteValue(Key, "list", {TRegDataType::rdMultiString, {'a', 0, 'b', 0, 0}});
    Hive->WriteValue(Key, "xpos", {TRegDataType::rdString, TextBytes("206")});

    ASSERT_EQ(Run({"query", "HKCU\\Software\\Vorna\\Cadentix\\config"}), 0);
    // The whole text is compared, so the blank first line and the four spaces between columns are
    // part of the contract. Binary data prints in upper-case hex without separators, numbers in
    // lower-case hex without leading zeros: 13 is 0xd.
    EXPECT_EQ(Out.str(),
        "\nHKEY_CURRENT_USER\\Software\\Vorna\\Cadentix\\config\n"
        "    (Default)    REG_EXPAND_SZ    %X%\n"
        "    big    REG_QWORD    0x100000000\n"
        "    bin    REG_BINARY    AB01\n"
        "    Build    REG_DWORD    0xd\n"
        "    list    REG_MULTI_SZ    a\\0b\n"
        "    xpos    REG_SZ    206\n");
    // The value lies one key further down, and without /s a query does not look there, so the same
    // name fails here and is found by the next command.
    ASSERT_EQ(Run({"query", "HKCU\\software\\vorna\\cadentix", "/v", "XPOS"}), 1);
    ASSERT_EQ(Run({"query", "HKCU\\software\\vorna\\cadentix\\config", "/v", "XPOS"}), 0);
    // The key and the name as typed, as reg shows them.
    EXPECT_EQ(Out.str(), "\nHKEY_CURRENT_USER\\software\\vorna\\cadentix\\config\n    XPOS    REG_SZ    206\n\n");
    // This key has no values of its own, so its name is followed by a blank line and then by the
    // full paths of its direct subkeys.
    ASSERT_EQ(Run({"query", "HKCU\\Software\\Vorna\\Cadentix"}), 0);
    EXPECT_EQ(Out.str(),
        "\nHKEY_CURRENT_USER\\Software\\Vorna\\Cadentix\n\n"
        "HKEY_CURRENT_USER\\Software\\Vorna\\Cadentix\\config\n"
        "HKEY_CURRENT_USER\\Software\\Vorna\\Cadentix\\more\n");
    // With /s the search goes down from the key. The six matches are the six values of config; the
    // keys passed on the way are not counted.
    ASSERT_EQ(Run({"query", "HKCU\\Software\\Vorna", "/s"}), 0);
    EXPECT_NE(Out.str().find("End of search: 6 match(es) found."), std::string::npos) << Out.str();
}

TEST_F(RegToolTest, BadArgumentsChangeNothing)
{
    // One value that must survive every case. With an empty hive, a command that deleted too much
    // would go unnoticed.
    ASSERT_EQ(Run({"add", "HKCU\\Software\\Vorna\\Cadentix\\config", "/v", "tempo", "/d", "120"}), 0);
    const std::string Before = Everything();
    // Each entry is one full command line that must fail. The numbers sit just outside their
    // types: 4294967296 is 2 to the power 32 and 18446744073709551616 is 2 to the power 64. The
    // blank, the signs and the bare 0x are forms that C's own number parsers would let through in
    // whole or in part. Names holding a NUL are built with an explicit length, as a plain literal
    // would end at the NUL: 17 counts the 15 characters before it, the NUL and the x.
    const std::vector<std::vector<std::string>> Cases {
        {},
        {"frobnicate", "HKCU\\Software"},
        {"query"},
        {"query", "HKLM\\Software"},
        {"query", "\\\\machine\\HKCU\\Software"},
        {"query", "HKCU\\Software\\Missing"},
        {"query", "HKCU\\Software", "/x"},
        {"query", "HKCU\\Software", "/v"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_WORD", "/d", "1"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_DWORD", "/d", "4294967296"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_DWORD", "/d", "12abc"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_DWORD", "/d", " 1"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_DWORD", "/d", "0x"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_DWORD", "/d", "0x-1"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_DWORD", "/d", "+1"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_QWORD", "/d", "18446744073709551616"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_BINARY", "/d", "0g"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_BINARY", "/d", "123"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/s", ",", "/d", "x"},
        // Text that is not UTF-8: a Latin-1 byte, an overlong form, a surrogate, a cut sequence.
        {"add", "HKCU\\Software\\New", "/v", "a", "/d", "caf\xe9"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_EXPAND_SZ", "/d", "\xc0\xaf"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_SZ", "/d", "\xed\xa0\x80"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_MULTI_SZ", "/d", "a\\0\xe3\x82"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_MULTI_SZ", "/s", "\xc3", "/d", "a\xc3\xa9"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/v", "b"},
        {"add", "HKCU\\Software\\New", "extra"},
        {"add", "HKLM\\Software\\New"},
        {"add", std::string("HKCU\\Software\\a\0x", 17)},
        {"add", "HKCU\\Software\\a\rb"},
        {"add", "HKCU\\Software\\a\nb"},
        {"add", "HKCU\\Software\\New", "/v", std::string("a\0x", 3), "/d", "1"},
        {"delete", "HKCU\\Software\\Missing", "/f"},
        {"delete", "HKCU\\Software\\Vorna\\Cadentix\\config", "/v", "missing", "/f"},
        {"delete", "HKCU", "/f"},
        {"delete", "HKCU\\Software", "/v", "a", "/va", "/f"},
        {"export", "HKCU\\Software\\Missing", FilePath("missing.reg")},
        {"export", "HKCU\\Software"},
        {"import"},
        {"import", FilePath("no-such-file.reg")},
    };
    for (const auto& Args : Cases) {
        // The command line put together again, only to name the case in a failure message.
        std::string Line;
        for (const auto& Arg : Args)
            Line += Arg + " ";
        // An error needs all three: status 1, something on the error stream, and a hive whose
        // export is the same to the byte as before. The last one catches a key that was made
        // before the bad argument was noticed.
        EXPECT_EQ(Run(Args), 1) << Line;
        EXPECT_FALSE(Err.str().empty()) << Line;
        EXPECT_EQ(Everything(), Before) << Line;
    }
    EXPECT_FALSE(std::filesystem::exists(FilePath("missing.reg")));
    // Run once more for the wording. The byte position in the message counts from one: c, a and f
    // are bytes 1 to 3, so the stray byte is number 4.
    Run({"add", "HKCU\\Software\\New", "/v", "a", "/d", "caf\xe9"});
    EXPECT_EQ(Err.str(), "ERROR: the data is not valid UTF-8 text (from byte 4); text values are stored as UTF-8\n");
}

TEST_F(RegToolTest, ChangesWithoutForceAreAskedFirst)
{
    // The value is new, so nothing is asked and the command succeeds with no answer waiting.
    ASSERT_EQ(Run({"add", "HKCU\\Software\\Vorna", "/v", "tempo", "/d", "120"}), 0);
    EXPECT_EQ(Run({"add", "HKCU\\Software\\Vorna", "/v", "tempo", "/d", "90"}, "no\n"), 1);
    // The input ends before any answer, and that counts as a refusal. A script that runs the tool
    // without input and without /f therefore loses nothing.
    EXPECT_EQ(Run({"delete", "HKCU\\Software\\Vorna", "/v", "tempo"}, ""), 1);
    // Checked after both refusals, so the value has survived an overwrite and a deletion.
    EXPECT_EQ(Stored("Software\\Vorna", "tempo").Data, TextBytes("120"));
    EXPECT_EQ(Run({"add", "HKCU\\Software\\Vorna", "/v", "tempo", "/d", "90"}, "yes\n"), 0);
    EXPECT_EQ(Stored("Software\\Vorna", "tempo").Data, TextBytes("90"));
    // The short answer is enough, and the value is found although its name is typed in another
    // case.
    EXPECT_EQ(Run({"delete", "HKCU\\Software\\Vorna", "/v", "TEMPO"}, "y\n"), 0);
    TRegValue Value;
    EXPECT_EQ(Scratch.Open()->ReadValue("Software\\Vorna", "tempo", Value), TRegStatus::rsNotFound);
}

TEST_F(RegToolTest, DeleteRemovesValuesOrTheWholeKey)
{
    const auto Hive = Scratch.Open();
    ASSERT_TRUE(Hive->CreateKey("Software\\Vorna\\Cadentix\\config"));
    Hive->WriteValue("Software\\Vorna\\Cadentix", "a", {TRegDataType::rdString, TextBytes("1")});
    Hive->WriteValue("Software\\Vorna\\Cadentix", "b", {TRegDataType::rdString, TextBytes("2")});
    // With /va the values go, but the key and its subkeys stay, as the checks below confirm.
    ASSERT_EQ(Run({"delete", "HKCU\\Software\\Vorna\\Cadentix", "/va", "/f"}), 0);
    std::vector<std::string> Names;
    ASSERT_EQ(Scratch.Open()->ValueNames("Software\\Vorna\\Cadentix", Names), TRegStatus::rsOk);
    EXPECT_TRUE(Names.empty());
    EXPECT_TRUE(Scratch.Open()->CanOpen("Software\\Vorna\\Cadentix\\config", TRegAccess::raRead));
    // With neither /v nor /va the key itself goes, with everything under it. Its parent must
    // remain.
    ASSERT_EQ(Run({"delete", "HKCU\\Software\\Vorna", "/f"}), 0);
    EXPECT_FALSE(Scratch.Open()->CanOpen("Software\\Vorna", TRegAccess::raRead));
    EXPECT_TRUE(Scratch.Open()->CanOpen("Software", TRegAccess::raRead));
}

TEST_F(RegToolTest, ExportAndImportGiveBackEveryValueExactly)
{
    const std::string Key = "Software\\Vorna\\Cadentix\\config";
    // Each value is one that a text format can easily spoil: quotes and backslashes need escaping,
    // a real line break must differ from the characters \r\n, and an empty text (one NUL) must
    // differ from no data at all. The two-byte REG_DWORD cannot be written as a plain eight-digit
    // number without losing its length, and the type 0x1234 has no name, yet both must come back
    // as they were.
    const std::vector<std::pair<std::string, TRegValue>> Values {
        {"xpos", {TRegDataType::rdString, TextBytes("-2000")}},
        {"Sound0", {TRegDataType::rdString, TextBytes("C:\\音\\\"click\".wav")}},
        {"Sound2", {TRegDataType::rdString, TextBytes("")}},
        {"", {TRegDataType::rdString, TextBytes("default")}},
        {"quote\"back\\slash", {TRegDataType::rdString, TextBytes("x")}},
        {"lines", {TRegDataType::rdString, TextBytes("one\r\ntwo")}},
        {"name\r\nwith a break", {TRegDataType::rdString, TextBytes("1")}},
        {"\nleading", {TRegDataType::rdString, TextBytes("2")}},
        {"back\\r\\n slashes", {TRegDataType::rdString, TextBytes("3")}},
#ifndef _WIN32
        // Wine hands back a text without its NUL with one added.
        {"no nul", {TRegDataType::rdString, Bytes("ab")}},
#endif
        {"no data", {TRegDataType::rdString, {}}},
        {"expand", {TRegDataType::rdExpandString, TextBytes("%APPDATA%\\x")}},
        {"multi", {TRegDataType::rdMultiString, {'a', 0, 0xe9, 0x9f, 0xb3, 0, 0}}},
        {"dword", {TRegDataType::rdInteger, {0x78, 0, 0, 0x80}}},
        {"short dword", {TRegDataType::rdInteger, {1, 2}}},
        {"qword", {TRegDataType::rdQword, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {"none", {TRegDataType::rdNone, {1, 2}}},
        {"odd type", {static_cast<TRegDataType>(0x1234), {9}}},
        {"long binary", {TRegDataType::rdBinary, std::vector<std::uint8_t>(200, 0x5a)}},
        // Wrapped on 43,000 lines, each joined to the value once.
        {"a megabyte", {TRegDataType::rdBinary, [] {
             // The bytes vary along the line, beginning 0, 16, 32, 49, so a wrapped line that is
             // lost, doubled or out of place changes the result. A constant fill would hide a
             // swap.
             std::vector<std::uint8_t> Data(1 << 20);
             for (std::size_t At = 0; At < Data.size(); ++At)
                 Data[At] = static_cast<std::uint8_t>(At * 131 >> 3);
             return Data;
         }()}},
    };
    {
        // The inner block closes this connection before the tool opens its own.
        const auto Hive = Scratch.Open();
        ASSERT_TRUE(Hive->CreateKey(Key));
        // A key without values has no value lines to carry it, so only its own header in the file
        // can bring it back.
        ASSERT_TRUE(Hive->CreateKey("Software\\Vorna\\Empty"));
        for (const auto& [Name, Value] : Values)
            ASSERT_EQ(Hive->WriteValue(Key, Name, Value), TRegStatus::rsOk) << Name;
    }
    const std::string File = FilePath("settings.reg");
    ASSERT_EQ(Run({"export", "HKCU\\Software\\Vorna", File}), 0) << Err.str();
    // Reads the file anew at each call, so the same lambda serves for the first export and for the
    // one made after the import.
    const auto Contents = [&] {
        std::ifstream In(File, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    };
    const std::string Exported = Contents();
    // FF FE marks little-endian UTF-16, the encoding regedit itself writes for version 5 files.
    EXPECT_EQ(Exported.substr(0, 2), "\xff\xfe");

    // Everything is removed first; otherwise the import could skip a value and the old one would
    // still be there to match.
    ASSERT_EQ(Run({"delete", "HKCU\\Software\\Vorna", "/f"}), 0);
    ASSERT_EQ(Run({"import", File}), 0) << Err.str();
    for (const auto& [Name, Value] : Values) {
        const TRegValue Back = Stored(Key, Name);
        EXPECT_EQ(Back.Type, Value.Type) << Name;
        EXPECT_EQ(Back.Data, Value.Data) << Name;
    }
    EXPECT_TRUE(Scratch.Open()->CanOpen("Software\\Vorna\\Empty", TRegAccess::raRead));

    // The file exists by now, so export asks before it replaces it, and a refusal ends with status
    // 1.
    EXPECT_EQ(Run({"export", "HKCU\\Software\\Vorna", File}, "n\n"), 1);
    // Only a file is ever replaced: a folder of that name stays, whatever it holds.
    for (const bool Empty : {true, false}) {
        // The empty folder matters as much as the full one: a plain remove call deletes an empty
        // directory, so code that removed the target before writing would succeed on it.
        const std::string Folder = FilePath(Empty ? "empty folder" : "full folder");
        std::filesystem::create_directory(Folder);
        if (!Empty)
            WriteFile(Folder + "/kept", "kept");
        // /y answers the question about overwriting, but it does not make a folder an acceptable
        // target.
        EXPECT_EQ(Run({"export", "HKCU\\Software\\Vorna", Folder, "/y"}), 1);
        EXPECT_NE(Err.str().find("not a regular file"), std::string::npos) << Err.str();
        EXPECT_TRUE(std::filesystem::is_directory(Folder));
        std::filesystem::remove_all(Folder);
    }
    ASSERT_EQ(Run({"export", "HKCU\\Software\\Vorna", File, "/y"}), 0) << Err.str();
    // The second export must equal the first to the byte, which covers what the value checks above
    // do not: the order of keys and values, and the layout of the file.
    EXPECT_EQ(Contents(), Exported);
    std::filesystem::remove(File);
}

TEST_F(RegToolTest, AKeyNameWithALineBreakIsNotExportedToAFileThatCannotComeBack)
{
    // Made directly in the hive, since add refuses a name with a line break. Another program could
    // still have made such a key.
    ASSERT_TRUE(Scratch.Open()->CreateKey("Software\\Vorna\\two\nlines"));
    const std::string File = FilePath("broken.reg");
    // A key's header in the file is a single line with no escapes for its name, so this name would
    // split in two on the way back. The whole export fails instead of leaving the key out.
    EXPECT_EQ(Run({"export", "HKCU\\Software\\Vorna", File}), 1);
    EXPECT_NE(Err.str().find("line break"), std::string::npos) << Err.str();
    // The refusal must not leave a partial file under the name that was asked for.
    EXPECT_FALSE(std::filesystem::exists(File));
}

TEST_F(RegToolTest, ImportsAFileMadeOnWindows)
{
    const auto Hive = Scratch.Open();
    // A key with a subkey, so that the [-...] line in the file has a whole branch to remove.
    ASSERT_TRUE(Hive->CreateKey("Software\\Old\\Sub"));
    ASSERT_TRUE(Hive->CreateKey("Software\\Vorna\\Cadentix\\config"));
    Hive->WriteValue("Software\\Vorna\\Cadentix\\config", "stale", {TRegDataType::rdString, TextBytes("x")});
    const std::string File = FilePath("windows.reg");
    // Backslashes are doubled twice, once for C++ and once for the file format, so four here stand
    // for one in the value. The hex(2) data is UTF-16 text split over two lines; the backslash at
    // the end of the first one joins them.
    WriteFile(File, Utf16File(
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; settings brought across\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Vorna\\Cadentix\\config]\r\n"
        "\"xpos\"=\"206\"\r\n"
        "\"tempo\"=\"144\"\r\n"
        "\"Sound0\"=\"C:\\\\Program Files\\\\Cadentix\\\\Sound1.wav\"\r\n"
        "\"stale\"=-\r\n"
        "\"path\"=hex(2):25,00,41,00,50,00,50,00,44,00,41,00,54,00,41,00,25,00,5c,00,\\\r\n"
        "  61,00,00,00\r\n"
        "\"Build\"=dword:0000000d\r\n"));
    ASSERT_EQ(Run({"import", File}), 0) << Err.str();
    const std::string Key = "Software\\Vorna\\Cadentix\\config";
    EXPECT_EQ(Stored(Key, "xpos").Data, TextBytes("206"));
    EXPECT_EQ(Stored(Key, "Sound0").Data, TextBytes("C:\\Program Files\\Cadentix\\Sound1.wav"));
    EXPECT_EQ(Stored(Key, "path").Type, TRegDataType::rdExpandString);
    // The file has 25 00 41 00 and so on, two bytes a character and a two-byte NUL. The hive must
    // hold the same text as UTF-8 with a single NUL, not the bytes as they stood in the file.
    EXPECT_EQ(Stored(Key, "path").Data, TextBytes("%APPDATA%\\a"));
    EXPECT_EQ(Stored(Key, "Build").Data, (std::vector<std::uint8_t> {13, 0, 0, 0}));
    TRegValue Value;
    // The form "name"=- removes a value instead of setting one.
    EXPECT_EQ(Scratch.Open()->ReadValue(Key, "stale", Value), TRegStatus::rsNotFound);
    EXPECT_FALSE(Scratch.Open()->CanOpen("Software\\Old", TRegAccess::raRead));

    // The other accepted shape in one go: UTF-8 with its byte order mark, bare line feeds, and the
    // short root name HKCU.
    WriteFile(File, "\xef\xbb\xbfWindows Registry Editor Version 5.00\n\n[HKCU\\Software\\U]\n\"a\"=\"ü\"\n");
    ASSERT_EQ(Run({"import", File}), 0) << Err.str();
    EXPECT_EQ(Stored("Software\\U", "a").Data, TextBytes("ü"));
    std::filesystem::remove(File);
}

TEST_F(RegToolTest, ABadImportFileChangesNothing)
{
    ASSERT_EQ(Run({"add", "HKCU\\Software\\Vorna\\Cadentix\\config", "/v", "tempo", "/d", "120"}), 0);
    const std::string Before = Everything();
    // Valid lines placed before the error in most cases. They change tempo and then delete the
    // whole branch, so an import that applied lines while it was still reading would be caught by
    // the comparison below.
    const std::string Good = "[HKEY_CURRENT_USER\\Software\\Vorna\\Cadentix\\config]\n\"tempo\"=\"90\"\n[-HKEY_CURRENT_USER\\Software\\Vorna]\n";
    const std::string Header = "Windows Registry Editor Version 5.00\n\n";
    // Says is a part of the message that must appear, mostly the line of the error. Where a text
    // holds a NUL, its length is given by hand so that the literal is not cut there. Encoding is
    // checked at several levels: an odd number of bytes after the UTF-16 mark, broken UTF-8, and a
    // lone surrogate, D800, both in the file's own text and inside hex(1) data.
    const struct {
        std::string Text;
        const char* Says;
    } Cases[] = {
        {"", "line 1"},
        {"REGEDIT4\n\n" + Good, "REGEDIT4"},
        {"[HKEY_CURRENT_USER\\Software]\n", "line 1"},
        {Header + Good + "[HKEY_LOCAL_MACHINE\\Software]\n", "line 6"},
        {Header + "\"tempo\"=\"90\"\n", "line 3"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software\n", "line 6"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=\"C:\\path\"\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=\"open\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=\"x\" y\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:123456789\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:-1\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=hex:0g\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=hex:100\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=hex(2):41\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=hex(z):41\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=90\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\" \"90\"\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\nxpos=90\n", "line 7"},
        {Header + Good + "[-HKEY_CURRENT_USER]\n", "line 6"},
        {Header + Good + std::string("[HKEY_CURRENT_USER\\Software\\a\0x]\n", 33), "line 6: a key name cannot hold a NUL"},
        {Header + Good + std::string("[HKEY_CURRENT_USER\\Software]\n\"a\0x\"=\"1\"\n", 39), "line 7: a value name cannot hold a NUL"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software\\a\rb]\n", "line 6: a key name cannot hold a line break"},
        {"\xff\xfeW", "odd"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=\"caf\xe9\"\n", "line 7: the file is not valid UTF-8"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=\"\xc0\xaf\"\n", "line 7: the file is not valid UTF-8"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\"=hex(1):00,d8,00,00\n", "line 7: text in hex(...) is not valid"},
        {Utf16File(Header + "[HKEY_CURRENT_USER\\Software]\n\"a\"=\"") + std::string("\x00\xd8\"\x00", 4),
            "line 4: the file is not valid UTF-16"},
        {Header + Good + "[HKEY_CURRENT_USER\\Software]\n\"a\\tb\"=\"1\"\n", "line 7"},
        {Header + Good + "[HKEY_CURRENT_USER" + [] {
             // Builds 513 levels below the root, one more than the limit of 512, to test the exact
             // edge.
             std::string Deep;
             for (int Level = 0; Level < 513; ++Level)
                 Deep += "\\k";
             return Deep;
         }() + "]\n",
            "line 6: the key is more than 512 levels deep"},
    };
    const std::string File = FilePath("bad.reg");
    for (const auto& Case : Cases) {
        // Opening the file for writing cuts it to nothing first, so one name serves every case and
        // no text is left from a longer one.
        WriteFile(File, Case.Text);
        EXPECT_EQ(Run({"import", File}), 1) << Case.Text;
        EXPECT_NE(Err.str().find(Case.Says), std::string::npos) << Err.str();
        // The message must also tell the user that the hive is as it was, and the comparison after
        // it proves that.
        EXPECT_NE(Err.str().find("Nothing was changed"), std::string::npos) << Err.str();
        EXPECT_EQ(Everything(), Before) << Case.Text;
    }
    std::filesystem::remove(File);
}

TEST_F(RegToolTest, ImportReadsOnlyARegularFileOfBoundedSize)
{
    ASSERT_EQ(Run({"add", "HKCU\\Software\\Vorna\\Cadentix\\config", "/v", "tempo", "/d", "120"}), 0);
    const std::string Before = Everything();
    const std::string Big = FilePath("big.reg");
    {
        // Sparse where the file system allows: one byte past the limit.
        std::ofstream Out(Big, std::ios::binary);
        // The one byte lands at offset MaxImportBytes, which makes the length MaxImportBytes + 1.
        // The block around the stream closes it, so the size is final before the import looks at
        // it.
        Out.seekp(static_cast<std::streamoff>(TRegTool::MaxImportBytes));
        Out.put('\n');
    }
    std::vector<std::pair<std::string, const char*>> Cases {
        {Big, "larger than 64 MiB"},
        {std::filesystem::temp_directory_path().string(), "not a regular file"},
    };
#ifndef _WIN32
    // Opening a pipe for reading normally waits until somebody opens it for writing, and nobody
    // does here. An import that opened the path before looking at its kind would hang the test.
    const std::string Fifo = FilePath("pipe.reg");
    ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
    Cases.emplace_back(Fifo, "not a regular file");
    // This device has no end, and its reported size says nothing about how much can be read, so a
    // size check alone would not stop the import.
    Cases.emplace_back("/dev/zero", "not a regular file");
#endif
    for (const auto& [Path, Says] : Cases) {
        EXPECT_EQ(Run({"import", Path}), 1) << Path;
        EXPECT_NE(Err.str().find(Says), std::string::npos) << Err.str();
        EXPECT_NE(Err.str().find("Nothing was changed"), std::string::npos) << Err.str();
        EXPECT_EQ(Everything(), Before) << Path;
    }
    std::filesystem::remove(Big);
}

// A hive that runs out of memory at every call but the first look at a key.
class TExhaustedHive final : public TRegistryHive {
public:
    // Says yes to every key, so the commands get past their check that the key exists and reach a
    // call that throws.
    bool CanOpen(const std::string&, TRegAccess) override { return true; }
    bool CreateKey(const std::string&) override { throw std::bad_alloc(); }
    TRegStatus DeleteKey(const std::string&) override { throw std::bad_alloc(); }
    TRegStatus ReadValue(const std::string&, const std::string&, TRegValue&) override { throw std::bad_alloc(); }
    TRegStatus WriteValue(const std::string&, const std::string&, const TRegValue&) override { throw std::bad_alloc(); }
    TRegStatus DeleteValue(const std::string&, const std::string&) override { throw std::bad_alloc(); }
    TRegStatus SubKeyNames(const std::string&, std::vector<std::string>&) override { throw std::bad_alloc(); }
    TRegStatus ValueNames(const std::string&, std::vector<std::string>&) override { throw std::bad_alloc(); }
    // Runs the body with nothing around it, so an exception thrown inside a batch passes straight
    // out to the caller.
    bool Batch(const std::function<bool()>& Body) override { return Body(); }
    // Empty on purpose: the message the test expects has to come from the tool's own handling of
    // the exception.
    std::string LastError() const override { return {}; }
    std::string Location() const override { return "memory"; }
};

TEST(RegToolFailureTest, MemoryRunningOutEndsInAMessageAndStatusOne)
{
    // One command of each kind that reaches the hive without needing an input file. The first
    // throws while listing, the others while changing or collecting.
    const std::vector<std::vector<std::string>> Cases {
        {"query", "HKCU\\Software", "/s"},
        {"add", "HKCU\\Software\\New", "/v", "a", "/d", "1", "/f"},
        {"delete", "HKCU\\Software\\New", "/f"},
        {"export", "HKCU\\Software", "unwritten.reg"},
    };
    for (const auto& Args : Cases) {
        TExhaustedHive Hive;
        std::istringstream In;
        std::ostringstream Out;
        std::ostringstream Err;
        EXPECT_EQ(TRegTool(Hive, In, Out, Err).Run(Args), 1) << Args[0];
        // The exact text shows that the exception was caught and reported once, with no
        // half-finished message before it.
        EXPECT_EQ(Err.str(), "ERROR: out of memory.\n") << Args[0];
    }
    // The hive failed while the contents were being gathered, so no output file may have been
    // started.
    EXPECT_FALSE(std::filesystem::exists("unwritten.reg"));
}

#ifndef _WIN32
// The program itself, as a user runs it, on the hive CADENTIX_REGISTRY names.
TEST_F(RegToolTest, TheProgramUsesTheHiveTheEnvironmentNames)
{
    {
        // The block ends this connection before the program, a separate process, opens the same
        // hive.
        const auto Hive = Scratch.Open();
        ASSERT_TRUE(Hive->CreateKey("Software\\Vorna\\Cadentix\\config"));
        Hive->WriteValue("Software\\Vorna\\Cadentix\\config", "tempo", {TRegDataType::rdString, TextBytes("144")});
    }
    // The assignment in front of the command sets the variable for that one run only. The single
    // quotes keep the shell from changing the paths, and further down they also keep the
    // backslashes of the key names.
    const std::string Command = "CADENTIX_REGISTRY='" + Scratch.Path() + "' '" + CADENTIX_REG_TOOL + "' ";
    // Runs a line in the shell and collects its standard output until the end. Status receives
    // what pclose returns, a wait status and not the plain exit code, or -1 when the pipe could
    // not be opened.
    const auto Capture = [](const std::string& Line, int& Status) {
        std::string Output;
        FILE* Pipe = popen(Line.c_str(), "r");
        char Buffer[256];
        while (Pipe && std::fgets(Buffer, sizeof Buffer, Pipe))
            Output += Buffer;
        Status = Pipe ? pclose(Pipe) : -1;
        return Output;
    };
    int Status = 0;
    EXPECT_EQ(Capture(Command + "query 'HKCU\\Software\\Vorna\\Cadentix\\config' /v tempo", Status),
        "\nHKEY_CURRENT_USER\\Software\\Vorna\\Cadentix\\config\n    tempo    REG_SZ    144\n\n");
    EXPECT_EQ(Status, 0);
    // popen passes on only the standard output, so 2>&1 is needed for the error text to arrive.
    EXPECT_NE(Capture(Command + "query 'HKCU\\Software\\Nothing' 2>&1", Status).find("ERROR:"), std::string::npos);
    // The exit code sits inside the wait status: first check that the program ended by itself and
    // not by a signal, then take the code out.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 1);
    Capture(Command + "add 'HKCU\\Software\\Vorna\\Cadentix\\config' /v tempo /d 60 /f", Status);
    EXPECT_EQ(Status, 0);
    // Read through the test's own connection, which shows that the program wrote to the hive it
    // was given and not to the user's.
    EXPECT_EQ(Stored("Software\\Vorna\\Cadentix\\config", "tempo").Data, TextBytes("60"));
    EXPECT_NE(Capture(Command + "import /dev/zero 2>&1", Status).find("not a regular file"), std::string::npos);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 1);

    // Reading a hive that is not there makes neither the file nor its folder.
    const std::string Missing = Scratch.Folder() + "/missing/registry.db";
    const std::string Reader = "CADENTIX_REGISTRY='" + Missing + "' '" + CADENTIX_REG_TOOL + "' ";
    // Three commands that have no reason to write to the hive, the last of which only asks for
    // help.
    for (const std::string& Args : {std::string("query HKCU\\Software"), "export HKCU\\Software '" + FilePath("none.reg") + "'", std::string("/?")}) {
        Capture(Reader + Args + " 2>&1", Status);
        // Checking the folder is enough, since the hive file could not exist without it.
        EXPECT_FALSE(std::filesystem::exists(Scratch.Folder() + "/missing")) << Args;
    }
}
#endif

} // namespace
