// The main of every test executable: no display, no sound card, whoever runs it.

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets Name unless the caller's environment already has it (Windows has no setenv).
void SetEnvDefault(const char* Name, const char* Value)
{
    if (std::getenv(Name))
        return;
#ifdef _WIN32
    _putenv_s(Name, Value);
#else
    setenv(Name, Value, 0);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    SetEnvDefault("QT_QPA_PLATFORM", "offscreen");
    SetEnvDefault("CADENTIX_AUDIO", "null");
#ifndef _WIN32
    // What the machine's own rtkit grants differs from machine to machine: no test asks it (those
    // that ask one start their own).
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/cadentix-test-no-system-bus", 1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
