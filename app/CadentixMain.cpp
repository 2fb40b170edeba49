/*
 * Runs the metronome window: builds it from the form description, copies widget settings into
 * private fields, and turns timer ticks into clicks. The event handlers write those fields, and
 * the timer's tick reads them to choose swing, eighth or plain beats and a sound slot. A change of
 * tempo, swing, note value or in-between eighths during playback goes through btnPlayClick, which
 * resets the counters and sets a new interval. A change of bar length only restarts the bar count.
 */
#include "CadentixMain.h"

#include "CadentixOption.h"
#include "CheckBox.h"
#include "Edit.h"
#include "GroupBox.h"
#include "Label.h"
#include "MainMenu.h"
#include "MenuItem.h"
#include "MlChkbox.h"
#include "MyLibrary.h"
#include "Panel.h"
#include "PlaySound.h"
#include "RadioButton.h"
#include "RadioGroup.h"
#include "SpeedButton.h"
#include "SuperTimer.h"
#include "TrackBar.h"
#include "ui_CadentixMain.h"

TCadentixMainForm* CadentixMainForm = nullptr;

namespace {

constexpr int DesignClientWidth = 384;
constexpr int DesignClientHeight = 127;
constexpr int DesignLeft = 206;
constexpr int DesignTop = 87;

TSuperTimer* MakeSystemTimer(TComponent* Owner)
{
    return new TSuperTimer(Owner);
}

// Positions of the priority slider, top to bottom.
constexpr TThreadPriority PriorityOfPosition[] = {tpHighest, tpHigher, tpNormal, tpLower, tpLowest};
// The same positions in words, as screen readers tell them (the ends and middle are labelled).
const QStringList PriorityTexts = {QStringLiteral("最高"), QStringLiteral("高め"), QStringLiteral("普通"),
    QStringLiteral("低め"), QStringLiteral("最低")};

// Beats per bar minus one for each item of the bar-length group.
constexpr int HakuOfItem[] = {0, 1, 2, 3, 7};

} // namespace

// An empty MakeTimer falls back to MakeSystemTimer. Order matters: setupUi must make the widgets
// before the fields can point at them, and the handlers must be in place before DoCreate.
TCadentixMainForm::TCadentixMainForm(TComponent* AOwner, const TTimerMaker& MakeTimer)
    : TForm(AOwner), Timer1((MakeTimer ? MakeTimer : MakeSystemTimer)(this)),
      FUi(std::make_unique<Ui::CadentixMainForm>())
{
    Q_INIT_RESOURCE(cadentix);
    Timer1->SetThreadPriority(tpHighest);
    FUi->setupUi(this);
    // From here on the fields alias widgets that setupUi made; they are plain pointers and FUi
    // must be filled first.
    trkTempo = FUi->trkTempo;
    edtTempo = FUi->edtTempo;
    grpHaku = FUi->grpHaku;
    Panel1 = FUi->Panel1;
    chkSwing = FUi->chkSwing;
    btn8bu = FUi->btn8bu;
    btn16bu = FUi->btn16bu;
    btn4bu = FUi->btn4bu;
    btnPlay = FUi->btnPlay;
    btnStop = FUi->btnStop;
    chkUseSwingHaku = FUi->chkUseSwingHaku;
    MainMenu1 = FUi->MainMenu1;
    mnuPlay = new TMenuItem(this, *FUi->mnuPlay, *this);
    mnuStop = new TMenuItem(this, *FUi->mnuStop, *this);
    chkUse8buhaku = FUi->chkUse8buhaku;
    // uic drops carriage returns, so the description breaks this caption with a line feed.
    chkUse8buhaku->SetCaption(chkUse8buhaku->text().replace(QChar('\n'), QChar('\r')));
    Label5 = FUi->Label5;
    GroupBox1 = FUi->GroupBox1;
    trkInterval = FUi->trkInterval;
    Label7 = FUi->Label7;
    Label6 = FUi->Label6;
    Label8 = FUi->Label8;
    CreateKorvane();
    mnuOption = new TMenuItem(this, *FUi->mnuOption, *this);
    trkInterval->SetPositionTexts(PriorityTexts);

    ApplyDesignFont();
    SetBorderIcons(biSystemMenu | biMinimize);
    SetFixedClientSize(DesignClientWidth, DesignClientHeight);
    SetLeft(DesignLeft);
    SetTop(DesignTop);
    AssignHandlers();
    DoCreate();
}

// Defaulted here because unique_ptr needs the complete Ui::CadentixMainForm to delete it, and the
// header only declares that class.
TCadentixMainForm::~TCadentixMainForm() = default;

