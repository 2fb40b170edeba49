// The main window's update-check registration at start-up, in the current user's hive that
// the test program has of its own: written once the description is read, before FormCreate
// loads the settings, and the window's reference cleared when Korvane has freed itself.

#include "MainFormFixture.h"

#include "MessageBox.h"
#include "RegistryHive.h"
#include "TrackBar.h"

#include <QApplication>

#include <filesystem>

namespace {

constexpr const char* Tool = "Software\\Nimbrel";
constexpr const char* Program = "Software\\Nimbrel\\cadentix@vorna.example\\Cadentix";

class MainFormKorvaneTest : public MainFormTest {
protected:
    MainFormKorvaneTest()
    {
        FPreviousBox = SetMessageBoxHandler([this](const std::string& Text, const std::string& Caption, unsigned) {
            Boxes.push_back(Caption + ": " + Text);
            // Where start-up stands while the box waits: the window (the only one, the last
            // having been freed) made, not shown, its settings not loaded yet (the slider
            // still at its described 144).
            for (QWidget* Window : QApplication::topLevelWidgets()) {
                if (auto* Starting = dynamic_cast<TCadentixMainForm*>(Window))
                    TempoDuringBox = Starting->isVisible() ? -1 : Starting->trkTempo->Position();
            }
        });
        Hive->DeleteKey(Tool);
        Hive->DeleteKey("Software\\Vorna");
    }

    ~MainFormKorvaneTest() override
    {
        SetMessageBoxHandler(std::move(FPreviousBox));
        Hive->DeleteKey(Tool);
        Hive->DeleteKey("Software\\Vorna");
    }

    std::string Text(const std::string& Key, const std::string& Name)
    {
        TRegValue Value;
        if (Hive->ReadValue(Key, Name, Value) != TRegStatus::rsOk || Value.Data.empty())
            return "<missing>";
        return std::string(Value.Data.begin(), Value.Data.end() - 1);
    }

    std::unique_ptr<TRegistryHive> Hive = TRegistryHive::CurrentUser();
    std::vector<std::string> Boxes;
    int TempoDuringBox = 0;

private:
    TMessageBoxHandler FPreviousBox;
};

TEST_F(MainFormKorvaneTest, StartUpWithTheToolsKeyRecordsTheProgramAndClearsTheReference)
{
    ASSERT_TRUE(Hive->CreateKey(Tool));
    NewForm();

    EXPECT_EQ(Form->Korvane, nullptr);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(Text("Software\\Nimbrel\\cadentix@vorna.example", "InfoURL"), "https://vorna.example/pc/update.inf");
    EXPECT_EQ(Text(Program, "DisplayName"), "Cadentix for Win ver2.3");
    TRegValue Build;
    ASSERT_EQ(Hive->ReadValue(Program, "Build", Build), TRegStatus::rsOk);
    EXPECT_EQ(Build.Type, TRegDataType::rdInteger);
    EXPECT_EQ(Build.Data, (std::vector<std::uint8_t> {13, 0, 0, 0}));
    EXPECT_EQ(std::filesystem::path(Text(Program, "FilePath")).filename(), "cadentix_app_test");
}

TEST_F(MainFormKorvaneTest, StartUpWithoutTheToolsKeyWritesNothingThere)
{
    NewForm();
    EXPECT_EQ(Form->Korvane, nullptr);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(Hive->CanOpen(Tool, TRegAccess::raRead));
}

TEST_F(MainFormKorvaneTest, FailedWriteShowsItsBoxOnceBeforeTheSettingsLoad)
{
    ASSERT_TRUE(Hive->CreateKey(Program));
    const std::string Latest = "15";
    ASSERT_EQ(Hive->WriteValue(Program, "LatestBuild",
                  TRegValue {TRegDataType::rdString, std::vector<std::uint8_t>(Latest.begin(), Latest.end() + 1)}),
        TRegStatus::rsOk);
    ASSERT_TRUE(Hive->CreateKey("Software\\Vorna\\Cadentix\\config"));
    const std::string Tempo = "200";
    ASSERT_EQ(Hive->WriteValue("Software\\Vorna\\Cadentix\\config", "tempo",
                  TRegValue {TRegDataType::rdString, std::vector<std::uint8_t>(Tempo.begin(), Tempo.end() + 1)}),
        TRegStatus::rsOk);
    NewForm();

    EXPECT_EQ(Boxes, std::vector<std::string> {"書き込みミス: 更新コルヴァン対応情報書き込み失敗しました"});
    EXPECT_EQ(TempoDuringBox, 144);
    EXPECT_EQ(Form->trkTempo->Position(), 200);
    EXPECT_EQ(Form->Korvane, nullptr);
    EXPECT_EQ(Text(Program, "DisplayName"), "Cadentix for Win ver2.3");
}

} // namespace
