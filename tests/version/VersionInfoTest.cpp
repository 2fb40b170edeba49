// The version calls as the update-check registration uses them: the running program's
// version resource, read by path. The same cases run on Windows (the real resource) and
// elsewhere (the compiled-in values).

#include "VersionInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A null module handle asks for the running executable. The returned length leaves out the
// terminator, so it is exactly the string's length, and a failed call (0) gives an empty path.
std::string RunningProgram()
{
    char path[4096];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
}

class VersionInfo : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so the cases can rely on a
    // filled block.
    void SetUp() override
    {
        // Starts at a value other than 0 so that the check below proves the call wrote the handle.
        DWORD handle = 1;
        const DWORD size = GetFileVersionInfoSizeA(RunningProgram().c_str(), &handle);
        ASSERT_GT(size, 0u);
        EXPECT_EQ(handle, 0u);
        FBlock.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(RunningProgram().c_str(), 0, size, FBlock.data()));
    }

    // The value at SubBlock, or nullptr (with its length 0) when there is none.
    const void* Query(const char* SubBlock, UINT& Length)
    {
        void* value = nullptr;
        // A marker value: the not-found cases expect 0, so a failed lookup that left the length
        // untouched would show up.
        Length = 99;
        if (!VerQueryValueA(FBlock.data(), SubBlock, &value, &Length))
            return nullptr;
        return value;
    }

    std::vector<char> FBlock;
};

TEST(ModuleFileName, NamesTheRunningExecutableInFull)
{
    const std::filesystem::path path = RunningProgram();
    EXPECT_TRUE(path.is_absolute()) << path;
    // The stem drops an .exe suffix, so one expectation fits both platforms. It has to follow the
    // name of the test executable.
    EXPECT_EQ(path.stem(), "version_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST_F(VersionInfo, FileVersionInTheJapaneseTableCarriesBuild13)
{
    UINT length = 0;
    // The table name is the language 0411 followed by the code page in hex: 03A4 is 932.
    const auto* text = static_cast<const char*>(Query("\\StringFileInfo\\041103A4\\FileVersion", length));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "2.3.0.13");
    // The length counts the terminator: 8 characters + 1 = 9.
    EXPECT_EQ(length, std::strlen("2.3.0.13") + 1);
}

TEST_F(VersionInfo, FixedPartHoldsTheFourNumbers)
{
    UINT length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(Query("\\", length));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    // Each half packs two numbers, the higher one in the upper 16 bits: 0x0002 and 0x0003 here,
    // then 0x0000 and 0x000D (13) below, which together give 2.3.0.13.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020003u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x0000000Du);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(VersionInfo, TranslationIsJapaneseInCodePage932)
{
    UINT length = 0;
    const void* translation = Query("\\VarFileInfo\\Translation", length);
    ASSERT_NE(translation, nullptr);
    // Fatal because the copy below reads four bytes. It also pins a single language and code page
    // pair, since each takes four.
    ASSERT_EQ(length, 4u);
    DWORD value = 0;
    std::memcpy(&value, translation, sizeof value);
    // The language 0x0411 is the low word and the code page 0x03A4 the high one, so the halves
    // stand the other way round than in the table name 041103A4.
    EXPECT_EQ(value, 0x03A40411u);
}

TEST_F(VersionInfo, LooksNamesUpIgnoringCaseAndNothingElse)
{
    struct TCase {
        const char* SubBlock;
        const char* Expected; // nullptr: not found
    };
    // Found: another case, and a path without its leading backslash. Not found: another language
    // or code page, an unknown name, a mere prefix of a name, and a string name asked for under
    // VarFileInfo.
    const TCase cases[] = {
        {"\\StringFileInfo\\041103A4\\ProductName", "Cadentix"},
        {"\\stringfileinfo\\041103a4\\fileversion", "2.3.0.13"},
        {"StringFileInfo\\041103A4\\FileVersion", "2.3.0.13"},
        {"\\StringFileInfo\\040904B0\\FileVersion", nullptr},
        {"\\StringFileInfo\\041104B0\\FileVersion", nullptr},
        {"\\StringFileInfo\\041103A4\\Build", nullptr},
        {"\\StringFileInfo\\041103A4\\FileVersio", nullptr},
        {"\\VarFileInfo\\FileVersion", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.SubBlock);
        UINT length = 0;
        const auto* text = static_cast<const char*>(Query(c.SubBlock, length));
        if (!c.Expected) {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(length, 0u);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.Expected);
    }
}

TEST(VersionInfoOfOtherFiles, FileWithoutResourceOrMissingFileHasNone)
{
    const std::filesystem::path plain = std::filesystem::temp_directory_path() / "cadentix-version-test.txt";
    // The temporary stream is destroyed at the end of this statement, so the text is written and
    // the file closed before it is queried.
    std::ofstream(plain) << "no version resource here\n";
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "cadentix-no-such-file.exe";
    for (const std::filesystem::path& path : {plain, missing}) {
        SCOPED_TRACE(path.string());
        DWORD handle = 1;
        EXPECT_EQ(GetFileVersionInfoSizeA(path.string().c_str(), &handle), 0u);
        char block[64];
        EXPECT_FALSE(GetFileVersionInfoA(path.string().c_str(), 0, sizeof block, block));
    }
    std::filesystem::remove(plain);
}

#ifdef _WIN32
// The resource is compiled from UTF-8: a missing code page pragma shows up as mangled Japanese.
TEST_F(VersionInfo, JapaneseDescriptionSurvivesTheResourceCompiler)
{
    // The wide call returns UTF-16, so the comparison does not hang on the machine's ANSI code
    // page.
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(FBlock.data(), L"\\StringFileInfo\\041103A4\\FileDescription", &value, &length));
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), L"Cadentix \u30E1\u30C8\u30ED\u30CE\u30FC\u30E0");
}
#endif

} // namespace
