// The sound options dialog as the main window opens it: its rows, what reaches FSounds and
// what does not, where the file chooser starts, and what the preview buttons play. The
// desktop's file chooser is replaced by a double that answers from a script.

#include "CadentixOption.h"

#include "Bevel.h"
#include "BitBtn.h"
#include "EllipsEd.h"
#include "Label.h"
#include "MainFormFixture.h"
#include "MenuItem.h"
#include "OpenDialog.h"
#include "SoftButt.h"
#include "SpeedButton.h"
#include "SuperTimer.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using TSounds = std::array<std::string, 4>;

// Drives the real dialog against a scripted file chooser: a test fills Answers, opens the dialog
// through WhileOpen or ShownDialog, then reads FSounds, Requests or the recorded sounds. Form and
// Sound come from MainFormTest.
class OptionDialogTest : public MainFormTest {
protected:
    OptionDialogTest()
    {
        CadentixMainForm = Form;
        // Each request is recorded before the script is consulted, so a cancelled browse counts in
        // Requests too. Once Answers is empty, every further browse is answered as cancelled.
        SetFileChooser([this](const TFileRequest& Request) {
            Requests.push_back(Request);
            if (Answers.empty())
                return std::optional<QString>();
            const std::optional<QString> answer = Answers.front();
            Answers.pop_front();
            return answer;
        });
    }

    ~OptionDialogTest() override
    {
        // The installed lambda holds this fixture's address, so it is taken out before Requests
        // and Answers are destroyed.
        SetFileChooser({});
        CadentixMainForm = nullptr;
    }

    // Opens the dialog from the menu as the user does and runs Step while it is open. Step
    // must close it; if it does not, the dialog is closed and the test fails.
    void WhileOpen(const std::function<void(TfrmOption&)>& Step)
    {
        bool ran = false;
        // Triggering the menu action does not return until the dialog has closed, so the work on
        // the open dialog is queued first and runs from the dialog's own event loop. The captured
        // locals are still alive then, because this function is waiting in trigger().
        QTimer::singleShot(0, Form, [&] {
            // A failed ASSERT leaves only this lambda; ran then stays false, and the check after
            // trigger() fails as well.
            ASSERT_NE(frmOption, nullptr);
            const QPointer<TfrmOption> dialog = frmOption;
            // The window system activates it a little later.
            for (int i = 0; i < 200 && !dialog->isActiveWindow(); ++i)
                QTest::qWait(10);
            // The wait gives up after about two seconds, 200 rounds of 10 ms.
            EXPECT_TRUE(dialog->isActiveWindow());
            ran = true;
            Step(*dialog);
            // Queued rather than run at once, so that a close begun by Step can finish first. The
            // QPointer is captured by value, since the outer lambda's locals are gone by then, and
            // it is null if the dialog has been deleted.
            QTimer::singleShot(0, Form, [dialog] {
                if (!dialog || dialog->ModalResult() != mrNone)
                    return;
                ADD_FAILURE() << "the dialog was left open";
                dialog->SetModalResult(mrCancel);
            });
        });
        Form->mnuOption->Action().trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(frmOption, nullptr) << "freed once closed";
    }

    // A dialog shown without its modal loop, for looking at and typing into.
    std::unique_ptr<TfrmOption> ShownDialog()
    {
        // Form is the owner, but the returned pointer frees the dialog first, at the end of the
        // test.
        auto dialog = std::make_unique<TfrmOption>(Form);
        ShowActive(*dialog);
        return dialog;
    }

    static void ClickBrowse(TEllipsesEdit& Edit) { QTest::mouseClick(&Edit.Button(), Qt::LeftButton); }

    // In slot order, the index into FSounds, which is not the order on screen: Edit4 stands above
    // Edit3.
    static std::vector<TEllipsesEdit*> Edits(TfrmOption& Dialog)
    {
        return {Dialog.Edit1, Dialog.Edit2, Dialog.Edit3, Dialog.Edit4};
    }

