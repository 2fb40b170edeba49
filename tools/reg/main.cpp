// cadentix-reg: the current user's hive from the command line.

#include "RegTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    TRegistryHive::SetOnNotice([](const std::string& Message) { std::cerr << Message << "\n"; });
    const auto Hive = TRegistryHive::CurrentUser();
    const std::vector<std::string> Args(argv + 1, argv + argc);
    return TRegTool(*Hive, std::cin, std::cout, std::cerr).Run(Args);
}
