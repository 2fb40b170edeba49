#include "Edit.h"
#include "Form.h"
#include "MainMenu.h"
#include "MenuItem.h"
#include "TestApplication.h"
#include "TrackBar.h"

#include <QAction>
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
        ShowActive(Form);
    }
    void Press(QWidget* Focus, Qt::Key Key)
    {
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
    EXPECT_EQ(Form.Play->ShortCut()[0].toCombined(), 0x04000000 | Qt::Key_Right);
    EXPECT_EQ(Form.Menu, Form.TForm::Menu());
    EXPECT_FALSE(Form.Menu->isNativeMenuBar());
}

TEST_F(MenuItemTest, ShortcutOfAnEnabledItemClicksItWhateverHasTheFocus)
{
    Press(Form.Slider, Qt::Key_Right);
    Press(Form.Read, Qt::Key_Right);
    Press(Form.Read, Qt::Key_Left);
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
    const QRect item = Form.Menu->actionGeometry(&Form.Play->Action());
    QTest::mouseClick(Form.Menu, Qt::LeftButton, {}, item.center());
    EXPECT_EQ(Form.Plays, 0);
    EXPECT_EQ(Form.Slider->Position(), 144) << "the key of a disabled item does nothing at all";

    Form.Play->SetEnabled(true);
    QTest::mouseClick(Form.Menu, Qt::LeftButton, {}, item.center());
    EXPECT_EQ(Form.Plays, 1);
}

} // namespace
