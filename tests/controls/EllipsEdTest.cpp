// The ellipsis edit's geometry, keys, colours and first-letter rule, headless.

#include "EllipsEd.h"

#include "Form.h"
#include "TestApplication.h"
#include "ui_EllipsEdTestForm.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Types Text one character at a time, as a keyboard or an input method delivers it.
void Type(QWidget& Control, const QString& Text)
{
    for (const QChar character : Text) {
        const bool letter = character >= QLatin1Char('a') && character <= QLatin1Char('z');
        const int key = letter ? Qt::Key_A + (character.unicode() - 'a') : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
        QApplication::sendEvent(&Control, &press);
    }
}

QFont TwelvePixelFont()
{
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    return font;
}

// A window holding the edit under test and a second control to move the focus to.
class EllipsesEditTest : public TGuiTest {
protected:
    EllipsesEditTest()
    {
        FWindow.resize(300, 80);
        FEdit = new TEllipsesEdit(&FWindow);
        FEdit->setFont(TwelvePixelFont());
        FEdit->setGeometry(10, 10, 233, 20);
        FOther = new TEdit(&FWindow);
        FOther->setGeometry(10, 40, 100, 20);
    }

    void Show()
    {
        ShowActive(FWindow);
        FOther->setFocus();
    }
    void Focus(QWidget& Control)
    {
        Control.setFocus();
        QApplication::processEvents();
    }
    int ButtonWidth() const { return FEdit->Button().width(); }

    QWidget FWindow;
    TEllipsesEdit* FEdit;
    TEdit* FOther;
};

