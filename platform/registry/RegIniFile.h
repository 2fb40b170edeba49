#pragma once
// A registry key presented as an INI file: a section is a subkey of the key FileName
// (opened, and created when missing, at construction), an ident a value in it. Every
// value is written as text. Failures raise ERegistryException.

#include "Registry.h"

class TRegIniFile : public TRegistry {
public:
    explicit TRegIniFile(const std::string& FileName);
    TRegIniFile(const std::string& FileName, std::shared_ptr<TRegistryHive> Hive);

    using TRegistry::ReadInteger;
    using TRegistry::ReadString;
    using TRegistry::WriteInteger;
    using TRegistry::WriteString;

    // Default when the section or the value is missing; a present empty value gives "".
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
    // The value's text as a number: leading spaces, then "$" or "0x" and hexadecimal
    // digits, or an optional sign and decimal digits, to the end, within 32 bits.
    // Default when missing or not such a number.
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default);
    // Creates the section's key when missing, then sets the value as text.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Ident, int Value);

    const std::string& FileName() const { return FFileName; }

    // The number conversion of ReadInteger; false when Text is not a number.
    static bool TextToInteger(std::string Text, int& Number);

private:
    std::string SectionPath(const std::string& Section) const;
    // Whether the section's key at Path can be read; raises when another program's lock
    // keeps it from being looked at.
    bool CanRead(const std::string& Path, const std::string& Ident);

    std::string FFileName;
};