void TCadentixMainForm::AssignHandlers()
{
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };
    trkTempo->OnChange = [this](TObject* Sender) { trkTempoChange(Sender); };
    grpHaku->OnClick = [this](TObject* Sender) { grpHakuClick(Sender); };
    chkSwing->OnClick = [this](TObject* Sender) { chkSwingClick(Sender); };
    chkUse8buhaku->OnClick = [this](TObject* Sender) { chkUse8buhakuClick(Sender); };
    chkUseSwingHaku->OnClick = [this](TObject* Sender) { chkUseSwingHakuClick(Sender); };
    // The three note buttons share one handler, which tells them apart by the sender's Tag.
    for (TRadioButton* noteButton : {btn4bu, btn8bu, btn16bu})
        noteButton->OnClick = [this](TObject* Sender) { btn4buClick(Sender); };
    trkInterval->OnChange = [this](TObject* Sender) { trkIntervalChange(Sender); };
    btnPlay->OnClick = [this](TObject* Sender) { btnPlayClick(Sender); };
    mnuPlay->OnClick = [this](TObject* Sender) { btnPlayClick(Sender); };
    btnStop->OnClick = [this](TObject* Sender) { btnStopClick(Sender); };
    mnuStop->OnClick = [this](TObject* Sender) { btnStopClick(Sender); };
    mnuOption->OnClick = [this](TObject* Sender) { mnuOptionClick(Sender); };
}

// The handlers run first to take the tempo, panel state and bar length from the widgets. The flags
// then get fixed starting values, replacing the FSwing that chkSwingClick has just set.
void TCadentixMainForm::FormShow(TObject*)
{
    trkTempoChange(this);
    chkSwingClick(this);
    grpHakuClick(this);
    FPlaying = false;
    FSwing = false;
    FUse8buhaku = false;
    FUseSwingHaku = true;
    FSwingUnit = 2;
}

void TCadentixMainForm::trkTempoChange(TObject*)
{
    // A null name stops the sound now playing, as in the Windows API.
    PlaySoundA(nullptr, nullptr, SND_FILENAME | SND_ASYNC);
    edtTempo->SetText(QString::number(trkTempo->Position()));
    FTempo = trkTempo->Position();
    if (FPlaying)
        btnPlayClick(this);
}

// Swing and the in-between eighth exclude each other, though both may be off. With the eighth on,
// checking swing unchecks the eighth and calls its handler, which clears FUse8buhaku and calls
// back here; the cleared flag ends the recursion.
void TCadentixMainForm::chkSwingClick(TObject*)
{
    SetPanelEnabled(*Panel1, chkSwing->Checked());
    FSwing = chkSwing->Checked();
    if (FUse8buhaku) {
        chkUse8buhaku->SetChecked(!chkSwing->Checked());
        chkUse8buhakuClick(this);
    }
    if (FPlaying)
        btnPlayClick(this);
}

// The mirror of chkSwingClick: checking this box while FSwing is set unchecks swing, and the
// nested call ends once FSwing is false.
void TCadentixMainForm::chkUse8buhakuClick(TObject*)
{
    FUse8buhaku = chkUse8buhaku->Checked();
    if (FSwing) {
        chkSwing->SetChecked(!chkUse8buhaku->Checked());
        chkSwingClick(this);
    }
    if (FPlaying)
        btnPlayClick(this);
}

void TCadentixMainForm::btn4buClick(TObject* Sender)
{
    // The reference cast throws std::bad_cast for a sender that is no TComponent. Tag must not be
    // zero, since PlayInterval divides by it.
    FSwingUnit = dynamic_cast<TComponent&>(*Sender).Tag;
    if (FPlaying)
        btnPlayClick(this);
}

// Needs no restart, because SoundTheBeat reads the flag at each beat.
void TCadentixMainForm::chkUseSwingHakuClick(TObject*)
{
    FUseSwingHaku = chkUseSwingHaku->Checked();
}

void TCadentixMainForm::trkIntervalChange(TObject*)
{
    const int index = trkInterval->Position() - 1;
    // Slider positions count from 1, so position 1 gives tpHighest; one outside the table leaves
    // the priority as it is.
    if (index < 0 || index >= static_cast<int>(std::size(PriorityOfPosition)))
        return;
    Timer1->SetThreadPriority(PriorityOfPosition[index]);
}

