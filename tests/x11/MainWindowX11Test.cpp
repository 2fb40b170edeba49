// The main window on a real X server with a window manager, driven by keys typed through the
// server: where its frame opens and is saved (in screen pixels, also under QT_SCALE_FACTOR=2:
// ctest runs these tests at both scales), which control takes Alt+S, where Tab enters the
// bar-length group and the note buttons, and what the sliders' keys do.

#include "MainFormFixture.h"
#include "X11Session.h"

#include "CheckBox.h"
#include "Edit.h"
#include "MenuItem.h"
#include "RadioButton.h"
#include "RadioGroup.h"
#include "SpeedButton.h"
#include "SqliteHive.h"
#include "SuperTimer.h"
#include "TrackBar.h"

#include <QApplication>
#include <QProcess>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

constexpr const char* Config = "Software\\Vorna\\Cadentix\\config";

class MainWindowX11Test : public MainFormTest {
protected:
    void SetUp() override
    {
        if (!TX11Session::Current().Available())
            GTEST_SKIP() << "no X server with a window manager for this test: " << TX11Session::Current().Unavailable();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }

    static std::string StorePath() { return std::getenv("CADENTIX_REGISTRY"); }

    static void StorePosition(std::optional<QPoint> Position)
    {
        std::filesystem::remove(StorePath());
        if (!Position)
            return;
        TSqliteHive Hive(StorePath());
        ASSERT_TRUE(Hive.CreateKey(Config));
        for (const auto& [Name, Number] : {std::pair {"xpos", Position->x()}, std::pair {"ypos", Position->y()}}) {
            const std::string Text = std::to_string(Number);
            std::vector<std::uint8_t> Data(Text.begin(), Text.end());
            Data.push_back(0);
            ASSERT_EQ(Hive.WriteValue(Config, Name, {TRegDataType::rdString, Data}), TRegStatus::rsOk);
        }
    }

    static std::string Stored(const std::string& Name)
    {
        TRegValue Value;
        if (TSqliteHive(StorePath()).ReadValue(Config, Name, Value) != TRegStatus::rsOk || Value.Data.empty())
            return "<missing>";
        return std::string(Value.Data.begin(), Value.Data.end() - 1);
    }

    // Where the window manager has put the frame, once it has framed the window.
    QPoint Frame()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Form->frameGeometry().top() < Form->geometry().top(); }, 5000));
        return TX11Session::FramePosition(Form->winId());
    }

    // Types Keys to the window and lets it handle them, until Done says it did.
    template <class TDone>
    bool Type(const QString& Keys, TDone Done)
    {
        TX11Session::Type(Keys);
        return QTest::qWaitFor(Done, 5000);
    }

    QWidget* Focused() const { return QApplication::focusWidget(); }

    // The window active with Control focused, as after the user clicked it.
    void FocusOn(QWidget* Control)
    {
        if (!Form->isActiveWindow()) {
            Form->activateWindow();
            if (!QTest::qWaitForWindowActive(Form, 5000))
                QProcess::execute("xdotool", {"windowactivate", "--sync", QString::number(Form->winId())});
            ASSERT_TRUE(QTest::qWaitForWindowActive(Form, 5000));
        }
        Control->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Focused() == Control; }, 5000));
    }
};

