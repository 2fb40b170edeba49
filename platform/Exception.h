#pragma once
// The error type the platform layer raises. The application object catches it where
// an event handler returns and shows its message in its standard error box.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
};
