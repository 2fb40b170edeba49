// The open dialog: where it starts, what a choice and a cancel leave, and that the desktop's
// chooser leaves the current directory alone.

#include "OpenDialog.h"
#include "TestApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

class OpenDialogTest : public TGuiTest {
protected:
    // The chooser is set by a free function and not on one dialog, and a test's lambda refers to
    // that test's locals. Emptying it here keeps it from being called once they are gone.
    ~OpenDialogTest() override { SetFileChooser({}); }
};

TEST_F(OpenDialogTest, StartsInInitialDirThenAtThePreviousChoice)
{
    std::vector<TFileRequest> asked;
    std::vector<std::optional<QString>> answers = {QStringLiteral("/sounds/kick.wav"), std::nullopt,
                                                   QStringLiteral("/other/snare.wav")};
    SetFileChooser([&](const TFileRequest& Request) {
        asked.push_back(Request);
        // The request is stored first, so size() - 1 is its own index: the first call reads
        // answers[0]. The empty answer at index 1 is the cancel. A fourth call would read past the
        // end.
        return answers[asked.size() - 1];
    });
    TOpenDialog open(nullptr);
    open.InitialDir = QStringLiteral("/opt/cadentix");
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName, QStringLiteral("/sounds/kick.wav"));
    EXPECT_FALSE(open.Execute()) << "cancelled";
    EXPECT_EQ(open.FileName, QStringLiteral("/sounds/kick.wav"));
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName, QStringLiteral("/other/snare.wav"));

    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].Directory, QStringLiteral("/opt/cadentix"));
    EXPECT_TRUE(asked[0].FileName.isEmpty());
    // Both later requests start from the first choice: the cancel in between changed nothing, and
    // the third request was recorded before its own answer came back.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(asked[i].Directory, QStringLiteral("/sounds")) << i;
        EXPECT_EQ(asked[i].FileName, QStringLiteral("/sounds/kick.wav")) << i;
    }
}

TEST_F(OpenDialogTest, DesktopChooserListsAllFilesAndLeavesTheCurrentDirectory)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString chosen = folder.filePath(QStringLiteral("click.any"));
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString before = QDir::currentPath();
    // Qt's own chooser stands in for the desktop's, which a test cannot answer.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);

    QString startedIn;
    QStringList filters;
    QTimer poll;
    poll.setInterval(10);
    // Execute blocks until the chooser is closed, so the answer has to come from a timer that runs
    // meanwhile. While no file dialog is up, the tick returns and the next one looks again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped first, so that no later tick acts on a dialog that already has its answer.
        poll.stop();
        startedIn = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        dialog->selectFile(chosen);
        // accept is protected in QFileDialog but public in QDialog; being virtual, the call
        // through the base still runs the file dialog's own.
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as its Open button does
    });
    poll.start();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "no file chooser came up within 10 s";
        if (QWidget* shown = QApplication::activeModalWidget())
            shown->close();
    });
    watchdog.start(10'000);
    TOpenDialog open(nullptr);
    open.InitialDir = folder.path();
    const bool executed = open.Execute();
    // The attribute holds for the whole application, so it is reset before the ASSERT below, which
    // leaves the test when it fails.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    ASSERT_TRUE(executed);
    // Compared as QDir, and the file below as QFileInfo, so that two spellings of one path count
    // as equal.
    EXPECT_EQ(QDir(startedIn), QDir(folder.path()));
    EXPECT_TRUE(filters.isEmpty() || filters == QStringList{QStringLiteral("All Files (*)")}) << filters.join(";").toStdString();
    EXPECT_EQ(QFileInfo(open.FileName), QFileInfo(chosen));
    EXPECT_EQ(QDir::currentPath(), before);
}

} // namespace
