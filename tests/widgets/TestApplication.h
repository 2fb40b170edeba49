#pragma once
// The one application object of a GUI test run. Its error box records instead of
// showing anything, so that no modal box ever waits for a click.

#include "Application.h"

#include <QString>
#include <gtest/gtest.h>

#include <vector>

struct TShownError {
    QString Caption;
    QString Text;
};

// Creates the application object on first use; clears the recorded errors.
TApplication& TestApplication();

// The errors the box would have shown since the last TestApplication() call.
const std::vector<TShownError>& ShownErrors();

// Shows Window and waits until it is the active window, so that shortcuts reach it.
void ShowActive(QWidget& Window);

// A test fixture base: the application exists before the fixture's own widgets are made.
class TGuiTest : public ::testing::Test {
protected:
    TGuiTest() { TestApplication(); }
};
