// The message box fits its title: a short text no longer gives a box whose frame cuts the
// title off, and a long text still sizes the box as it does without.

#include "TestApplication.h"
#include "TitledMessageBox.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

// The width a box takes once shown, where it fixes its size.
int ShownWidth(QMessageBox& Box)
{
    Box.show();
    QApplication::processEvents();
    const int Width = Box.width();
    Box.hide();
    return Width;
}

class TitledMessageBoxTest : public TGuiTest {};

TEST_F(TitledMessageBoxTest, AShortTextUnderALongerTitleGivesABoxWideEnoughForTheTitle)
{
    const QString Title = "Cadentix for Windows";
    const QString Text = "'tempo' のﾃﾞｰﾀ型が不正です";
    QMessageBox Plain(QMessageBox::Critical, Title, Text, QMessageBox::Ok);
    TTitledMessageBox Titled(QMessageBox::Critical, Title, Text, QMessageBox::Ok);
    // Room for the title in bold and, at the least, the frame's icon and three buttons, each as
    // wide as the text is high (openbox cut the title off in the plain box's 231 pixels).
    QFont Bold = Titled.font();
    Bold.setBold(true);
    const QFontMetrics Metrics(Bold);
    EXPECT_GT(Titled.TitleWidth(), Metrics.horizontalAdvance(Title) + 4 * Metrics.height());
    EXPECT_LT(ShownWidth(Plain), Titled.TitleWidth());
    EXPECT_GE(ShownWidth(Titled), Titled.TitleWidth());
}

TEST_F(TitledMessageBoxTest, ALongTextSizesTheBoxAsBefore)
{
    const QString Text = QString("設定ファイルは別のプログラムが開いてロックしているため、使えませんでした。").repeated(2);
    for (const QString& Title : {QString("書き込みミス"), QString("Cadentix for Windows")}) {
        QMessageBox Plain(QMessageBox::Critical, Title, Text, QMessageBox::Ok);
        TTitledMessageBox Titled(QMessageBox::Critical, Title, Text, QMessageBox::Ok);
        EXPECT_EQ(ShownWidth(Titled), ShownWidth(Plain)) << Title.toStdString();
    }
}

} // namespace
