/*
 * Makes the single TApplication on the first call and keeps the errors its box receives in one
 * list, which every call of TestApplication empties.
 */
#include "TestApplication.h"

#include <QTest>
#include <QWidget>

namespace {

std::vector<TShownError> gShownErrors;

} // namespace

TApplication& TestApplication()
{
    // Static, like the array below, because QApplication needs its arguments for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "cadentix-test";
    static char* argv[] = {name, nullptr};
    static TApplication* application = [] {
        auto* created = new TApplication(argc, argv);
        created->SetErrorBox([](const QString& Caption, const QString& Text) {
            gShownErrors.push_back({Caption, Text});
        });
        return created;
    }();
    gShownErrors.clear();
    return *application;
}

const std::vector<TShownError>& ShownErrors()
{
    return gShownErrors;
}

void ShowActive(QWidget& Window)
{
    Window.show();
    Window.activateWindow();
    (void)QTest::qWaitForWindowActive(&Window);
}
