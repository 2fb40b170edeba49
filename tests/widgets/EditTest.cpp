/*
 * Types into a TEdit and moves the focus, then checks what its handlers were given and what text
 * came out. The fixture puts two edits in one window, waits for that window to be active and gives
 * the first edit the focus, so a test can type at once or pass the focus to the other one.
 * Handlers are set inside the tests.
 */
#include "Edit.h"
#include "TestApplication.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EditTest : public TGuiTest {
protected:
    EditTest()
    {
        FWindow.resize(200, 60);
        FEdit = new TEdit(&FWindow);
        FEdit->setGeometry(0, 0, 100, 20);
        FOther = new TEdit(&FWindow);
        FOther->setGeometry(0, 30, 100, 20);
        ShowActive(FWindow);
        FEdit->setFocus();
    }

    QWidget FWindow;
    TEdit* FEdit;
    TEdit* FOther;
};

TEST_F(EditTest, KeyPressHandlerChangesOrSwallowsTheTypedCharacter)
{
    // Key is a reference, so the handler changes it in place: of "axc", a becomes b, x becomes a
    // null character that enters nothing, and c passes unchanged.
    FEdit->OnKeyPress = [](TObject*, QChar& Key) {
        if (Key == QLatin1Char('x'))
            Key = QChar();
        else if (Key == QLatin1Char('a'))
            Key = QLatin1Char('b');
    };
    QTest::keyClicks(FEdit, QStringLiteral("axc"));
    EXPECT_EQ(FEdit->Text(), QStringLiteral("bc"));
}

TEST_F(EditTest, KeyZeroedInKeyDownDoesNothingMoreButItsCharacterStillReachesKeyPress)
{
    std::vector<QChar> pressed;
    FEdit->OnKeyDown = [](TObject*, int& Key, TShiftState) {
        if (Key == Qt::Key_Home || Key == Qt::Key_Q)
            Key = 0;
    };
    FEdit->OnKeyPress = [&](TObject*, QChar& Key) { pressed.push_back(Key); };
    FEdit->SetText(QStringLiteral("abc"));
    FEdit->setCursorPosition(3);
    QTest::keyClick(FEdit, Qt::Key_Home);
    EXPECT_EQ(FEdit->cursorPosition(), 3);
    QTest::keyClick(FEdit, Qt::Key_Q);
    EXPECT_EQ(FEdit->Text(), QStringLiteral("abc"));
    // Home carries no character, so the one entry is the q, although OnKeyDown had zeroed its key.
    EXPECT_EQ(pressed, std::vector<QChar>{QLatin1Char('q')});
}

TEST_F(EditTest, EnterAndExitRunWhenTheFocusMovesBetweenControlsOnly)
{
    std::vector<std::string> events;
    FEdit->OnEnter = [&](TObject*) { events.push_back("enter"); };
    FEdit->OnExit = [&](TObject*) { events.push_back("exit"); };
    ASSERT_TRUE(FEdit->Focused());
    QWidget dialog;
    ShowActive(dialog);
    EXPECT_TRUE(FEdit->Focused()) << "a window over its own keeps its focused control";
    ShowActive(FWindow);
    // This gives exit and the next line enter. The dialog coming and going before must have added
    // nothing, or the list would be longer.
    FOther->setFocus();
    FEdit->setFocus();
    EXPECT_EQ(events, (std::vector<std::string>{"exit", "enter"}));
}

} // namespace
