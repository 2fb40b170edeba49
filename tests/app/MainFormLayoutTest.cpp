/*
 * Compares the window as built with its design description: bounds, parents, captions, settings,
 * shortcuts, tab order and font. The fixture shows a fresh form before each test, so the values
 * read are those after start-up and layout. Most checks run over a table of rows and put the
 * control's name into the failure message, so that one wrong row can be found without a debugger.
 */
#include "MainFormFixture.h"

#include "CheckBox.h"
#include "Edit.h"
#include "GroupBox.h"
#include "JapaneseFont.h"
#include "Label.h"
#include "MainMenu.h"
#include "MenuItem.h"
#include "MlChkbox.h"
#include "Panel.h"
#include "RadioButton.h"
#include "RadioGroup.h"
#include "SpeedButton.h"
#include "TrackBar.h"

#include <QAction>
#include <QFontInfo>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using LayoutTest = MainFormTest;

TEST_F(LayoutTest, EveryControlSitsWhereTheDescriptionPutsIt)
{
    struct TRow {
        QWidget* Control;
        QWidget* Parent;
        QRect Bounds;
    };
    QWidget* client = Form->centralWidget();
    // Bounds are relative to the parent in the second column, not to the window. Two boxes lie
    // over a container without belonging to it: chkUse8buhaku is inside the area of grpHaku
    // (8..161 by 40..121), and chkSwing crosses the top edge of Panel1, from y 36 to 53 with the
    // panel starting at 45. Both are children of the client area, so disabling the container's
    // children leaves them usable.
    const TRow rows[] = {
        {Form->Label5, client, {8, 8, 47, 12}},
        {Form->trkTempo, client, {56, 0, 270, 33}},
        {Form->edtTempo, client, {328, 0, 49, 20}},
        {Form->btnPlay, client, {328, 21, 25, 20}},
        {Form->btnStop, client, {352, 21, 25, 20}},
        {Form->grpHaku, client, {8, 40, 153, 81}},
        {Form->chkUse8buhaku, client, {72, 48, 81, 33}},
        {Form->Panel1, client, {168, 45, 145, 76}},
        {Form->btn4bu, Form->Panel1, {8, 7, 65, 15}},
        {Form->btn8bu, Form->Panel1, {8, 21, 73, 15}},
        {Form->btn16bu, Form->Panel1, {8, 35, 73, 15}},
        {Form->chkUseSwingHaku, Form->Panel1, {8, 56, 127, 17}},
        {Form->chkSwing, client, {176, 36, 73, 17}},
        {Form->GroupBox1, client, {320, 40, 57, 81}},
        {Form->trkInterval, Form->GroupBox1, {8, 16, 17, 57}},
        {Form->Label6, Form->GroupBox1, {25, 18, 24, 12}},
        {Form->Label7, Form->GroupBox1, {25, 38, 24, 12}},
        {Form->Label8, Form->GroupBox1, {25, 60, 24, 12}},
    };
    for (const TRow& row : rows) {
        const std::string name = row.Control->objectName().toStdString();
        EXPECT_EQ(row.Control->parentWidget(), row.Parent) << name;
        // The owner is the form for every row, even where the parent is a panel or group box.
        EXPECT_EQ(ControlOf(row.Control)->Owner(), Form) << name;
        // A label sizes itself to its text in the font it is shown with.
        if (auto* label = dynamic_cast<TLabel*>(row.Control)) {
            // For labels only the top left corner of the row counts; width and height in the table
            // are not compared, because they depend on the font that is really in use.
            EXPECT_EQ(label->pos(), row.Bounds.topLeft()) << name;
            EXPECT_EQ(label->size(), label->sizeHint()) << name;
            continue;
        }
        EXPECT_EQ(row.Control->geometry(), row.Bounds) << name;
    }
}