TEST_F(EllipsesEditTest, NewEditHasTheDefaults)
{
    EXPECT_EQ(FEdit->EditStyle(), esEllipses);
    EXPECT_FALSE(FEdit->FirstCharUpper());
    EXPECT_EQ(FEdit->Color(), QColor(Qt::white));
    EXPECT_EQ(FEdit->DeactiveColor, QColor(Qt::white));
    EXPECT_TRUE(FEdit->AutoSelect);
    EXPECT_EQ(FEdit->BorderStyle(), TEllipsesEdit::bsSingle);
    EXPECT_TRUE(FEdit->Ctl3D());
    EXPECT_FALSE(FEdit->ReadOnly());
    EXPECT_EQ(FEdit->Button().cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(FEdit->Button().focusPolicy(), Qt::NoFocus);
}

TEST_F(EllipsesEditTest, BorderStylePlacesTheButtonAndNarrowsTheTextRectangle)
{
    struct TCase {
        const char* Name;
        TEllipsesEdit::TBorderStyle Border;
        bool Ctl3D;
        int Height;
        QRect Client;
        QRect Button;  // in the edit's own coordinates
        QRect Visible; // the part of the button inside the border
        QRect Text;
    };
    const std::vector<TCase> cases = {
        {"single 3D", TEllipsesEdit::bsSingle, true, 20, {2, 2, 229, 16}, {214, 2, 17, 16}, {0, 0, 17, 16}, {0, 0, 208, 17}},
        {"single flat", TEllipsesEdit::bsSingle, false, 18, {1, 1, 231, 16}, {215, 2, 19, 17}, {0, 0, 17, 15}, {0, 0, 208, 17}},
        {"none", TEllipsesEdit::bsNone, true, 12, {0, 0, 233, 12}, {217, 0, 16, 12}, {0, 0, 16, 12}, {0, 0, 213, 13}},
    };
    FEdit->SetEditStyle(esAlwaysEllipses);
    Show();
    for (const TCase& c : cases) {
        FEdit->SetBorderStyle(c.Border);
        FEdit->SetCtl3D(c.Ctl3D);
        EXPECT_EQ(FEdit->height(), c.Height) << c.Name;
        EXPECT_EQ(FEdit->ClientRect(), c.Client) << c.Name;
        EXPECT_EQ(FEdit->Button().geometry(), c.Button) << c.Name;
        const QRect visible = FEdit->Button().mask().isEmpty() ? FEdit->Button().rect()
                                                               : FEdit->Button().mask().boundingRect();
        EXPECT_EQ(visible, c.Visible) << c.Name;
        EXPECT_EQ(FEdit->TextRect(), c.Text) << c.Name;
    }
}

TEST_F(EllipsesEditTest, ButtonShowsByStyleAndFocus)
{
    struct TCase {
        TEditStyle Style;
        int Unfocused;
        int Focused;
    };
    Show();
    for (const TCase& c : {TCase{esNormal, 0, 0}, TCase{esEllipses, 0, 17}, TCase{esAlwaysEllipses, 17, 17}}) {
        FEdit->SetEditStyle(c.Style);
        EXPECT_EQ(ButtonWidth(), c.Unfocused) << int(c.Style);
        EXPECT_EQ(FEdit->TextRect().width(), c.Unfocused ? 208 : 227) << int(c.Style);
        Focus(*FEdit);
        EXPECT_EQ(ButtonWidth(), c.Focused) << int(c.Style);
        EXPECT_EQ(FEdit->TextRect().width(), c.Focused ? 208 : 227) << int(c.Style);
        Focus(*FOther);
        EXPECT_EQ(ButtonWidth(), c.Unfocused) << int(c.Style);
    }
}

TEST_F(EllipsesEditTest, HeightFollowsTheFontAndAnyOtherHeightSnapsBack)
{
    EXPECT_EQ(FEdit->height(), 20) << "12 + 12 div 4 + 4 - 1 + 2";
    FEdit->resize(233, 40);
    EXPECT_EQ(FEdit->height(), 20);
    Show();
    FEdit->setGeometry(10, 10, 233, 7);
    EXPECT_EQ(FEdit->height(), 20);
    QFont large = TwelvePixelFont();
    large.setPixelSize(16);
    FEdit->setFont(large);
    EXPECT_EQ(FEdit->height(), 16 + 12 / 4 + 4 - 1 + 2) << "the smaller of the two fonts counts";
    FEdit->SetBorderStyle(TEllipsesEdit::bsNone);
    EXPECT_EQ(FEdit->height(), 16) << "without a border: the character height";
    FEdit->resize(233, 30);
    EXPECT_EQ(FEdit->height(), 16);
}

TEST_F(EllipsesEditTest, ChangingTheStyleRebuildsTheEditAndArrangesAtOnce)
{
    Show();
    const int built = FEdit->BuildCount();
    EXPECT_TRUE(FEdit->BuiltStyle() & ES_MULTILINE);
    FEdit->SetText(QStringLiteral("Sound1.wav"));
    FEdit->SetEditStyle(esNormal);
    EXPECT_EQ(FEdit->BuildCount(), built + 1);
    EXPECT_FALSE(FEdit->BuiltStyle() & ES_MULTILINE);
    FEdit->SetEditStyle(esNormal);
    EXPECT_EQ(FEdit->BuildCount(), built + 1) << "the same style rebuilds nothing";
    FEdit->SetEditStyle(esAlwaysEllipses);
    EXPECT_EQ(FEdit->BuildCount(), built + 2);
    EXPECT_TRUE(FEdit->BuiltStyle() & ES_MULTILINE);
    EXPECT_EQ(ButtonWidth(), 17) << "arranged without waiting for a size or focus change";
    EXPECT_EQ(FEdit->Text(), QStringLiteral("Sound1.wav"));
}

TEST_F(EllipsesEditTest, CtrlEnterExactlyClicksTheButtonOnceWithTheEditAsSender)
{
    struct TCase {
        const char* Name;
        TEditStyle Style;
        Qt::Key Key;
        Qt::KeyboardModifiers Shift;
        int Clicks;
    };
    const std::vector<TCase> cases = {
        {"Ctrl+Enter", esAlwaysEllipses, Qt::Key_Return, Qt::ControlModifier, 1},
        {"Ctrl+keypad Enter", esAlwaysEllipses, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, 1},
        {"Ctrl+Enter, button shown by the focus", esEllipses, Qt::Key_Return, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Enter", esAlwaysEllipses, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {"Alt+Enter", esAlwaysEllipses, Qt::Key_Return, Qt::AltModifier, 0},
        {"Ctrl+Alt+Enter", esAlwaysEllipses, Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, 0},
        {"Enter", esAlwaysEllipses, Qt::Key_Return, Qt::NoModifier, 0},
        {"Ctrl+Enter without a button", esNormal, Qt::Key_Return, Qt::ControlModifier, 0},
    };
    std::vector<TObject*> senders;
    FEdit->OnButtonClick = [&](TObject* Sender) { senders.push_back(Sender); };
    Show();
    for (const TCase& c : cases) {
        senders.clear();
        FEdit->SetEditStyle(c.Style);
        Focus(*FEdit);
        QTest::keyClick(FEdit, c.Key, c.Shift);
        EXPECT_EQ(senders.size(), std::size_t(c.Clicks)) << c.Name;
        for (TObject* sender : senders)
            EXPECT_EQ(sender, FEdit) << c.Name;
    }
}

TEST_F(EllipsesEditTest, EnterSkipsOnKeyDownReachesOnKeyPressAndLeavesTheTextWhollySelected)
{
    std::vector<int> keysDown;
    std::vector<QChar> keysPressed;
    FEdit->OnKeyDown = [&](TObject*, int& Key, TShiftState) { keysDown.push_back(Key); };
    FEdit->OnKeyPress = [&](TObject*, QChar& Key) { keysPressed.push_back(Key); };
    FEdit->SetEditStyle(esAlwaysEllipses);
    FEdit->SetText(QStringLiteral("Sound2.wav"));
    Show();
    Focus(*FEdit);
    FEdit->setCursorPosition(3);
    QTest::keyClick(FEdit, Qt::Key_Return);
    FEdit->repaint();
    EXPECT_EQ(FEdit->Text(), QStringLiteral("Sound2.wav"));
    EXPECT_EQ(FEdit->selectedText(), QStringLiteral("Sound2.wav"));
    EXPECT_TRUE(keysDown.empty());
    EXPECT_EQ(keysPressed, std::vector<QChar>{QChar('\r')});
    QTest::keyClick(FEdit, Qt::Key_End);
    EXPECT_EQ(keysDown, std::vector<int>{Qt::Key_End}) << "other keys reach OnKeyDown";
}

TEST_F(EllipsesEditTest, TextChosenByAHandlerThroughCtrlEnterIsNotTurnedBackByTheSnapshot)
{
    FEdit->SetEditStyle(esAlwaysEllipses);
    FEdit->SetText(QStringLiteral("Sound1.wav"));
    FEdit->OnButtonClick = [&](TObject*) { FEdit->SetText(QStringLiteral("/home/user/click.wav")); };
    Show();
    Focus(*FEdit);
    QTest::keyClick(FEdit, Qt::Key_Return, Qt::ControlModifier);
    FEdit->repaint();
    FEdit->repaint();
    EXPECT_EQ(FEdit->Text(), QStringLiteral("/home/user/click.wav"));
}

// A form whose description the test gives in code; Load ends the reading as a form does.
class TLoadedForm : public TForm {
public:
    TLoadedForm() : TForm(nullptr) { setCentralWidget(new QWidget); }
    void Load() { DoCreate(); }
};

TEST_F(EllipsesEditTest, ColoursFollowTheFocusFromTheColoursTheFormGave)
{
    const QColor formColour(255, 255, 192);
    const QColor unfocused(224, 224, 224);
    TLoadedForm form;
    auto* edit = new TEllipsesEdit(form.centralWidget());
    auto* other = new TEdit(form.centralWidget());
    other->move(0, 30);
    edit->SetColor(formColour);
    edit->DeactiveColor = unfocused;
    EXPECT_EQ(edit->Owner(), &form);
    form.Load();
    EXPECT_EQ(edit->Color(), unfocused) << "after loading";
    ShowActive(form);
    Focus(*edit);
    EXPECT_EQ(edit->Color(), formColour);
    Focus(*other);
    EXPECT_EQ(edit->Color(), unfocused);
    edit->SetColor(Qt::red);
    Focus(*edit);
    EXPECT_EQ(edit->Color(), formColour) << "a colour set while running lasts to the next focus change";
    edit->SetColor(Qt::red);
    Focus(*other);
    EXPECT_EQ(edit->Color(), unfocused);
}

TEST_F(EllipsesEditTest, EditMadeInCodeKeepsItsWhiteUntilItsColoursAreSet)
{
    Show();
    Focus(*FEdit);
    EXPECT_EQ(FEdit->Color(), QColor(Qt::white));
    FEdit->DeactiveColor = Qt::yellow;
    Focus(*FOther);
    EXPECT_EQ(FEdit->Color(), QColor(Qt::yellow));
    Focus(*FEdit);
    EXPECT_EQ(FEdit->Color(), QColor(Qt::white));
}

TEST_F(EllipsesEditTest, WindowDeactivationIsNoFocusChange)
{
    FEdit->SetEditStyle(esEllipses);
    FEdit->DeactiveColor = QColor(224, 224, 224);
    Show();
    Focus(*FEdit);
    QWidget other;
    ShowActive(other);
    EXPECT_EQ(ButtonWidth(), 17) << "a dialog over the window keeps the button";
    EXPECT_EQ(FEdit->Color(), QColor(Qt::white));
}

TEST_F(EllipsesEditTest, FirstCharUpperChangesOnlyAsciiLettersThatBecomeFirst)
{
    struct TCase {
        const char* Name;
        QString Text;
        int Caret;
        bool SelectAll;
        QString Typed;
        QString AfterTyping;
        QString AfterLeaving;
    };
    const std::vector<TCase> cases = {
        {"into an empty box", "", 0, false, "a", "A", "A"},
        {"over the whole text", "bc", 0, true, "a", "A", "A"},
        {"at the start, nothing selected", "bc", 0, false, "a", "abc", "Abc"},
        {"after the start", "bc", 2, false, "a", "bca", "Bca"},
        {"an accented letter", "", 0, false, QString(QChar(0xE9)), QString(QChar(0xE9)), QString(QChar(0xE9))},
        {"a full-width letter", "", 0, false, QString(QChar(0xFF41)), QString(QChar(0xFF41)), QString(QChar(0xFF41))},
        {"a digit, then Japanese", "", 0, false, QStringLiteral("1あ"), QStringLiteral("1あ"), QStringLiteral("1あ")},
        {"a Japanese first character", "", 0, false, QStringLiteral("あa"), QStringLiteral("あa"), QStringLiteral("あa")},
    };
    FEdit->SetFirstCharUpper(true);
    Show();
    for (const TCase& c : cases) {
        Focus(*FEdit);
        FEdit->SetText(c.Text);
        FEdit->setCursorPosition(c.Caret);
        if (c.SelectAll)
            FEdit->selectAll();
        Type(*FEdit, c.Typed);
        EXPECT_EQ(FEdit->Text(), c.AfterTyping) << c.Name;
        Focus(*FOther);
        EXPECT_EQ(FEdit->Text(), c.AfterLeaving) << c.Name;
    }
}

TEST_F(EllipsesEditTest, SwitchingFirstCharUpperOnRaisesThePresentFirstLetter)
{
    FEdit->SetText(QStringLiteral("sound1.wav"));
    FEdit->SetFirstCharUpper(true);
    EXPECT_EQ(FEdit->Text(), QStringLiteral("Sound1.wav"));
    FEdit->SetFirstCharUpper(false);
    FEdit->SetText(QStringLiteral("sound1.wav"));
    Focus(*FOther);
    EXPECT_EQ(FEdit->Text(), QStringLiteral("sound1.wav"));
}

// The edits of a form description in a dialog with a default (OK) and a cancel button.
class EllipsesEditFormTest : public TGuiTest {
protected:
    EllipsesEditFormTest()
    {
        FUi.setupUi(&FDialog);
        FDialog.setFont(TwelvePixelFont());
        QObject::connect(FUi.BitBtn2, &QPushButton::clicked, &FDialog, &QDialog::reject);
    }

    QDialog FDialog;
    Ui::EllipsEdTestForm FUi;
};

TEST_F(EllipsesEditFormTest, DescriptionGivesStyleColoursAndTag)
{
    EXPECT_EQ(FUi.Edit1->Color(), QColor(255, 255, 192));
    EXPECT_EQ(FUi.Edit1->DeactiveColor, QColor(224, 224, 224));
    ShowActive(FDialog);
    EXPECT_EQ(FUi.Edit1->EditStyle(), esAlwaysEllipses);
    EXPECT_TRUE(FUi.Edit1->ReadOnly());
    EXPECT_EQ(FUi.Edit1->Tag, 0);
    EXPECT_EQ(FUi.Edit2->Tag, 1);
    EXPECT_EQ(FUi.Edit2->EditStyle(), esNormal);
    EXPECT_EQ(FUi.Edit2->BorderStyle(), TEllipsesEdit::bsNone);
    EXPECT_TRUE(FUi.Edit2->FirstCharUpper());
    EXPECT_EQ(FUi.Edit1->height(), 20);
    EXPECT_EQ(FUi.Edit1->Button().size(), QSize(17, 16));
}

TEST_F(EllipsesEditFormTest, MultiLineEditKeepsEnterAndEscFromTheDefaultAndCancelButtons)
{
    ShowActive(FDialog);
    QSignalSpy okClicks(FUi.BitBtn1, &QPushButton::clicked);
    int browses = 0;
    FUi.Edit1->OnButtonClick = [&](TObject* Sender) {
        EXPECT_EQ(dynamic_cast<TComponent*>(Sender)->Tag, 0);
        ++browses;
    };
    FUi.Edit1->setFocus();
    QTest::keyClick(FUi.Edit1, Qt::Key_Return);
    QTest::keyClick(FUi.Edit1, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(FUi.Edit1, Qt::Key_Escape);
    EXPECT_EQ(okClicks.count(), 0);
    EXPECT_TRUE(FDialog.isVisible()) << "Esc did not cancel the dialog";
    QTest::keyClick(FUi.Edit1, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(browses, 1);
    EXPECT_EQ(okClicks.count(), 0);
}

TEST_F(EllipsesEditFormTest, SingleLineEditLeavesEnterAndEscToTheDialog)
{
    ShowActive(FDialog);
    QSignalSpy okClicks(FUi.BitBtn1, &QPushButton::clicked);
    FUi.Edit2->setFocus();
    QTest::keyClick(FUi.Edit2, Qt::Key_Return);
    EXPECT_EQ(okClicks.count(), 1);
    QTest::keyClick(FUi.Edit2, Qt::Key_Escape);
    EXPECT_FALSE(FDialog.isVisible());
    EXPECT_EQ(FDialog.result(), QDialog::Rejected);
}

} // namespace