    // The names handed to the recording sound, in call order. A silence gets a marker of its own,
    // so that it can be told from a call with an empty name.
    std::vector<std::string> PlayedNames() const
    {
        std::vector<std::string> names;
        for (const TRecordingSound::TCall& call : Sound.Calls)
            names.push_back(call.Silence ? "<silence>" : call.Name);
        return names;
    }

    // One entry for each browse of the whole test, so the indexes go on counting when the dialog
    // is opened again.
    std::vector<TFileRequest> Requests;
    // Taken from the front, one for each browse; nullopt stands for a cancelled chooser.
    std::deque<std::optional<QString>> Answers;
    // Four different names, so that a mixed-up slot shows in a comparison.
    const TSounds Stored = {"Sound1.wav", "Sound2.wav", "Sound3.wav", "Sound4.wav"};
};

TEST_F(OptionDialogTest, MenuStopsPlaybackAndShowsTheTableCentredWithTheFirstRowSelected)
{
    // Playback must be running first, or the stopped timer seen inside the dialog would prove
    // nothing.
    PressPlay();
    RunTicks(2);
    ASSERT_TRUE(Form->Timer1->Enabled());
    WhileOpen([&](TfrmOption& Dialog) {
        EXPECT_FALSE(Form->Timer1->Enabled());
        EXPECT_TRUE(Form->btnPlay->Enabled());
        EXPECT_EQ(Dialog.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(Dialog.Caption(), QStringLiteral("設定"));
        EXPECT_EQ(Dialog.Owner(), Form);
        std::vector<QString> shown;
        for (TEllipsesEdit* edit : Edits(Dialog))
            shown.push_back(edit->Text());
        EXPECT_EQ(shown, (std::vector<QString>{"Sound1.wav", "Sound2.wav", "Sound3.wav", "Sound4.wav"}));
        EXPECT_TRUE(Dialog.Edit1->hasFocus());
        EXPECT_EQ(Dialog.Edit1->selectedText(), QStringLiteral("Sound1.wav"));
        const QRect screen = Dialog.screen()->availableGeometry();
        const QRect client = Dialog.geometry();
        EXPECT_LE(std::abs(client.center().x() - screen.center().x()), 1);
        // geometry() leaves out the window frame, so a title bar puts the client area's centre
        // below that of the whole window; the allowance is therefore 20 pixels down against 1
        // across.
        EXPECT_LE(std::abs(client.center().y() - screen.center().y()), 20);
        QTest::mouseClick(Dialog.BitBtn2, Qt::LeftButton);
    });
    // The calls made before the dialog closed are dropped, so a sound found after the four ticks
    // can only come from resumed playback.
    Sound.Calls.clear();
    RunTicks(4);
    EXPECT_TRUE(Sound.Calls.empty()) << "playback is not resumed";
    EXPECT_FALSE(Form->Timer1->Enabled());
}

TEST_F(OptionDialogTest, FormShowFillsTheEditsExactlyAsStored)
{
    // An empty name, a non-ASCII one, a relative and an absolute path: none may be completed,
    // normalised or replaced by a default.
    Form->FSounds = {"", "クリック/拍.wav", "../rel/low.wav", "/abs/high.wav"};
    const auto dialog = ShownDialog();
    std::vector<std::string> shown;
    for (TEllipsesEdit* edit : Edits(*dialog))
        shown.push_back(edit->Text().toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"", "クリック/拍.wav", "../rel/low.wav", "/abs/high.wav"}));
}

