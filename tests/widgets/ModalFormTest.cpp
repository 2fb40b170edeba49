// Modal forms with their OK and Cancel buttons: what closes them, with which result, and
// which keys press which button.

#include "BitBtn.h"
#include "Edit.h"
#include "Form.h"
#include "TestApplication.h"

#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

class TDialogForm : public TForm {
public:
    TDialogForm() : TForm(nullptr)
    {
        auto* client = new QWidget;
        setCentralWidget(client);
        Edit = new TEdit(client);
        Edit->setGeometry(8, 8, 100, 20);
        Ok = new TBitBtn(client);
        Ok->setGeometry(8, 40, 75, 25);
        Ok->setText(QStringLiteral("OK"));
        Ok->SetDefault(true);
        // OK closes the form from its handler through SetModalResult, while Cancel has its result
        // from its kind, so the tests cover both ways.
        Ok->OnClick = [this](TObject*) {
            ++OkClicks;
            SetModalResult(mrOk);
        };
        Cancel = new TBitBtn(client);
        Cancel->setGeometry(88, 40, 75, 25);
        Cancel->SetKind(TBitBtn::bkCancel);
        SetDialogFrame();
        SetFixedClientSize(200, 80);
    }

    TEdit* Edit;
    TBitBtn* Ok;
    TBitBtn* Cancel;
    int OkClicks = 0;
};

// Each test gets a form of its own and shows it through RunModal, more than once where it needs
// several runs.
class ModalFormTest : public TGuiTest {
protected:
    // Shows the form modally and runs Step once it is up; the result ShowModal gave.
    int RunModal(const std::function<void()>& Step)
    {
        // Queued before ShowModal blocks, so it runs in the event loop that keeps the form open.
        // The function is captured by value, and the form as context drops the call if the form is
        // gone.
        QTimer::singleShot(0, &Form, [this, Step] {
            EXPECT_TRUE(Form.isVisible());
            EXPECT_TRUE(QTest::qWaitForWindowActive(&Form));
            // A step that closes the form decides the result. One that leaves it open with mrNone
            // gets 99, so 99 tells the caller that nothing in the step closed it.
            Step();
            // Whatever the step left open is closed, so that the test always ends.
            if (Form.isVisible() && Form.ModalResult() == mrNone)
                QTimer::singleShot(0, &Form, [this] { Form.SetModalResult(99); });
        });
        // A test that went wrong ends instead of waiting for ever.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &Form, [this] {
            ADD_FAILURE() << "the modal form was still open after 10 s";
            // The close query goes first: a handler that still says no would keep the form open in
            // spite of the result set next.
            Form.OnCloseQuery = {};
            Form.SetModalResult(98);
        });
        watchdog.start(10'000);
        // Returns once the form is closed. The watchdog is a local, so it is destroyed on return
        // and cannot fire into a later run.
        return Form.ShowModal();
    }

    TDialogForm Form;
};

TEST_F(ModalFormTest, CancelKindGivesCaptionCrossCancelAndItsResult)
{
    EXPECT_EQ(Form.Cancel->Caption(), QStringLiteral("ｷｬﾝｾﾙ"));
    EXPECT_TRUE(Form.Cancel->Cancel);
    EXPECT_EQ(Form.Cancel->ModalResult, mrCancel);
    EXPECT_EQ(Form.Cancel->iconSize(), QSize(18, 18));
    const QImage cross = Form.Cancel->icon().pixmap(QSize(18, 18)).toImage();
    // Pixel (8, 8) lies at the middle of the 18 x 18 picture, and (0, 17) is its bottom left
    // corner.
    EXPECT_EQ(cross.pixelColor(8, 8), QColor(255, 0, 0)) << "red where the strokes cross";
    EXPECT_EQ(cross.pixelColor(0, 17).alpha(), 0) << "olive is transparent";
}

