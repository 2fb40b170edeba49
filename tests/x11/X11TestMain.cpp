// The main of the tests on a real X server: before anything of Qt exists it starts the
// program's own Xvfb and openbox (not to list the tests), and the GUI uses them.

#include "X11Session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<TX11Session> Session;

bool OnlyListing(int argc, char** argv)
{
    for (int At = 1; At < argc; ++At) {
        if (std::strcmp(argv[At], "--gtest_list_tests") == 0)
            return true;
    }
    return false;
}

} // namespace

TX11Session& TX11Session::Current()
{
    return *Session;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!OnlyListing(argc, argv))
        Session = std::make_unique<TX11Session>();
    const bool OnX11 = Session && Session->Available();
    setenv("QT_QPA_PLATFORM", OnX11 ? "xcb" : "offscreen", 1);
    setenv("CADENTIX_AUDIO", "null", 0);
    return RUN_ALL_TESTS();
}