TEST_F(OptionDialogTest, LayoutCaptionsRowsAndTabOrder)
{
    const auto dialog = ShownDialog();
    TfrmOption& d = *dialog;
    EXPECT_EQ(QSize(d.ClientWidth(), d.ClientHeight()), QSize(321, 180));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "not resizable";
    struct TPlace {
        QWidget* Control;
        QRect Rect;
    };
    const std::vector<TPlace> places = {
        {d.Bevel2, {8, 92, 305, 52}},   {d.Bevel1, {8, 28, 305, 52}},    {d.SoftButt1, {288, 32, 17, 17}},
        {d.SoftButt2, {288, 56, 17, 17}}, {d.SoftButt3, {288, 120, 17, 17}}, {d.SoftButt4, {288, 96, 17, 17}},
        {d.Edit1, {56, 32, 233, 20}},   {d.Edit2, {56, 56, 233, 20}},    {d.Edit3, {56, 120, 233, 20}},
        {d.Edit4, {56, 96, 233, 20}},   {d.BitBtn1, {80, 152, 75, 25}},  {d.BitBtn2, {160, 152, 75, 25}},
    };
    for (const TPlace& p : places)
        EXPECT_EQ(p.Control->geometry(), p.Rect) << p.Control->objectName().toStdString();
    // Labels size themselves to their text from their designed top-left corner.
    struct TLabelCase {
        TLabel* Label;
        QPoint At;
        const char* Caption;
    };
    const std::vector<TLabelCase> labels = {
        {d.Label1, {8, 8}, "音の設定（ここを変更するとオリジナルの音に変更できます)"},
        {d.Label2, {12, 24}, "通常"}, {d.Label3, {40, 40}, "高"}, {d.Label4, {40, 64}, "低"},
        {d.Label5, {12, 88}, "スイング"}, {d.Label6, {40, 104}, "高"}, {d.Label7, {40, 128}, "低"},
    };
    for (const TLabelCase& l : labels) {
        EXPECT_EQ(l.Label->pos(), l.At) << l.Caption;
        EXPECT_EQ(l.Label->Caption(), QString::fromUtf8(l.Caption));
        // QRect::right() is left plus width minus one, so 320 is the last column of the 321-pixel
        // client area.
        EXPECT_LE(l.Label->geometry().right(), 320) << l.Caption << ": not clipped by the window";
    }
    // Each row's edit and preview button carry its slot; the swing group's high row is above.
    const std::vector<std::pair<TEllipsesEdit*, TSoftButt*>> rows = {
        {d.Edit1, d.SoftButt1}, {d.Edit2, d.SoftButt2}, {d.Edit3, d.SoftButt3}, {d.Edit4, d.SoftButt4}};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(rows[slot].first->Tag, slot);
        EXPECT_EQ(rows[slot].second->Tag, slot);
        EXPECT_EQ(rows[slot].first->EditStyle(), esAlwaysEllipses);
        EXPECT_TRUE(rows[slot].first->ReadOnly());
    }
    // Slot 3 lies at y 96 and slot 2 at y 120, so slot number and position run opposite ways in
    // this group.
    EXPECT_LT(d.Edit4->y(), d.Edit3->y());
    for (TSoftButt* preview : {d.SoftButt1, d.SoftButt2, d.SoftButt3, d.SoftButt4}) {
        EXPECT_TRUE(preview->Flat());
        EXPECT_EQ(preview->NumGlyphs(), 2);
        EXPECT_EQ(preview->iconSize(), QSize(16, 16));
        EXPECT_EQ(preview->Hint(), QStringLiteral("サウンドの再生"));
        EXPECT_TRUE(preview->ShowFocusRing);
    }
    EXPECT_EQ(d.BitBtn1->Caption(), QStringLiteral("OK"));
    EXPECT_TRUE(d.BitBtn1->Default());
    EXPECT_EQ(d.BitBtn1->iconSize(), QSize(18, 18));
    EXPECT_EQ(d.BitBtn2->Caption(), QStringLiteral("ｷｬﾝｾﾙ"));
    EXPECT_TRUE(d.BitBtn2->Cancel);

    std::vector<QString> order;
    // The focus is read before each Tab. With six stops, the seventh round shows the wrap back to
    // Edit1; the preview buttons are not stops on the way.
    for (int i = 0; i < 7; ++i) {
        order.push_back(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (std::vector<QString>{"Edit1", "Edit2", "Edit3", "Edit4", "BitBtn1", "BitBtn2", "Edit1"}));
}