// Also serves as the restart after a setting changes during playback. Clearing the counters makes
// the next beat the first of a bar, and the interval is set before the timer is enabled.
void TCadentixMainForm::btnPlayClick(TObject*)
{
    FHakuCount = 0;
    FSwingStep = 0;
    FSwingCount = 0;
    F8buStep = 0;
    Timer1->SetInterval(PlayInterval());
    Timer1->SetEnabled(true);
    btnPlay->SetEnabled(false);
    btnStop->SetEnabled(true);
    mnuPlay->SetEnabled(false);
    mnuStop->SetEnabled(true);
    FPlaying = true;
}

// Milliseconds between ticks for the current mode. FTempo must be at least 1, so trkTempoChange
// has to run before playback starts.
std::uint16_t TCadentixMainForm::PlayInterval() const
{
    // Each division truncates on its own; the value always fits (60000 at most).
    const int beat = 60000 / FTempo;
    // Three ticks make one swung note: at 120 BPM with two notes a beat, 500 / 2 / 3 gives 83 ms,
    // so six ticks last 498 ms.
    if (FSwing)
        return static_cast<std::uint16_t>(beat / FSwingUnit / 3);
    if (FUse8buhaku)
        return static_cast<std::uint16_t>(beat / 2);
    return static_cast<std::uint16_t>(beat);
}

// Leaves the step counters alone, since btnPlayClick clears them at the next start.
void TCadentixMainForm::btnStopClick(TObject*)
{
    Timer1->SetEnabled(false);
    FPlaying = false;
    btnPlay->SetEnabled(true);
    btnStop->SetEnabled(false);
    mnuPlay->SetEnabled(true);
    mnuStop->SetEnabled(false);
}

void TCadentixMainForm::mnuOptionClick(TObject*)
{
    btnStopClick(this);
    // A fresh dialog for every opening, freed as soon as it closes; its result is not needed.
    frmOption = new TfrmOption(this);
    const std::unique_ptr<TfrmOption> dialog(frmOption);
    frmOption->ShowModal();
    // Cleared before the unique_ptr deletes the dialog on return, so the global never points at a
    // freed one.
    frmOption = nullptr;
}

void TCadentixMainForm::grpHakuClick(TObject*)
{
    const int item = grpHaku->ItemIndex();
    // With no valid item the old bar length stays. Item 3 gives FHaku 3, a bar of four beats.
    if (item >= 0 && item < static_cast<int>(std::size(HakuOfItem)))
        FHaku = HakuOfItem[item];
    FHakuCount = 0;
}

void TCadentixMainForm::Timer1Timer(TObject*)
{
    if (FSwing) {
        SwingTick();
        return;
    }
    if (FUse8buhaku) {
        EighthTick();
        return;
    }
    SoundTheBeat();
}

// With FSwingUnit 2 six ticks play slot 2, nothing, slot 3, the beat, nothing, slot 3: the beat
// falls on the last note of the group.
void TCadentixMainForm::SwingTick()
{
    // Each note is a triplet: a long note on its first tick, silence, a short note.
    switch (FSwingStep) {
    case 0:
        FSwingStep = 1;
        if (FSwingCount < FSwingUnit - 1) {
            ++FSwingCount;
            PlaySlot(2);
        } else {
            FSwingCount = 0;
            SoundTheBeat();
        }
        break;
    case 1:
        FSwingStep = 2;
        break;
    case 2:
        PlaySlot(3);
        FSwingStep = 0;
        break;
    }
}

// Two ticks make a beat: the beat itself, then slot 2 halfway.
void TCadentixMainForm::EighthTick()
{
    if (F8buStep == 0) {
        F8buStep = 1;
        SoundTheBeat();
        return;
    }
    PlaySlot(2);
    F8buStep = 0;
}

// FHakuCount holds the ordinary beats left in the bar. With FHaku 3 the accent sets it to 3, three
// ordinary beats bring it to 0, and the next is an accent again; FHaku 0 means no accents.
void TCadentixMainForm::SoundTheBeat()
{
    const int ordinarySlot = FSwing && !FUseSwingHaku ? 2 : 1;
    if (FHaku == 0) {
        PlaySlot(ordinarySlot);
        return;
    }
    if (FHakuCount == 0) {
        PlaySlot(0);
        FHakuCount = FHaku;
        return;
    }
    PlaySlot(ordinarySlot);
    --FHakuCount;
}

// Index must be 0 to 3, as the array access does not check it.
void TCadentixMainForm::PlaySlot(int Index)
{
    // The click is placed where the tick fired on the timer's clock, not where the GUI
    // thread got round to it.
    PlaySoundA(FSounds[static_cast<std::size_t>(Index)].c_str(), nullptr, SND_FILENAME | SND_ASYNC,
               Timer1->FiringTime());
}
