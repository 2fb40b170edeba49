// Linked into a test program that builds code reading the current user's hive (the main
// window, say): before main runs, CADENTIX_REGISTRY names a store file in a temporary
// folder of the process's own, so no test ever reads or writes the user's settings.

#ifndef _WIN32

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class TTemporaryRegistry {
public:
    TTemporaryRegistry()
    {
        std::string Template = (std::filesystem::temp_directory_path() / "cadentix-test-registry.XXXXXX").string();
        if (!::mkdtemp(Template.data()))
            std::abort();
        FFolder = Template;
        ::setenv("CADENTIX_REGISTRY", (FFolder + "/registry.db").c_str(), 1);
    }

    ~TTemporaryRegistry()
    {
        std::error_code Error;
        std::filesystem::remove_all(FFolder, Error);
    }

    TTemporaryRegistry(const TTemporaryRegistry&) = delete;
    TTemporaryRegistry& operator=(const TTemporaryRegistry&) = delete;

private:
    std::string FFolder;
};

const TTemporaryRegistry Registry;

} // namespace

#endif
