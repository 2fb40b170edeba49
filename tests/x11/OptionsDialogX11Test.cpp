// The sound options dialog on a real X server with a window manager, opened and closed with
// keys typed through the server: Alt+O while playing stops the clicks and opens it centred
// on the screen with its captions whole; Esc stays with the focused edit; Esc on a button,
// the window manager's close and Enter on OK end it as they should.

#include "MainFormFixture.h"
#include "X11Session.h"

#include "BitBtn.h"
#include "CadentixOption.h"
#include "EllipsEd.h"
#include "Label.h"
#include "OpenDialog.h"
#include "SuperTimer.h"
#include "TrackBar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

class OptionsDialogX11Test : public MainFormTest {
protected:
    void SetUp() override
    {
        if (!TX11Session::Current().Available())
            GTEST_SKIP() << "no X server with a window manager for this test: " << TX11Session::Current().Unavailable();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        CadentixMainForm = Form;
        SetFileChooser([](const TFileRequest&) { return std::optional<QString>("/chosen/by/user.wav"); });
    }

    void TearDown() override
    {
        SetFileChooser({});
        CadentixMainForm = nullptr;
    }

    void ActivateMainWindow()
    {
        Form->activateWindow();
        if (!QTest::qWaitForWindowActive(Form, 5000))
            QProcess::execute("xdotool", {"windowactivate", "--sync", QString::number(Form->winId())});
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form, 5000));
        Form->trkTempo->setFocus(Qt::OtherFocusReason);
    }

    // Types Alt+O to the main window and runs Step once the dialog is up and framed; Step
    // must close it. False when the dialog did not come up and go again.
    bool WhileOpen(const std::function<void(TfrmOption&)>& Step)
    {
        bool ran = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ran || !frmOption)
                return;
            ran = true;
            poll.stop();
            const QPointer<TfrmOption> dialog = frmOption;
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog && dialog->isActiveWindow(); }, 5000));
            if (dialog)
                Step(*dialog);
            QTimer::singleShot(0, Form, [dialog] {
                if (!dialog || dialog->ModalResult() != mrNone)
                    return;
                ADD_FAILURE() << "the dialog was left open";
                dialog->SetModalResult(mrCancel);
            });
        });
        poll.start(10);
        TX11Session::Type("alt+o");
        return QTest::qWaitFor([&] { return ran && !frmOption; }, 15000);
    }

    // Types Key to the dialog and waits for it to end with Result.
    static bool TypeUntilResult(TfrmOption& Dialog, const QString& Key, int Result)
    {
        TX11Session::Type(Key);
        return QTest::qWaitFor([&] { return Dialog.ModalResult() == Result; }, 5000);
    }

    static bool TabTo(QWidget* Control)
    {
        for (int i = 0; i < 8; ++i) {
            const QWidget* before = QApplication::focusWidget();
            if (before == Control)
                return true;
            TX11Session::Type("Tab");
            (void)QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 2000);
        }
        return QApplication::focusWidget() == Control;
    }
};

TEST_F(OptionsDialogX11Test, AltOWhilePlayingStopsAndShowsTheDialogCentredAndWhole)
{
    PressPlay();
    RunTicks(2);
    ASSERT_TRUE(Form->Timer1->Enabled());
    ActivateMainWindow();
    const bool closed = WhileOpen([&](TfrmOption& Dialog) {
        EXPECT_FALSE(Form->Timer1->Enabled()) << "stopped when the dialog opened";
        // The client area is centred; the window manager's frame, found on the X server in
        // screen pixels, lies wholly on the screen.
        const QRect screen = Dialog.screen()->geometry();
        const QRect client = Dialog.geometry();
        EXPECT_LE(std::abs(client.center().x() - screen.center().x()), 2);
        EXPECT_LE(std::abs(client.center().y() - screen.center().y()), 2);
        const double ratio = Dialog.devicePixelRatio();
        const QPoint clientPixels = Dialog.mapToGlobal(QPoint(0, 0)) * ratio;
        QPoint frame;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                frame = TX11Session::FramePosition(Dialog.winId());
                return frame.y() < clientPixels.y();
            },
            10000))
            << "framed by the window manager";
        EXPECT_GE(frame.x(), 0);
        EXPECT_GE(frame.y(), 0);
        EXPECT_LE(clientPixels.x() + Dialog.width() * ratio, screen.width() * ratio);
        for (TLabel* label : {Dialog.Label1, Dialog.Label2, Dialog.Label3, Dialog.Label4, Dialog.Label5,
                              Dialog.Label6, Dialog.Label7}) {
            const QFontMetrics metrics(label->font());
            const QString caption = label->Caption();
            EXPECT_GE(label->width(), metrics.horizontalAdvance(caption)) << caption.toStdString();
            EXPECT_LE(label->geometry().right(), Dialog.ClientWidth() - 1) << caption.toStdString();
            for (const QChar letter : caption)
                EXPECT_TRUE(metrics.inFont(letter)) << caption.toStdString() << ": the font lacks a letter";
        }
        // Glyph, caption and a few pixels of margin on either side fit the button.
        for (TBitBtn* button : {Dialog.BitBtn1, Dialog.BitBtn2}) {
            const int content = button->iconSize().width() + 4 + button->fontMetrics().horizontalAdvance(button->Caption());
            EXPECT_GE(button->width(), content + 8) << button->Caption().toStdString();
        }

        ASSERT_EQ(QApplication::focusWidget(), Dialog.Edit1);
        TX11Session::Type("Escape");
        TX11Session::Type("Return");
        QTest::qWait(300);
        EXPECT_EQ(Dialog.ModalResult(), mrNone) << "Enter and Esc stayed with the edit";
        ASSERT_TRUE(TabTo(Dialog.BitBtn1));
        EXPECT_TRUE(TypeUntilResult(Dialog, "Escape", mrCancel)) << "Esc on OK cancels";
    });
    ASSERT_TRUE(closed);
    Sound.Calls.clear();
    RunTicks(3);
    EXPECT_TRUE(Sound.Calls.empty()) << "playback stays stopped";
}

TEST_F(OptionsDialogX11Test, WindowManagersCloseCancelsEnterOnOkConfirms)
{
    const auto stored = Form->FSounds;
    ActivateMainWindow();
    ASSERT_TRUE(WhileOpen([](TfrmOption& Dialog) {
        ASSERT_TRUE(TabTo(Dialog.Edit4));
        TX11Session::Type("ctrl+Return");
        EXPECT_TRUE(QTest::qWaitFor([&] { return Dialog.Edit4->Text() == "/chosen/by/user.wav"; }, 5000));
        QProcess::execute("xdotool", {"key", "--window", QString::number(Dialog.winId()), "alt+F4"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return Dialog.ModalResult() == mrCancel; }, 5000));
    }));
    EXPECT_EQ(Form->FSounds, stored);

    ActivateMainWindow();
    ASSERT_TRUE(WhileOpen([](TfrmOption& Dialog) {
        ASSERT_TRUE(TabTo(Dialog.Edit4));
        TX11Session::Type("ctrl+Return");
        ASSERT_TRUE(QTest::qWaitFor([&] { return Dialog.Edit4->Text() == "/chosen/by/user.wav"; }, 5000));
        ASSERT_TRUE(TabTo(Dialog.BitBtn1));
        EXPECT_TRUE(TypeUntilResult(Dialog, "Return", mrOk));
    }));
    EXPECT_EQ(Form->FSounds[3], "/chosen/by/user.wav");
    EXPECT_EQ(Form->FSounds[2], stored[2]);
}

} // namespace