TEST_F(LayoutTest, CaptionsFitTheirControls)
{
    struct TRow {
        QAbstractButton* Box;
        QStyle::SubElement Contents;
    };
    // chkUse8buhaku is not among the rows: its caption breaks over two lines, so a single line's
    // width would say nothing about its fit.
    const TRow rows[] = {
        {Form->chkSwing, QStyle::SE_CheckBoxContents},        {Form->chkUseSwingHaku, QStyle::SE_CheckBoxContents},
        {Form->btn4bu, QStyle::SE_RadioButtonContents},       {Form->btn8bu, QStyle::SE_RadioButtonContents},
        {Form->btn16bu, QStyle::SE_RadioButtonContents},      {Form->grpHaku->Button(0), QStyle::SE_RadioButtonContents},
    };
    for (const TRow& row : rows) {
        QStyleOptionButton option;
        option.initFrom(row.Box);
        option.text = row.Box->text();
        // The style is asked for the part of the button left for the caption once the indicator
        // has its place, so the check follows whatever style is active.
        const QRect contents = row.Box->style()->subElementRect(row.Contents, &option, row.Box);
        // The accelerator mark is not drawn, so it must not count towards the width: "スイング(&S)" is
        // measured as "スイング(S)".
        const int text = row.Box->fontMetrics().horizontalAdvance(QString(row.Box->text()).remove('&'));
        EXPECT_LE(text, contents.width()) << row.Box->objectName().toStdString();
    }
    // The group box divides its height among five items, so each one has to remain at least as
    // high as the style's radio indicator, or the circle would be cut off.
    for (int i = 0; i < 5; ++i) {
        const QRadioButton* item = Form->grpHaku->Button(i);
        EXPECT_LE(item->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, item), item->height())
            << "item " << i;
    }
    const int text = Form->fontMetrics().height();
    for (const QWidget* label : std::initializer_list<const QWidget*>{Form->Label5, Form->Label6, Form->Label7, Form->Label8})
        EXPECT_GE(label->height(), text) << label->objectName().toStdString();
}

TEST_F(LayoutTest, WindowIsFixedWithoutAMaximiseBox)
{
    EXPECT_EQ(Form->Caption(), "カデンティクス");
    EXPECT_EQ(Form->ClientWidth(), 384);
    EXPECT_EQ(Form->ClientHeight(), 127);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
    // The client height of 127 leaves out the menu bar, which takes its own height on top of it
    // inside the window.
    EXPECT_EQ(Form->height(), 127 + Form->MainMenu1->height());
    EXPECT_FALSE(Form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Form->Menu(), Form->MainMenu1);
    EXPECT_FALSE(Form->windowIcon().isNull());
}

