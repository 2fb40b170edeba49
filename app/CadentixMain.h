#pragma once
// The main window: the tempo slider and its read-out, play and stop, the bar length, the
// eighth-in-between and swing switches, the note value, the timer priority and the menu;
// and the beat scheduler, which turns Timer1's ticks into clicks.

#include "Form.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TCheckBox;
class TEdit;
class TGKorvane;
class TGroupBox;
class TLabel;
class TMainMenu;
class TMenuItem;
class TMultiLineCheckBox;
class TPanel;
class TRadioButton;
class TRadioGroup;
class TRegIniFile;
class TSpeedButton;
class TSuperTimer;
class TTrackBar;

namespace Ui {
class CadentixMainForm;
}

class TCadentixMainForm : public TForm {
    Q_OBJECT
public:
    // Makes the window's timer; tests give one on a fake clock and hand-over.
    using TTimerMaker = std::function<TSuperTimer*(TComponent* Owner)>;

    explicit TCadentixMainForm(TComponent* AOwner, const TTimerMaker& MakeTimer = {});
    ~TCadentixMainForm() override;

    // The form's components, as the form description names them.
    TSuperTimer* Timer1;
    TTrackBar* trkTempo;
    TEdit* edtTempo;
    TRadioGroup* grpHaku;
    TPanel* Panel1;
    TCheckBox* chkSwing;
    TRadioButton* btn8bu;
    TRadioButton* btn16bu;
    TRadioButton* btn4bu;
    TSpeedButton* btnPlay;
    TSpeedButton* btnStop;
    TCheckBox* chkUseSwingHaku;
    TMainMenu* MainMenu1;
    TMenuItem* mnuPlay;
    TMenuItem* mnuStop;
    TMultiLineCheckBox* chkUse8buhaku;
    TLabel* Label5;
    TGroupBox* GroupBox1;
    TTrackBar* trkInterval;
    TLabel* Label7;
    TLabel* Label6;
    TLabel* Label8;
    // Null once it has registered the program and freed itself, at start-up.
    TGKorvane* Korvane;
    TMenuItem* mnuOption;

    void trkTempoChange(TObject* Sender);
    void grpHakuClick(TObject* Sender);
    void chkSwingClick(TObject* Sender);
    void FormShow(TObject* Sender);
    void btnPlayClick(TObject* Sender);
    void btnStopClick(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void btn4buClick(TObject* Sender);
    void chkUseSwingHakuClick(TObject* Sender);
    void chkUse8buhakuClick(TObject* Sender);
    void FormCreate(TObject* Sender);
    void trkIntervalChange(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    // Stops playback and shows the sound options dialog; playback stays stopped.
    void mnuOptionClick(TObject* Sender);

    // The sound slot table: 0 normal high (the accent), 1 normal low (an ordinary beat),
    // 2 swing low, 3 swing high. File names as stored, passed to the sound service as they are.
    std::array<std::string, 4> FSounds;

private:
    void AssignHandlers();
    void CreateKorvane();
    using TSettingTexts = std::vector<std::pair<std::string, std::string>>;
    // Every stored value's name and text as a save writes them, in the order it writes them.
    TSettingTexts SettingsToSave() const;
    void SaveSettings(TRegIniFile& Ini);
    // Whether the save leaves the stored value Name alone: the load could not read it and the
    // user has not changed what the window holds for it.
    bool KeepsStored(const TSettingTexts& Now, const std::string& Name) const;
    void SwingTick();
    void EighthTick();
    void SoundTheBeat();
    void PlaySlot(int Index);
    std::uint16_t PlayInterval() const;

    std::unique_ptr<Ui::CadentixMainForm> FUi;

    // The values the load could not read (another program held the store), and what the
    // window held for every value when the load ended.
    std::set<std::string> FUnreadSettings;
    TSettingTexts FLoadedSettings;

    // The scheduler's private copies of the settings; a tick reads only these.
    int FHaku = 0;
    int FHakuCount = 0;
    int FTempo = 0;
    int FSwingStep = 0;
    int FSwingUnit = 0;
    int FSwingCount = 0;
    int F8buStep = 0;
    bool FPlaying = false;
    bool FSwing = false;
    bool FUseSwingHaku = false;
    bool FUse8buhaku = false;
};

// The main window, set by the program entry.
extern TCadentixMainForm* CadentixMainForm;