// Each way out is tried after two browses have changed the edits, so there is something to lose if
// closing stored them.
TEST_F(OptionDialogTest, CancelEscAndTheCloseBoxKeepEveryOldName)
{
    const std::vector<std::pair<const char*, std::function<void(TfrmOption&)>>> closings = {
        {"Cancel button", [](TfrmOption& D) { QTest::mouseClick(D.BitBtn2, Qt::LeftButton); }},
        {"Esc with the focus on OK",
         [](TfrmOption& D) {
             // Esc typed into a focused edit does not close the dialog, so the focus is moved to a
             // button first.
             D.BitBtn1->setFocus();
             QTest::keyClick(D.BitBtn1, Qt::Key_Escape);
         }},
        {"close box", [](TfrmOption& D) { D.close(); }},
    };
    for (const auto& closing : closings) {
        // Named, not bound: clang 14 lets no lambda capture a structured binding.
        const auto& name = closing.first;
        const auto& close = closing.second;
        // Names and script are set anew in each round, so that a failure or a leftover answer in
        // one does not reach the next.
        Form->FSounds = Stored;
        Answers = {QStringLiteral("/chosen/a.wav"), QStringLiteral("/chosen/b.wav")};
        WhileOpen([&](TfrmOption& Dialog) {
            ClickBrowse(*Dialog.Edit1);
            ClickBrowse(*Dialog.Edit4);
            EXPECT_EQ(Dialog.Edit4->Text(), QStringLiteral("/chosen/b.wav")) << name;
            close(Dialog);
        });
        EXPECT_EQ(Form->FSounds, Stored) << name;
    }
}

