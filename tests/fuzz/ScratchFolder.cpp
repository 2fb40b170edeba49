/*
 * Makes a uniquely named folder on construction and deletes it with its contents on destruction.
 */
#include "ScratchFolder.h"

#include <stdexcept>
#include <string>

#include <stdlib.h>

TScratchFolder::TScratchFolder(const char* Prefix)
{
    std::string Template = (std::filesystem::temp_directory_path() / (std::string(Prefix) + ".XXXXXX")).string();
    // mkdtemp replaces the X's in place, so Template holds the real path only after this call.
    if (!::mkdtemp(Template.data()))
        throw std::runtime_error("cannot make a scratch folder from " + Template);
    FPath = Template;
}

TScratchFolder::~TScratchFolder()
{
    // Taking the error code keeps remove_all from throwing out of a destructor.
    std::error_code Error;
    std::filesystem::remove_all(FPath, Error);
}