TEST_F(LayoutTest, CaptionsAndSettingsOfTheControls)
{
    struct TRow {
        QString Shown;
        const char* Expected;
    };
    // These are the raw captions, with the & marks and the carriage return still in them; the
    // accessibility tests check the names made from them. The items of grpHaku are joined with |
    // so that one comparison covers their number, order and text.
    const TRow rows[] = {
        {Form->Label5->Caption(), "テンポ(&T)"},
        {Form->grpHaku->title(), "拍子(&H)"},
        {Form->chkUse8buhaku->text(), "間に8分の\r拍を取る"},
        {Form->btn4bu->text(), "&4分音符"},
        {Form->btn8bu->text(), "&8分音符"},
        {Form->btn16bu->text(), "&16分音符"},
        {Form->chkUseSwingHaku->text(), "通常の拍も鳴らす(&V)"},
        {Form->chkSwing->text(), "スイング(&S)"},
        {Form->GroupBox1->Caption(), "割込(&I)"},
        {Form->Label6->Caption(), "最高"},
        {Form->Label7->Caption(), "普通"},
        {Form->Label8->Caption(), "最低"},
        {Form->btnPlay->Hint(), "再生"},
        {Form->btnStop->Hint(), "停止"},
        {Form->grpHaku->Items().join('|'), "なし|２|３|４|８"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(row.Shown.toStdString(), row.Expected);
    EXPECT_EQ(Form->Label5->FocusControl(), Form->trkTempo);
    // The tags equal the number of such notes in one quarter note: 1 for the quarter, 2 for the
    // eighth and 4 for the sixteenth.
    EXPECT_EQ(Form->btn4bu->Tag, 1);
    EXPECT_EQ(Form->btn8bu->Tag, 2);
    EXPECT_EQ(Form->btn16bu->Tag, 4);
    EXPECT_EQ(Form->trkTempo->Frequency(), 20);
    EXPECT_EQ(Form->trkTempo->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(Form->trkInterval->orientation(), Qt::Vertical);
    EXPECT_EQ(Form->trkInterval->Min(), 1);
    EXPECT_EQ(Form->trkInterval->Max(), 5);
    EXPECT_EQ(Form->trkInterval->PageSize(), 1);
    EXPECT_EQ(Form->trkInterval->Frequency(), 1);
    EXPECT_EQ(Form->trkInterval->tickPosition(), QSlider::TicksRight);
    EXPECT_TRUE(Form->btnPlay->Flat());
    EXPECT_TRUE(Form->btnStop->Flat());
    EXPECT_FALSE(Form->btnPlay->icon().isNull());
    EXPECT_FALSE(Form->btnStop->icon().isNull());
    EXPECT_EQ(Form->Panel1->BevelOuter(), TPanel::bvLowered);
    EXPECT_EQ(Form->Panel1->BevelInner(), TPanel::bvRaised);
    EXPECT_TRUE(Form->chkUse8buhaku->Wordwrap());
    EXPECT_EQ(Form->chkUse8buhaku->VertAlignment(), vaCenter);
    EXPECT_EQ(Form->chkUse8buhaku->EnabledControl(), nullptr);
}

TEST_F(LayoutTest, MenuBarHasThreeItemsWithTheirShortcuts)
{
    struct TRow {
        TMenuItem* Item;
        const char* Caption;
        QKeySequence ShortCut;
    };
    // The first two captions spell out their shortcut as text, but the key itself is a separate
    // property, so both are checked. The third item has no shortcut and is reached by its marked
    // letter alone.
    const TRow rows[] = {
        {Form->mnuPlay, "再生(&P) <ctrl+→>", QKeySequence(Qt::CTRL | Qt::Key_Right)},
        {Form->mnuStop, "停止(&S) <ctrl+←>", QKeySequence(Qt::CTRL | Qt::Key_Left)},
        {Form->mnuOption, "設定(&O)", QKeySequence()},
    };
    const QList<QAction*> bar = Form->MainMenu1->actions();
    // A wrong count has to end the test here, because the loop indexes the list up to 2.
    ASSERT_EQ(bar.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Comparing addresses shows that the bar holds the very actions of the menu items, in this
        // order, and not copies with the same text.
        EXPECT_EQ(bar[i], &rows[i].Item->Action());
        EXPECT_EQ(rows[i].Item->Caption().toStdString(), rows[i].Caption);
        EXPECT_EQ(rows[i].Item->ShortCut(), rows[i].ShortCut);
        EXPECT_EQ(bar[i]->menu(), nullptr) << "no submenus";
    }
}

TEST_F(LayoutTest, TabOrder)
{
    // Button(3) stands for the whole group, being the item checked at start-up. Widgets outside
    // this list are left out of the comparison wherever they come in the chain.
    const std::vector<QWidget*> expected = {
        Form->trkTempo, Form->edtTempo, Form->grpHaku->Button(3), Form->btn8bu,
        Form->btn16bu,  Form->btn4bu,   Form->chkUseSwingHaku,    Form->chkSwing,
        Form->chkUse8buhaku, Form->trkInterval,
    };
    std::vector<QWidget*> chain;
    QWidget* widget = Form->trkTempo;
    // Qt's focus chain is a ring that also runs through containers and widgets that take no focus.
    // The walk therefore keeps only the expected widgets and ends when it is back at trkTempo,
    // where it began.
    do {
        if (std::find(expected.begin(), expected.end(), widget) != expected.end())
            chain.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != Form->trkTempo);
    std::vector<std::string> names;
    // The names serve the failure message only. The radio items may have no object name, so their
    // text is used in its place.
    for (QWidget* w : chain)
        names.push_back(w->objectName().isEmpty() ? w->property("text").toString().toStdString()
                                                  : w->objectName().toStdString());
    EXPECT_EQ(chain, expected) << testing::PrintToString(names);
    EXPECT_EQ(Form->btnPlay->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Form->Label5->focusPolicy(), Qt::NoFocus);

    // Focus is first moved away from the slider; otherwise the check after Alt+T would pass even
    // if the accelerator did nothing.
    Form->edtTempo->setFocus();
    QTest::keyClick(Form, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Form->trkTempo) << "the label's accelerator";
}

TEST_F(LayoutTest, TwelvePixelJapaneseFontIsInheritedWithSubstitutes)
{
    // QFont::family() gives the family that was asked for, even when a substitute draws the text,
    // so this holds on machines without the font.
    EXPECT_EQ(Form->font().family(), "ＭＳ Ｐゴシック");
    EXPECT_EQ(Form->font().pixelSize(), 12);
    for (QWidget* control : std::initializer_list<QWidget*>{Form->chkSwing, Form->btn4bu, Form->grpHaku->Button(0),
                                                            Form->MainMenu1, Form->Label8}) {
        EXPECT_EQ(control->font().pixelSize(), 12) << control->objectName().toStdString();
        EXPECT_EQ(control->font().family(), "ＭＳ Ｐゴシック") << control->objectName().toStdString();
    }
    const QStringList substitutes = QFont::substitutes("ＭＳ Ｐゴシック");
    // Qt keeps substitute names in lower case.
    EXPECT_EQ(substitutes.mid(0, 2), (QStringList{"ipapgothic", "noto sans cjk jp"}));
}

} // namespace
