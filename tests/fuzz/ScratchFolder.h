#pragma once
// A fresh folder under the system's temporary one, removed with everything in it when the
// object goes. The checks keep one for the whole process (a static), since libFuzzer runs
// millions of inputs through them.

#include <filesystem>

class TScratchFolder {
public:
    // Prefix names the folder: /tmp/PREFIX.XXXXXX.
    explicit TScratchFolder(const char* Prefix);
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};