// The frame opens where the store says, in screen pixels, and a close saves where it is; a
// corner that leaves no part of the title bar on the screen (1280 x 1024) opens at (0, 0).
TEST_F(MainWindowX11Test, TheFrameOpensWhereItClosedRunAfterRun)
{
    struct TCase {
        const char* Name;
        std::optional<QPoint> Stored;
        QPoint Opens;
    };
    const TCase Cases[] = {
        {"first run", std::nullopt, {0, 0}},
        {"at the corner", QPoint(0, 0), {0, 0}},
        {"inside", QPoint(100, 100), {100, 100}},
        {"far inside", QPoint(800, 700), {800, 700}},
        {"partly off to the left", QPoint(-150, 300), {-150, 300}},
        {"right of the screen (a monitor that is gone)", QPoint(3000, 100), {0, 0}},
        {"title bar above the screen", QPoint(100, -80), {0, 0}},
        {"below the screen", QPoint(100, 1100), {0, 0}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        StorePosition(Case.Stored);
        for (int Run = 1; Run <= 3; ++Run) {
            SCOPED_TRACE("run " + std::to_string(Run));
            NewForm();
            EXPECT_EQ(Frame(), Case.Opens);
            EXPECT_GT(Form->geometry().top(), Form->frameGeometry().top()) << "the title bar is above the client area";
            EXPECT_EQ(QPoint(Form->Left(), Form->Top()), Case.Opens);
            ASSERT_TRUE(Form->close());
            EXPECT_EQ(Stored("xpos"), std::to_string(Case.Opens.x()));
            EXPECT_EQ(Stored("ypos"), std::to_string(Case.Opens.y()));
        }
    }
}

// "スイング(&S)" and "停止(&S) <ctrl+←>" share the letter: the check box takes Alt+S in every
// state, as on the native platform, where a control's accelerator comes before the menu bar's.
TEST_F(MainWindowX11Test, AltSTogglesSwingWhetherStoppedOrPlaying)
{
    FocusOn(Form->trkTempo);
    ASSERT_TRUE(Type("alt+s", [&] { return Form->chkSwing->Checked(); }));
    EXPECT_EQ(Focused(), Form->chkSwing);
    EXPECT_TRUE(Form->btn8bu->isEnabled()) << "the swing panel follows";
    ASSERT_TRUE(Type("alt+s", [&] { return !Form->chkSwing->Checked(); }));

    ASSERT_TRUE(Type("ctrl+Right", [&] { return Form->btnStop->Enabled(); }));
    for (const bool Swing : {true, false}) {
        ASSERT_TRUE(Type("alt+s", [&] { return Form->chkSwing->Checked() == Swing; }));
        EXPECT_TRUE(Form->mnuStop->Enabled()) << "still playing";
        EXPECT_TRUE(Form->Timer1->Enabled());
    }
    ASSERT_TRUE(Type("ctrl+Left", [&] { return !Form->btnStop->Enabled(); }));
    EXPECT_FALSE(Form->Timer1->Enabled());
}

// The bar-length group is one tab stop, entered at the checked item (the first while none is).
TEST_F(MainWindowX11Test, TabEntersTheBarLengthGroupAtTheCheckedItem)
{
    for (const int Item : {3, 0, 1, 4, -1}) {
        SCOPED_TRACE(Item);
        Form->grpHaku->SetItemIndex(Item);
        QWidget* const Entry = Form->grpHaku->Button(Item >= 0 ? Item : 0);
        FocusOn(Form->edtTempo);
        ASSERT_TRUE(Type("Tab", [&] { return Focused() == Entry; }));
        ASSERT_TRUE(Type("space", [&] { return Form->grpHaku->ItemIndex() == (Item >= 0 ? Item : 0); }));
        ASSERT_TRUE(Type("Tab", [&] { return Focused() && !Form->grpHaku->isAncestorOf(Focused()); }))
            << "Tab leaves the group at once";
        ASSERT_TRUE(Type("shift+Tab", [&] { return Focused() == Entry; }));
    }
    // The arrow keys move inside the group and choose as they go; Tab then enters at the new item.
    Form->grpHaku->SetItemIndex(3);
    FocusOn(Form->grpHaku->Button(3));
    ASSERT_TRUE(Type("Down", [&] { return Form->grpHaku->ItemIndex() == 4; }));
    EXPECT_EQ(Focused(), Form->grpHaku->Button(4));
    FocusOn(Form->edtTempo);
    ASSERT_TRUE(Type("Tab", [&] { return Focused() == Form->grpHaku->Button(4); }));
}

// The swing panel's note buttons are one tab stop too, entered at the checked one; the arrow
// keys move between them and choose as they go.
TEST_F(MainWindowX11Test, TabEntersTheNoteButtonsAtTheCheckedOne)
{
    Form->chkSwing->SetChecked(true);
    TRadioButton* const Notes[] = {Form->btn4bu, Form->btn8bu, Form->btn16bu};
    for (TRadioButton* const Note : Notes) {
        SCOPED_TRACE(Note->objectName().toStdString());
        Note->SetChecked(true);
        FocusOn(Form->grpHaku->Button(3));
        ASSERT_TRUE(Type("Tab", [&] { return Focused() == Note; }));
        ASSERT_TRUE(Type("Tab", [&] { return Focused() == Form->chkUseSwingHaku; })) << "Tab leaves the buttons at once";
        ASSERT_TRUE(Type("shift+Tab", [&] { return Focused() == Note; }));
    }
    Form->btn8bu->SetChecked(true);
    FocusOn(Form->btn8bu);
    ASSERT_TRUE(Type("Down", [&] { return Form->btn16bu->Checked(); }));
    EXPECT_EQ(Focused(), Form->btn16bu);
    ASSERT_TRUE(Type("Up", [&] { return Form->btn8bu->Checked(); }));
    ASSERT_TRUE(Type("Up", [&] { return Form->btn4bu->Checked(); }));
    FocusOn(Form->grpHaku->Button(3));
    ASSERT_TRUE(Type("Tab", [&] { return Focused() == Form->btn4bu; }));
}

// Both sliders as the native track bar: Left, Up and Page Up towards Min (the priority's top,
// 最高), Right, Down and Page Down towards Max, Home and End to the ends; every move is the user's.
TEST_F(MainWindowX11Test, TheSlidersKeysMoveAsTheNativeTrackBarsDo)
{
    struct TCase {
        const char* Key;
        int TempoAfter;    // from 144
        int PriorityAfter; // from 3 (普通)
    };
    const TCase Cases[] = {
        {"Left", 143, 2}, {"Up", 143, 2}, {"Page_Up", 134, 2}, {"Home", 1, 1},
        {"Right", 145, 4}, {"Down", 145, 4}, {"Page_Down", 154, 4}, {"End", 280, 5},
    };
    constexpr TThreadPriority PriorityOf[] = {tpHighest, tpHigher, tpNormal, tpLower, tpLowest};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Key);
        Form->trkTempo->SetPosition(144);
        FocusOn(Form->trkTempo);
        ASSERT_TRUE(Type(Case.Key, [&] { return Form->trkTempo->Position() != 144; }));
        EXPECT_EQ(Form->trkTempo->Position(), Case.TempoAfter);
        EXPECT_EQ(Form->edtTempo->Text(), QString::number(Case.TempoAfter)) << "the change event ran";

        Form->trkInterval->SetPosition(3);
        FocusOn(Form->trkInterval);
        ASSERT_TRUE(Type(Case.Key, [&] { return Form->trkInterval->Position() != 3; }));
        EXPECT_EQ(Form->trkInterval->Position(), Case.PriorityAfter);
        EXPECT_EQ(Form->Timer1->ThreadPriority(), PriorityOf[Case.PriorityAfter - 1]) << "the change event ran";
    }
}

} // namespace
