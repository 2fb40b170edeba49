// The call every sound of the program goes through, as its callers make it.
#include "PlaySound.h"
#include "SoundService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TRecorder final : public TSoundService {
public:
    void Play(std::string_view Name, TMonoNs When) override { Calls.push_back({std::string(Name), When}); }
    void Silence(TMonoNs When) override { Calls.push_back({"<silence>", When}); }

    struct TCall {
        std::string Name;
        TMonoNs When;
    };
    std::vector<TCall> Calls;
};

class PlaySoundTest : public ::testing::Test {
protected:
    PlaySoundTest() { SetSoundService(&FRecorder); }
    ~PlaySoundTest() override { SetSoundService(nullptr); }
    TRecorder FRecorder;
};

TEST_F(PlaySoundTest, NameStartsASoundAndNoNameSilences)
{
    const TMonoNs before = MonoNow();
    PlaySoundA("Sound1.wav", nullptr, SND_FILENAME | SND_ASYNC);
    PlaySoundA("", nullptr, SND_FILENAME | SND_ASYNC); // an empty name is a name, not silence
    PlaySoundA(nullptr, nullptr, SND_FILENAME | SND_ASYNC);
    PlaySoundA("/abs/Sound2.wav", nullptr, SND_FILENAME | SND_ASYNC, 12345);
    ASSERT_EQ(FRecorder.Calls.size(), 4u);
    EXPECT_EQ(FRecorder.Calls[0].Name, "Sound1.wav");
    EXPECT_GE(FRecorder.Calls[0].When, before); // by default, the moment of the call
    EXPECT_LE(FRecorder.Calls[0].When, MonoNow());
    EXPECT_EQ(FRecorder.Calls[1].Name, "");
    EXPECT_EQ(FRecorder.Calls[2].Name, "<silence>");
    EXPECT_GE(FRecorder.Calls[2].When, FRecorder.Calls[0].When); // silence too is placed at the call
    EXPECT_LE(FRecorder.Calls[2].When, MonoNow());
    EXPECT_EQ(FRecorder.Calls[3].Name, "/abs/Sound2.wav");
    EXPECT_EQ(FRecorder.Calls[3].When, 12345);
}

} // namespace