TEST_F(OptionDialogTest, OkRewritesAllFourAndEachRowLandsInItsSlot)
{
    Form->FSounds = Stored;
    WhileOpen([](TfrmOption& Dialog) { QTest::mouseClick(Dialog.BitBtn1, Qt::LeftButton); });
    EXPECT_EQ(Form->FSounds, Stored) << "OK without a change";

    // Answers are handed out in the order of the browses, Edit1 to Edit4, so the third name must
    // land in slot 2 and the fourth in slot 3.
    Answers = {QStringLiteral("/s/high.wav"), QStringLiteral("/s/low.wav"), QStringLiteral("/s/swing-low.wav"),
               QStringLiteral("/s/swing-high.wav")};
    WhileOpen([](TfrmOption& Dialog) {
        // Top to bottom as the user sees them: Edit4 (swing high) stands above Edit3.
        for (TEllipsesEdit* edit : {Dialog.Edit1, Dialog.Edit2, Dialog.Edit3, Dialog.Edit4})
            ClickBrowse(*edit);
        QTest::mouseClick(Dialog.BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(Form->FSounds, (TSounds{"/s/high.wav", "/s/low.wav", "/s/swing-low.wav", "/s/swing-high.wav"}));

    // The new names play from the next click and are saved at the next close.
    PressPlay();
    RunTicks(1);
    ASSERT_FALSE(Sound.Calls.empty());
    EXPECT_EQ(Sound.Calls.back().Name, "/s/high.wav");
}

TEST_F(OptionDialogTest, FirstBrowseStartsBesideTheProgramLaterOnesAtThePreviousChoice)
{
    Form->FSounds = {"/elsewhere/one.wav", "Sound2.wav", "Sound3.wav", "Sound4.wav"};
    // The first browse is cancelled and leaves no previous choice, so the second still starts
    // beside the program; only the third, from Edit3, is given Edit1's pick.
    Answers = {std::nullopt, QStringLiteral("/picked/first.wav"), QStringLiteral("/picked/second.wav")};
    WhileOpen([](TfrmOption& Dialog) {
        ClickBrowse(*Dialog.Edit1);
        EXPECT_EQ(Dialog.Edit1->Text(), QStringLiteral("/elsewhere/one.wav")) << "a cancelled browse changes nothing";
        ClickBrowse(*Dialog.Edit1);
        ClickBrowse(*Dialog.Edit3);
        EXPECT_EQ(Dialog.Edit3->Text(), QStringLiteral("/picked/second.wav"));
        QTest::mouseClick(Dialog.BitBtn2, Qt::LeftButton);
    });
    ASSERT_EQ(Requests.size(), 3u);
    for (std::size_t i : {0u, 1u}) {
        EXPECT_EQ(Requests[i].Directory, QCoreApplication::applicationDirPath()) << i;
        EXPECT_TRUE(Requests[i].FileName.isEmpty()) << i << ": the row's own name is never given";
    }
    EXPECT_EQ(Requests[2].FileName, QStringLiteral("/picked/first.wav")) << "for another row too";

    // A new opening has a new chooser: it starts beside the program again.
    Answers = {};
    // With no answers left this browse is cancelled, yet its request is recorded, as entry 3.
    WhileOpen([](TfrmOption& Dialog) {
        ClickBrowse(*Dialog.Edit2);
        QTest::mouseClick(Dialog.BitBtn2, Qt::LeftButton);
    });
    ASSERT_EQ(Requests.size(), 4u);
    EXPECT_EQ(Requests[3].Directory, QCoreApplication::applicationDirPath());
    EXPECT_TRUE(Requests[3].FileName.isEmpty());
}

TEST_F(OptionDialogTest, PreviewPlaysTheRowsCurrentTextConfirmedOrNot)
{
    Form->FSounds = {"Sound1.wav", "", "Sound3.wav", "Sound4.wav"};
    Answers = {QStringLiteral("/new/swing-high.wav")};
    WhileOpen([](TfrmOption& Dialog) {
        // The point (8, 8) is the middle of the 17 by 17 button. These clicks give the first four
        // names, in slot order.
        for (TSoftButt* preview : {Dialog.SoftButt1, Dialog.SoftButt2, Dialog.SoftButt3, Dialog.SoftButt4})
            QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(8, 8));
        ClickBrowse(*Dialog.Edit4);
        // Slot 3 is previewed a second time: before, it played the stored name, now the browsed
        // one, though OK was never pressed.
        QTest::mouseClick(Dialog.SoftButt4, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseClick(Dialog.BitBtn2, Qt::LeftButton);
    });
    // The empty row passes an empty name, not a silence.
    EXPECT_EQ(PlayedNames(),
              (std::vector<std::string>{"Sound1.wav", "", "Sound3.wav", "Sound4.wav", "/new/swing-high.wav"}));
    EXPECT_EQ(Form->FSounds[3], "Sound4.wav") << "previewing confirms nothing";
}

TEST_F(OptionDialogTest, EnterAndEscStayWithTheFocusedEditCtrlEnterBrowses)
{
    Form->FSounds = Stored;
    Answers = {QStringLiteral("/keys/chosen.wav")};
    bool openAfterKeys = false;
    WhileOpen([&](TfrmOption& Dialog) {
        ASSERT_TRUE(Dialog.Edit1->hasFocus());
        QTest::keyClick(Dialog.Edit1, Qt::Key_Return);
        QTest::keyClick(Dialog.Edit1, Qt::Key_Escape);
        QTest::keyClick(Dialog.Edit1, Qt::Key_Enter, Qt::KeypadModifier);
        // Lets events posted by the three keys run, so that a close started by one of them would
        // show below.
        QCoreApplication::processEvents();
        openAfterKeys = Dialog.isVisible() && Dialog.ModalResult() == mrNone;
        Dialog.Edit2->setFocus();
        QTest::keyClick(Dialog.Edit2, Qt::Key_Return, Qt::ControlModifier);
        QTest::mouseClick(Dialog.BitBtn2, Qt::LeftButton);
    });
    EXPECT_TRUE(openAfterKeys) << "neither OK nor Cancel was pressed";
    EXPECT_EQ(Form->FSounds, Stored);
    // Plain Enter in Edit1 made no request, or there would be more than one; the answer to
    // Ctrl+Enter in Edit2 was then dropped by Cancel.
    ASSERT_EQ(Requests.size(), 1u) << "Ctrl+Enter browses for its row";

    // With the focus on OK, Enter presses it.
    Answers = {QStringLiteral("/keys/chosen.wav")};
    WhileOpen([](TfrmOption& Dialog) {
        Dialog.Edit2->setFocus();
        QTest::keyClick(Dialog.Edit2, Qt::Key_Return, Qt::ControlModifier);
        Dialog.BitBtn1->setFocus();
        QTest::keyClick(Dialog.BitBtn1, Qt::Key_Return);
    });
    EXPECT_EQ(Form->FSounds[1], "/keys/chosen.wav");
}

} // namespace
