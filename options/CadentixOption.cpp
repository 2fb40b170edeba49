/*
 * Carries four sound file names from the main window's FSounds into four edits and back, and lets
 * a row be browsed for or played in between. The constructor builds the form, copies its widget
 * pointers and then hooks the handlers. The rows share one preview handler and one browse handler,
 * which find the edit to work on through EditOfRow.
 */
#include "CadentixOption.h"

#include "Bevel.h"
#include "BitBtn.h"
#include "CadentixMain.h"
#include "EllipsEd.h"
#include "Label.h"
#include "OpenDialog.h"
#include "PlaySound.h"
#include "SoftButt.h"
#include "ui_CadentixOption.h"

#include <QCoreApplication>

TfrmOption* frmOption = nullptr;

namespace {

constexpr int DesignClientWidth = 321;
constexpr int DesignClientHeight = 180;

} // namespace

// Outside any namespace, as Q_INIT_RESOURCE needs: the library is static.
static void InitOptionResources()
{
    Q_INIT_RESOURCE(options);
}

TfrmOption::TfrmOption(TComponent* AOwner) : TForm(AOwner), FUi(std::make_unique<Ui::frmOption>())
{
    // Comes before setupUi so that resource paths used while the form is built can already be
    // resolved.
    InitOptionResources();
    FUi->setupUi(this);
    Edit1 = FUi->Edit1;
    Edit2 = FUi->Edit2;
    Edit3 = FUi->Edit3;
    Edit4 = FUi->Edit4;
    Label1 = FUi->Label1;
    Label2 = FUi->Label2;
    Bevel1 = FUi->Bevel1;
    Label3 = FUi->Label3;
    Label4 = FUi->Label4;
    Label5 = FUi->Label5;
    Bevel2 = FUi->Bevel2;
    Label6 = FUi->Label6;
    Label7 = FUi->Label7;
    BitBtn1 = FUi->BitBtn1;
    Open = new TOpenDialog(this);
    SoftButt1 = FUi->SoftButt1;
    SoftButt2 = FUi->SoftButt2;
    SoftButt3 = FUi->SoftButt3;
    SoftButt4 = FUi->SoftButt4;
    BitBtn2 = FUi->BitBtn2;

    ApplyDesignFont();
    SetDialogFrame();
    SetFixedClientSize(DesignClientWidth, DesignClientHeight);
    Position = poScreenCenter;
    // Needs the pointers copied above, as it dereferences the edits and buttons to set their
    // handlers.
    AssignHandlers();
    DoCreate();
}

// Defined here, where Ui::frmOption is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
TfrmOption::~TfrmOption() = default;

void TfrmOption::AssignHandlers()
{
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    for (TSoftButt* preview : {SoftButt1, SoftButt2, SoftButt3, SoftButt4})
        preview->OnClick = [this](TObject* Sender) { SoftButt1Click(Sender); };
    for (TEllipsesEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        edit->OnButtonClick = [this](TObject* Sender) { Edit1ButtonClick(Sender); };
    BitBtn1->OnClick = [this](TObject* Sender) { BitBtn1Click(Sender); };
}

void TfrmOption::FormShow(TObject*)
{
    // Exactly as stored: relative names such as the defaults stay relative.
    const auto& sounds = CadentixMainForm->FSounds;
    // Overwrites whatever an earlier showing left in the edits, so text that was not confirmed
    // does not come back.
    Edit1->SetText(QString::fromStdString(sounds[0]));
    Edit2->SetText(QString::fromStdString(sounds[1]));
    Edit3->SetText(QString::fromStdString(sounds[2]));
    Edit4->SetText(QString::fromStdString(sounds[3]));
}

void TfrmOption::SoftButt1Click(TObject* Sender)
{
    const TEllipsesEdit* edit = EditOfRow(Sender);
    if (!edit)
        return;
    // The row's text as it stands, confirmed or not; an empty one is an empty name.
    const std::string name = edit->Text().toStdString();
    // SND_ASYNC starts the sound without waiting for it to end, so the dialog stays usable
    // meanwhile.
    PlaySoundA(name.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

void TfrmOption::BitBtn1Click(TObject*)
{
    // A reference, so the assignments change the main window's own names; they are stored before
    // the modal result is set.
    auto& sounds = CadentixMainForm->FSounds;
    sounds[0] = Edit1->Text().toStdString();
    sounds[1] = Edit2->Text().toStdString();
    sounds[2] = Edit3->Text().toStdString();
    sounds[3] = Edit4->Text().toStdString();
    SetModalResult(mrOk);
}

void TfrmOption::Edit1ButtonClick(TObject* Sender)
{
    // The first browse of this opening starts beside the program, whatever the row names;
    // later ones start at the previous choice.
    if (Open->FileName.isEmpty())
        Open->InitialDir = QCoreApplication::applicationDirPath();
    // A cancelled chooser leaves the row's text as it was.
    if (!Open->Execute())
        return;
    if (TEllipsesEdit* edit = EditOfRow(Sender))
        edit->SetText(Open->FileName);
}

// Tag n must mean the same slot here as in FormShow and BitBtn1Click: a sender with Tag 2 gives
// Edit3, which is filled from and saved to sounds[2]. A null sender, or one that is not a
// TComponent, gives nullptr, and both callers then leave the rows alone.
TEllipsesEdit* TfrmOption::EditOfRow(TObject* Sender) const
{
    const auto* control = dynamic_cast<const TComponent*>(Sender);
    if (!control)
        return nullptr;
    switch (control->Tag) {
    case 0:
        return Edit1;
    case 1:
        return Edit2;
    case 2:
        return Edit3;
    case 3:
        return Edit4;
    default:
        break;
    }
    return nullptr;
}
