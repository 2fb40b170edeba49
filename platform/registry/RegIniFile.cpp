/*
 * Stores settings as text values in subkeys of one base key. The base path is resolved once, at
 * construction; later calls join the section to it and hand the hive the full path, so the
 * inherited current key plays no part in them. Reads fall back to the caller's default for what is
 * missing, but raise when a value that may exist cannot be read.
 */
#include "RegIniFile.h"

#include "RegistryException.h"

#include <cstdint>
#include <limits>

namespace {

int DigitValue(char C, int Base)
{
    // 16 is a digit in neither base, so a character that is no digit fails the same test as one
    // too large: 'a' is 10, taken in base 16 and refused in base 10.
    int Value = 16;
    if (C >= '0' && C <= '9')
        Value = C - '0';
    else if (C >= 'a' && C <= 'f')
        Value = C - 'a' + 10;
    else if (C >= 'A' && C <= 'F')
        Value = C - 'A' + 10;
    return Value < Base ? Value : -1;
}

} // namespace

TRegIniFile::TRegIniFile(const std::string& FileName)
    : TRegIniFile(FileName, std::shared_ptr<TRegistryHive>(TRegistryHive::CurrentUser()))
{
}

// No key is open yet when Resolve runs, so FileName counts from the root with or without a leading
// '\'.
TRegIniFile::TRegIniFile(const std::string& FileName, std::shared_ptr<TRegistryHive> Hive)
    : TRegistry(std::move(Hive)), FFileName(Resolve(FileName))
{
    // A store that cannot be written still reads: its sections are found from the name.
    OpenKey(FFileName, true);
}

std::string TRegIniFile::SectionPath(const std::string& Section) const
{
    return TRegistryHive::JoinPath(FFileName, Section);
}

bool TRegIniFile::TextToInteger(std::string Text, int& Number)
{
    // Rewritten only at the very start: "0x1F" becomes "$1F" and gives 31, while " 0x1F" stops at
    // the 'x' and is refused.
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
        Text.replace(0, 2, "$");
    std::size_t At = Text.find_first_not_of(' ');
    if (At == std::string::npos)
        return false;
    int Base = 10;
    bool Negative = false;
    if (Text[At] == '$') {
        Base = 16;
        ++At;
    } else if (Text[At] == '+' || Text[At] == '-') {
        Negative = Text[At] == '-';
        ++At;
    }
    if (At == Text.size())
        return false;
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not, and
    // "$FFFFFFFF" is refused, not wrapped to -1.
    const std::int64_t Limit = Negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                        : std::numeric_limits<int>::max();
    std::int64_t Magnitude = 0;
    for (; At < Text.size(); ++At) {
        const int Digit = DigitValue(Text[At], Base);
        if (Digit < 0)
            return false;
        Magnitude = Magnitude * Base + Digit;
        // Tested after each digit, so the 64-bit sum cannot overflow however long the text is.
        if (Magnitude > Limit)
            return false;
    }
    Number = static_cast<int>(Negative ? -Magnitude : Magnitude);
    return true;
}

bool TRegIniFile::CanRead(const std::string& Path, const std::string& Ident)
{
    // HeldElsewhere speaks of the hive's last failure, so it has to be asked right after this
    // call.
    if (Hive().CanOpen(Path, TRegAccess::raRead))
        return true;
    // Another program's lock is no missing value: defaults would be saved over the settings.
    if (Hive().HeldElsewhere())
        throw Explained(ERegistryException::GetDataFailed(Ident));
    return false;
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default)
{
    const std::string Path = SectionPath(Section);
    std::string Text;
    if (!CanRead(Path, Ident) || !ReadText(Path, Ident, Text))
        return Default;
    return Text;
}

int TRegIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default)
{
    const std::string Path = SectionPath(Section);
    std::string Text;
    if (!CanRead(Path, Ident) || !ReadText(Path, Ident, Text))
        return Default;
    int Number = 0;
    return TextToInteger(Text, Number) ? Number : Default;
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    const std::string Path = SectionPath(Section);
    // The hive sets values only in a key that exists, so the section comes first.
    if (!Hive().CreateKey(Path))
        throw Explained(ERegistryException::CreateFailed(Section));
    WriteValue(Path, Ident, TextValue(TRegDataType::rdString, Value));
}

void TRegIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    WriteString(Section, Ident, std::to_string(Value));
}