TEST_F(ModalFormTest, WhatClosesTheFormAndWithWhichResult)
{
    // One way to close the form. OkClicks tells apart ways that a result alone would not: Enter in
    // the edit must really click OK, and Enter on the focused Cancel button must not click the
    // default one.
    struct TCase {
        const char* Name;
        std::function<void(TDialogForm&)> Step;
        int Result;
        int OkClicks;
    };
    const std::vector<TCase> cases = {
        {"OK button", [](TDialogForm& F) { QTest::mouseClick(F.Ok, Qt::LeftButton); }, mrOk, 1},
        {"Cancel button", [](TDialogForm& F) { QTest::mouseClick(F.Cancel, Qt::LeftButton); }, mrCancel, 0},
        {"close box", [](TDialogForm& F) { F.close(); }, mrCancel, 0},
        {"Enter in a one-line edit", [](TDialogForm& F) { QTest::keyClick(F.Edit, Qt::Key_Return); }, mrOk, 1},
        {"Esc in a one-line edit", [](TDialogForm& F) { QTest::keyClick(F.Edit, Qt::Key_Escape); }, mrCancel, 0},
        {"Enter on the focused Cancel button",
         [](TDialogForm& F) {
             F.Cancel->setFocus();
             QTest::keyClick(F.Cancel, Qt::Key_Return);
         },
         mrCancel, 0},
        {"Esc on the focused OK button",
         [](TDialogForm& F) {
             F.Ok->setFocus();
             QTest::keyClick(F.Ok, Qt::Key_Escape);
         },
         mrCancel, 0},
    };
    for (const TCase& c : cases) {
        // All cases share one form, so the counter is reset and the focus put back on the edit;
        // the case before may have left it on a button.
        Form.OkClicks = 0;
        Form.Edit->setFocus();
        EXPECT_EQ(RunModal([&] { c.Step(Form); }), c.Result) << c.Name;
        EXPECT_FALSE(Form.isVisible()) << c.Name;
        EXPECT_EQ(Form.OkClicks, c.OkClicks) << c.Name;
    }
}

TEST_F(ModalFormTest, AButtonWithoutResultOrACloseQueryThatSaysNoKeepsItOpen)
{
    // Made while the form is hidden, so it appears together with it. As a local it is destroyed
    // before the form and leaves its parent's child list by then, so it is not deleted twice.
    TBitBtn plain(Form.centralWidget());
    bool stillOpen = false;
    EXPECT_EQ(RunModal([&] {
                  QTest::mouseClick(&plain, Qt::LeftButton);
                  // Lets a close that the click might have started take place before the form's
                  // visibility is read.
                  QCoreApplication::processEvents();
                  stillOpen = Form.isVisible();
              }),
              99);
    EXPECT_TRUE(stillOpen) << "a click with modal result 0 leaves the form open";

    int asked = 0;
    // The first question makes asked 1, and 1 > 1 refuses; the second makes it 2 and lets the form
    // close.
    Form.OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = ++asked > 1; };
    EXPECT_EQ(RunModal([&] {
                  QTest::mouseClick(Form.Cancel, Qt::LeftButton);
                  // Runs once the form has asked and gone on.
                  QTimer::singleShot(0, &Form, [&] {
                      // A refusal must leave the form visible and put its result back to mrNone.
                      // Both are read before the second click closes it.
                      stillOpen = Form.isVisible() && Form.ModalResult() == mrNone;
                      QTest::mouseClick(Form.Cancel, Qt::LeftButton);
                  });
              }),
              mrCancel);
    EXPECT_TRUE(stillOpen) << "the first close query said no";
    EXPECT_EQ(asked, 2);
}

TEST_F(ModalFormTest, ScreenCentredFormIsShownInTheMiddleOfTheScreen)
{
    Form.Position = poScreenCenter;
    QRect shownAt;
    // The geometry is taken while the form is up. The step closes nothing, so RunModal ends the
    // run with 99, which does not matter here.
    RunModal([&] { shownAt = Form.frameGeometry(); });
    const QRect screen = Form.screen()->availableGeometry();
    // QRect::center() gives whole pixels, so two centres that agree may still differ by one.
    EXPECT_LE(std::abs(shownAt.center().x() - screen.center().x()), 1);
    // The window manager may add a title bar after the form was placed.
    EXPECT_LE(std::abs(shownAt.center().y() - screen.center().y()), 20);
}

} // namespace
