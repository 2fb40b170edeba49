#pragma once
// cadentix-reg: reads and edits the current user's hive in the manner of Windows' reg
// command (query, add, delete, export, import). Bad arguments and bad files change nothing
// and give a message and exit status 1.

#include "RegistryHive.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

class TRegTool {
public:
    // The largest file import reads.
    static constexpr std::size_t MaxImportBytes = std::size_t {64} << 20;

    TRegTool(TRegistryHive& Hive, std::istream& In, std::ostream& Out, std::ostream& Err);

    // Args without the program's name; returns the exit status. Whatever goes wrong, even
    // memory running out, ends in a message and status 1.
    int Run(const std::vector<std::string>& Args);
    // Whether Args may change the hive (add, delete, import); the others open it for reading
    // alone, so that a missing hive stays missing.
    static bool Changes(const std::vector<std::string>& Args);

private:
    struct TOptions;

    int RunOperation(const std::vector<std::string>& Args);
    static bool ParseArguments(const std::vector<std::string>& Args, TOptions& Options, std::string& Bad);
    int Query(const TOptions& Options);
    int Add(const TOptions& Options);
    int Delete(const TOptions& Options);
    int Export(const TOptions& Options);
    int Import(const TOptions& Options);

    void QueryKey(const std::string& Key, bool Recurse, int& Matches);
    bool Confirm(const std::string& Question);
    int Fail(const std::string& Message);
    int Done();

    TRegistryHive& FHive;
    std::istream& FIn;
    std::ostream& FOut;
    std::ostream& FErr;
};
