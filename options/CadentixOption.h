#pragma once
// The sound options dialog: one row for each of the four sound slots, an ellipsis edit with
// the slot's file name and a button that previews it. The edits are the dialog's working
// copy: they are filled from the main window's FSounds when the dialog is shown and copied
// back by OK alone; Cancel, Esc and the close box leave FSounds as it was. The dialog never
// touches the settings store. GUI thread only.

#include "Form.h"

#include <memory>

class TBevel;
class TBitBtn;
class TEllipsesEdit;
class TLabel;
class TOpenDialog;
class TSoftButt;

namespace Ui {
class frmOption;
}

class TfrmOption : public TForm {
    Q_OBJECT
public:
    explicit TfrmOption(TComponent* AOwner);
    ~TfrmOption() override;

    // The form's components, as the form description names them. Each row's edit and
    // preview button carry the index of its sound slot as Tag: the swing group shows its
    // high row (Edit4, slot 3) above its low row (Edit3, slot 2).
    TEllipsesEdit* Edit1;
    TEllipsesEdit* Edit2;
    TEllipsesEdit* Edit3;
    TEllipsesEdit* Edit4;
    TLabel* Label1;
    TLabel* Label2;
    TBevel* Bevel1;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TBevel* Bevel2;
    TLabel* Label6;
    TLabel* Label7;
    TBitBtn* BitBtn1;
    TOpenDialog* Open;
    TSoftButt* SoftButt1;
    TSoftButt* SoftButt2;
    TSoftButt* SoftButt3;
    TSoftButt* SoftButt4;
    TBitBtn* BitBtn2;

    void FormShow(TObject* Sender);
    void SoftButt1Click(TObject* Sender);
    void BitBtn1Click(TObject* Sender);
    void Edit1ButtonClick(TObject* Sender);

private:
    void AssignHandlers();
    // The edit of the row whose controls carry Sender's Tag, or nullptr for another Tag.
    TEllipsesEdit* EditOfRow(TObject* Sender) const;

    std::unique_ptr<Ui::frmOption> FUi;
};

// The dialog while it is open, set by the main window.
extern TfrmOption* frmOption;
