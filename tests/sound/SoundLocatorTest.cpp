/*
 * Checks how a sound name is turned into the key of a file on disk. The fixture makes three
 * sibling folders in a temporary one and moves the process into "cwd"; each test fills them with
 * short text files, builds a locator over its search folders and compares the keys Find returns.
 * The current directory belongs to the whole process, so these tests must not run beside others on
 * threads of the same process.
 */
#include "SoundLocator.h"

#include "SoundFiles.h"

#include <gtest/gtest.h>

namespace {

// Runs in a folder of its own, restoring the current directory afterwards.
class SoundLocatorTest : public ::testing::Test {
protected:
    SoundLocatorTest() : FOld(std::filesystem::current_path())
    {
        for (const char* sub : {"cwd", "exe", "data"})
            std::filesystem::create_directory(FDir / sub);
        std::filesystem::current_path(FDir / "cwd");
    }
    // This body runs before the members are destroyed, so the process has left the temporary
    // folder by the time FDir deletes it.
    ~SoundLocatorTest() override { std::filesystem::current_path(FOld); }

    TTempDir FDir;
    std::filesystem::path FOld;
};

TEST_F(SoundLocatorTest, RelativeNameIsLookedForInTheCurrentFolderThenEachSearchFolder)
{
    WriteBytes(FDir / "cwd/a.wav", "a");
    WriteBytes(FDir / "exe/a.wav", "aa");
    WriteBytes(FDir / "exe/b.wav", "b");
    WriteBytes(FDir / "data/b.wav", "bb");
    WriteBytes(FDir / "data/c.wav", "c");
    std::filesystem::create_directory(FDir / "exe/c.wav"); // a folder is passed over
    const TSoundLocator locator({FDir / "exe", FDir / "data"});
    struct TCase {
        const char* Name;
        std::filesystem::path Expected;
    };
    for (const TCase& c : {TCase{"a.wav", FDir / "cwd/a.wav"}, TCase{"b.wav", FDir / "exe/b.wav"},
                           TCase{"c.wav", FDir / "data/c.wav"}}) {
        SCOPED_TRACE(c.Name);
        const auto key = locator.Find(c.Name);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->Path, c.Expected);
        EXPECT_TRUE(key->Path.is_absolute());
    }
    for (const char* name : {"", "d.wav", "exe"})
        EXPECT_FALSE(locator.Find(name)) << name;
}

TEST_F(SoundLocatorTest, AbsoluteNameIsUsedAsItIs)
{
    WriteBytes(FDir / "data/a.wav", "a");
    WriteBytes(FDir / "cwd/a.wav", "a");
    const TSoundLocator locator({FDir / "data"});
    EXPECT_EQ(locator.Find((FDir / "data/a.wav").string())->Path, FDir / "data/a.wav");
    EXPECT_FALSE(locator.Find((FDir / "exe/a.wav").string()));
}

TEST_F(SoundLocatorTest, KeyChangesWhenTheFileIsEdited)
{
    WriteBytes(FDir / "cwd/a.wav", "first");
    const TSoundLocator locator({});
    const auto before = locator.Find("a.wav");
    // The new text has 14 bytes against 5, so the versions differ in size even if both writes get
    // the same timestamp.
    WriteBytes(FDir / "cwd/a.wav", "second, longer");
    EXPECT_NE(locator.Find("a.wav"), before);
}

} // namespace
