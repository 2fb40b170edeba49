/*
 * Checks how a form's menu items, their shortcuts and the accelerators of its controls share the
 * keyboard. TMenuForm wraps each QAction of the menu bar in a TMenuItem and counts the clicks of
 * both items in Plays and Stops. The tests send a key or a mouse click, then read those counters,
 * the slider position and the focus widget to see who took it. The slider and the read-only edit
 * are there to hold the focus while a menu key is pressed.
 */
#include "CheckBox.h"
#include "Edit.h"
#include "Form.h"
#include "MainMenu.h"
#include "MenuItem.h"
#include "TestApplication.h"
#include "TrackBar.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A form with a menu bar of two shortcut items, a slider and an edit, built as a form
// description builds it.
class TMenuForm : public TForm {
public:
    TMenuForm() : TForm(nullptr)
    {
        setCentralWidget(new QWidget(this));
        Menu = new TMainMenu(this);
        setMenuBar(Menu);
        auto* playAction = new QAction(QStringLiteral("再生(&P) <ctrl+→>"), this);
        playAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
        auto* stopAction = new QAction(QStringLiteral("停止(&S) <ctrl+←>"), this);
        stopAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
        Menu->addAction(playAction);
        Menu->addAction(stopAction);
        // The item works on the action given here: a test reaches it through Action(), and
        // disabling the item disables that action.
        Play = new TMenuItem(this, *playAction, *this);
        Stop = new TMenuItem(this, *stopAction, *this);
        Slider = new TTrackBar(centralWidget());
        Slider->setRange(1, 280);
        Slider->SetPosition(144);
        Slider->setGeometry(0, 0, 270, 33);
        Read = new TEdit(centralWidget());
        Read->setReadOnly(true);
        Read->setGeometry(0, 40, 49, 20);
        Read->SetText("144");
        SetFixedClientSize(300, 70);
        Play->OnClick = [this](TObject* Sender) {
            EXPECT_EQ(Sender, Play);
            ++Plays;
        };
        Stop->OnClick = [this](TObject*) { ++Stops; };
    }
    TMainMenu* Menu;
    TMenuItem* Play;
    TMenuItem* Stop;
    TTrackBar* Slider;
    TEdit* Read;
    int Plays = 0;
    int Stops = 0;
};

class MenuItemTest : public TGuiTest {
protected:
    void SetUp() override
    {
        // Runs before each test, so a control that a test adds later joins a form that is already
        // visible.
        ShowActive(Form);
    }
    void Press(QWidget* Focus, Qt::Key Key)
    {
        // The key goes to the widget that has the focus, as it would from a keyboard, so the menu
        // has to win it from there.
        Focus->setFocus();
        QTest::keyClick(Focus, Key, Qt::ControlModifier);
    }
    TMenuForm Form;
};

TEST_F(MenuItemTest, ItemsAreOwnedByTheFormAndKeepTheirShortcut)
{
    EXPECT_EQ(Form.Play->Owner(), &Form);
    EXPECT_EQ(Form.Slider->Owner(), &Form);
    EXPECT_EQ(Form.Play->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_Right));
    // The raw value of the key combination: 0x04000000 is Qt's Ctrl modifier bit, joined with the
    // key code in one integer.
    EXPECT_EQ(Form.Play->ShortCut()[0].toCombined(), 0x04000000 | Qt::Key_Right);
    // The field Menu hides the base class's function of the same name, so the call has to be
    // qualified with TForm.
    EXPECT_EQ(Form.Menu, Form.TForm::Menu());
    EXPECT_FALSE(Form.Menu->isNativeMenuBar());
}

TEST_F(MenuItemTest, ShortcutOfAnEnabledItemClicksItWhateverHasTheFocus)
{
    Press(Form.Slider, Qt::Key_Right);
    Press(Form.Read, Qt::Key_Right);
    Press(Form.Read, Qt::Key_Left);
    // Right was pressed once on the slider and once on the edit, which makes 2; the single Left
    // went to Stop.
    EXPECT_EQ(Form.Plays, 2);
    EXPECT_EQ(Form.Stops, 1);
    EXPECT_EQ(Form.Slider->Position(), 144) << "the menu took the key";
}

