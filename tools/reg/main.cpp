// cadentix-reg: the current user's hive from the command line.

#include "RegTool.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    // Opening the hive comes before TRegTool exists, so a failure there never reaches Run and
    // becomes a message and status 1 here.
    try {
        // Set before the hive opens, so a notice raised during opening already goes to stderr.
        TRegistryHive::SetOnNotice([](const std::string& Message) { std::cerr << Message << "\n"; });
        const std::vector<std::string> Args(argv + 1, argv + argc);
        const auto Hive = TRegistryHive::CurrentUser(TRegTool::Changes(Args) ? TRegAccess::raFull : TRegAccess::raRead);
        return TRegTool(*Hive, std::cin, std::cout, std::cerr).Run(Args);
    } catch (const std::exception& Error) {
        std::cerr << "ERROR: " << Error.what() << "\n";
    } catch (...) {
        std::cerr << "ERROR: an unknown failure.\n";
    }
    return 1;
}
