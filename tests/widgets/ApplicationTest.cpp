/*
 * Drives forms and check boxes through the application object and checks what happens around their
 * event handlers: errors thrown in them, the order of creation, closing and showing. Errors are
 * read back from ShownErrors() instead of a message box. The last test needs a real message loop
 * that ends, so it runs in child processes and reports through their exit codes.
 */
#include "CheckBox.h"
#include "Exception.h"
#include "Form.h"
#include "TestApplication.h"

#include <QCloseEvent>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication().SetTitle("Cadentix for Windows");
    }
};

TEST_F(ApplicationTest, ErrorInAHandlerChainIsShownOnceWithTheTitleAndTheProgramGoesOn)
{
    TCheckBox outer;
    TCheckBox inner;
    std::string log;
    // Setting inner runs its handler before the setter returns, so an error thrown there leaves
    // through this handler too and "after-inner " is not logged.
    outer.OnClick = [&](TObject*) {
        log += "outer ";
        inner.SetChecked(outer.Checked());
        log += "after-inner ";
    };
    inner.OnClick = [&](TObject*) {
        log += "inner ";
        if (inner.Checked())
            throw Exception("'tempo' のﾃﾞｰﾀ型が不正です");
    };
    outer.resize(80, 17);
    QTest::mouseClick(&outer, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_EQ(log, "outer inner ") << "the error ends the whole chain";
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_EQ(ShownErrors()[0].Caption, "Cadentix for Windows");
    EXPECT_EQ(ShownErrors()[0].Text, "'tempo' のﾃﾞｰﾀ型が不正です");
    // The state changed before the handler ran, and the error does not take it back.
    EXPECT_TRUE(outer.Checked());

    // The second click unchecks outer and so sets inner to False. Inner's handler runs only
    // because inner stayed checked after its error, and this time it does not throw.
    log.clear();
    QTest::mouseClick(&outer, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_EQ(log, "outer inner after-inner ");
    EXPECT_EQ(ShownErrors().size(), 1u);
}

class TTestForm : public TForm {
public:
    explicit TTestForm(bool FailCreate) : TForm(nullptr)
    {
        // The handler has to be in place before DoCreate, which runs it. Created turns true only
        // if DoCreate returns normally, so it shows that the handler's error did not escape the
        // constructor.
        OnCreate = [FailCreate](TObject*) {
            if (FailCreate)
                throw Exception("create failed");
        };
        DoCreate();
        Created = true;
    }
    bool Created = false;
};

TEST_F(ApplicationTest, ErrorInOnCreateIsShownAndCreationGoesOn)
{
    TTestForm form(true);
    EXPECT_TRUE(form.Created);
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_EQ(ShownErrors()[0].Text, "create failed");
}

// A component that notes when its form's description has been read.
class TLoadProbe : public TComponent {
public:
    TLoadProbe(TComponent* AOwner, std::string& ALog) : TComponent(AOwner), Log(ALog) {}
    std::string& Log;

protected:
    void Loaded() override { Log += "loaded "; }
};

class TFormWithComponent : public TForm {
public:
    TFormWithComponent() : TForm(nullptr)
    {
        // The probe must exist before DoCreate to be told of loading. It keeps a reference to Log,
        // which is destroyed before the TForm base, so it must not write there during teardown.
        new TLoadProbe(this, Log);
        OnCreate = [this](TObject*) { Log += "create "; };
        DoCreate();
    }
    std::string Log;
};

TEST_F(ApplicationTest, ComponentsAreLoadedBeforeOnCreate)
{
    TFormWithComponent form;
    EXPECT_EQ(form.Log, "loaded create ");
}

TEST_F(ApplicationTest, CloseQueryDecidesWhetherTheWindowCloses)
{
    struct TCase {
        const char* Name;
        bool Allow;
        bool Throw;
        bool Closes;
        std::size_t Errors;
    };
    // The failed case throws while CanClose is still True, so it is the error alone that keeps the
    // window open.
    const TCase cases[] = {
        {"allowed", true, false, true, 0},
        {"refused", false, false, false, 0},
        {"failed", true, true, false, 1},
    };
    for (const TCase& c : cases) {
        TestApplication();
        TTestForm form(false);
        form.OnCloseQuery = [&c](TObject*, bool& CanClose) {
            EXPECT_TRUE(CanClose) << "it comes in as True";
            if (c.Throw)
                throw Exception("'xpos' の設定に失敗しました");
            CanClose = c.Allow;
        };
        form.show();
        EXPECT_EQ(form.close(), c.Closes) << c.Name;
        EXPECT_EQ(form.isVisible(), !c.Closes) << c.Name;
        EXPECT_EQ(ShownErrors().size(), c.Errors) << c.Name;
    }
}

TEST_F(ApplicationTest, ACloseAskedBeforeTheFirstShowIsCarriedOutOnceShown)
{
    TTestForm form(false);
    int queries = 0;
    // CanClose is left as it came in, True, so the query allows the close.
    form.OnCloseQuery = [&](TObject*, bool&) { ++queries; };
    EXPECT_FALSE(form.close());
    EXPECT_FALSE(form.close());
    // Gives a close that was wrongly queued the chance to run before the form is shown.
    QCoreApplication::processEvents();
    EXPECT_EQ(queries, 0) << "nothing is saved for a window that was never shown";

    form.show();
    EXPECT_TRUE(form.isVisible()) << "it is shown first";
    // The close comes from the event loop and not from within show(), so the test waits up to two
    // seconds for it. The two requests made earlier end in one query.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 2000));
    EXPECT_EQ(queries, 1);
}

TEST_F(ApplicationTest, OnShowRunsWhenTheFormIsShown)
{
    TTestForm form(false);
    int shows = 0;
    form.OnShow = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &form);
        ++shows;
    };
    form.Show();
    EXPECT_EQ(shows, 1);
}

// Closing the main form ends the program, also while a form is shown modally over it, or a
// dialog such as the file chooser over that (a signal or the desktop session closes the window
// then): the modal form ends with mrCancel and the message loop returns, instead of the
// program running on with no window on the screen.
TEST_F(ApplicationTest, ClosingTheMainFormEndsTheProgramAlsoUnderAModalForm)
{
    // This style starts the test program afresh for the child instead of carrying on in a forked
    // copy of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool ChooserOpen : {false, true}) {
        SCOPED_TRACE(ChooserOpen ? "with a chooser over the modal form" : "modal form only");
        // The child exits with 0 only if the modal form ended with mrCancel and is hidden, and
        // with 4 otherwise. As result starts as mrNone, a Run that returned before ShowModal did
        // would also give 4.
        EXPECT_EXIT(
            {
                TForm* main = nullptr;
                TestApplication().CreateForm(main);
                auto* dialog = new TForm(main);
                int result = mrNone;
                QTimer::singleShot(0, main, [&] {
                    // Queued before ShowModal blocks, so it fires inside the modal form's own
                    // loop.
                    QTimer::singleShot(0, dialog, [&] {
                        // The close must be queued before the chooser opens, because exec()
                        // blocks. With a chooser it therefore arrives in the innermost of three
                        // nested loops.
                        QTimer::singleShot(0, main, [main] { main->close(); });
                        if (ChooserOpen)
                            QDialog(dialog).exec();
                    });
                    result = dialog->ShowModal();
                });
                // A loop that never returns ends the child with a status of its own.
                QTimer::singleShot(10'000, [] { std::_Exit(3); });
                TestApplication().Run();
                std::_Exit(result == mrCancel && !dialog->isVisible() ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
