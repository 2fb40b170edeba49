#pragma once
// The registry error. Its messages are the platform's own texts, with the value or key name
// in place of %s; the application's error box shows them as they are.

#include "Exception.h"

#include <string>

class ERegistryException : public Exception {
public:
    using Exception::Exception;

    // A stored value has a type other than the one asked for.
    static ERegistryException InvalidType(const std::string& Name);
    // A value cannot be read.
    static ERegistryException GetDataFailed(const std::string& Name);
    // A key cannot be created.
    static ERegistryException CreateFailed(const std::string& Key);
    // A value cannot be written.
    static ERegistryException SetDataFailed(const std::string& Name);
    // Failure, with the reason that another program holds the hive at Location locked.
    static ERegistryException HeldElsewhere(const ERegistryException& Failure, const std::string& Location);

    // Whether a value could not be read at all, so what is stored is not known (a value read
    // and refused for its type is known).
    bool Unread() const { return FUnread; }

private:
    bool FUnread = false;
};
