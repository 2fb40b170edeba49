// Every saved fuzz input, the seeds and the crashes found, through its target's check.

#include "FuzzChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using TCheck = std::string (*)(const std::uint8_t*, std::size_t);

// Runs the check on each file in the target's two folders. A finding is recorded and the loop goes
// on, so one run reports all failing inputs.
void CheckAll(const std::string& Target, TCheck Check)
{
    const std::filesystem::path Root = std::filesystem::path(CADENTIX_FUZZ_DIR);
    int Inputs = 0;
    for (const char* Folder : {"corpus", "regressions"}) {
        const std::filesystem::path Dir = Root / Folder / Target;
        // Either folder may be missing, for instance when a target has no regressions yet; the
        // count at the end still demands one input from the two together.
        if (!std::filesystem::is_directory(Dir))
            continue;
        for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
            std::ifstream In(Entry.path(), std::ios::binary);
            const std::string Bytes{std::istreambuf_iterator<char>(In), {}};
            // Adds the file's path to a failure message, which would otherwise show just the
            // finding.
            SCOPED_TRACE(Entry.path().string());
            EXPECT_EQ(Check(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size()), "");
            ++Inputs;
        }
    }
    EXPECT_GT(Inputs, 0) << "no saved inputs for " << Target;
}

TEST(FuzzCorpusTest, SoundDecoder) { CheckAll("sound_decoder", &CheckSoundDecoder); }
TEST(FuzzCorpusTest, StoredInteger) { CheckAll("stored_integer", &CheckStoredInteger); }
TEST(FuzzCorpusTest, RegImport) { CheckAll("reg_import", &CheckRegImport); }

} // namespace