TEST_F(MenuItemTest, DisabledItemIgnoresItsShortcutAndItsClick)
{
    Form.Play->SetEnabled(false);
    EXPECT_FALSE(Form.Play->Action().isEnabled());
    Press(Form.Slider, Qt::Key_Right);
    Form.Play->Action().trigger();
    // The item's rectangle in the menu bar's coordinates. The same centre is clicked again once
    // the item is enabled, which shows that the point does hit the item and that the first click
    // was refused.
    const QRect item = Form.Menu->actionGeometry(&Form.Play->Action());
    QTest::mouseClick(Form.Menu, Qt::LeftButton, {}, item.center());
    EXPECT_EQ(Form.Plays, 0);
    EXPECT_EQ(Form.Slider->Position(), 144) << "the key of a disabled item does nothing at all";

    Form.Play->SetEnabled(true);
    QTest::mouseClick(Form.Menu, Qt::LeftButton, {}, item.center());
    EXPECT_EQ(Form.Plays, 1);
}

// Alt and a letter that a control's caption and a menu bar item both mark: a control that can
// take the focus takes it (a button is clicked, a label gives the focus to its partner, a group
// box to its first control); the menu item only when no such control has the letter.
TEST_F(MenuItemTest, AControlsAcceleratorComesBeforeTheMenuBars)
{
    auto* swing = new TCheckBox(Form.centralWidget());
    // S is also marked by the Stop item, and P on the label below by Play, so both letters are
    // contested.
    swing->setText(QStringLiteral("スイング(&S)"));
    swing->setGeometry(100, 40, 90, 17);
    auto* label = new QLabel(QStringLiteral("テンポ(&P)"), Form.centralWidget());
    label->setBuddy(Form.Slider);
    label->setGeometry(200, 40, 60, 12);
    auto* group = new QGroupBox(QStringLiteral("割込(&O)"), Form.centralWidget());
    group->setGeometry(0, 60, 80, 40);
    // Has no caption and so no letter of its own; it can get the focus only as the first control
    // of the group box.
    auto* inGroup = new TCheckBox(group);
    inGroup->setGeometry(8, 16, 60, 17);
    auto* disabled = new TCheckBox(Form.centralWidget());
    disabled->setText(QStringLiteral("無効(&D)"));
    disabled->setGeometry(100, 60, 60, 17);
    disabled->SetEnabled(false);
    auto* options = new QAction(QStringLiteral("設定(&O)"), &Form);
    // Marks the same D as the disabled check box, the one case here where the menu item has to
    // win.
    auto* other = new QAction(QStringLiteral("他(&D)"), &Form);
    Form.Menu->addAction(options);
    Form.Menu->addAction(other);
    int Others = 0;
    QObject::connect(other, &QAction::triggered, [&] { ++Others; });
    inGroup->show();
    // Qt keeps a child that is added to a visible parent hidden until it is shown itself. The
    // casts give the braced list a single element type, without which the loop would not compile.
    for (QWidget* Shown : {static_cast<QWidget*>(swing), static_cast<QWidget*>(label), static_cast<QWidget*>(group),
             static_cast<QWidget*>(disabled)})
        Shown->show();

    // The focus moves from press to press, so its widget is looked up anew each time. The events
    // are processed so that queued work is done before the checks.
    const auto alt = [&](Qt::Key Key) {
        QTest::keyClick(QApplication::focusWidget(), Key, Qt::AltModifier);
        QCoreApplication::processEvents();
    };
    Form.Read->setFocus();
    // From the second round on the box already has the focus, and the press must still toggle it.
    for (const bool checked : {true, false, true}) {
        alt(Qt::Key_S);
        EXPECT_EQ(swing->Checked(), checked) << "every press, never every other one";
        EXPECT_EQ(QApplication::focusWidget(), swing);
    }
    alt(Qt::Key_P);
    EXPECT_EQ(QApplication::focusWidget(), Form.Slider);
    alt(Qt::Key_O);
    EXPECT_EQ(QApplication::focusWidget(), inGroup);
    EXPECT_FALSE(inGroup->Checked()) << "a group box only gives the focus";
    // This covers S and P only. The O item has no counter, so that letter is judged by where the
    // focus went.
    EXPECT_EQ(Form.Stops + Form.Plays, 0) << "the menu bar got none of them";

    alt(Qt::Key_D);
    EXPECT_EQ(Others, 1) << "the disabled box cannot take it: the menu item's";
}

} // namespace
