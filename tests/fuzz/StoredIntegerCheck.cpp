#include "FuzzChecks.h"
#include "ScratchFolder.h"

#include "RegIniFile.h"
#include "RegistryException.h"
#include "SqliteHive.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace {

constexpr int Default = 12345;

// The read rules written out once more, plainly, from the settings' description: "0x"
// at the start stands for "$"; leading spaces are skipped; then "$" and hexadecimal digits
// or an optional sign and decimal digits, to the end, within a signed 32-bit integer.
std::optional<int> ModelNumber(std::string Text)
{
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
        Text.replace(0, 2, "$"); // not "$" + substr: GCC 12 takes that for an overlapping copy at -O3
    std::size_t At = 0;
    while (At < Text.size() && Text[At] == ' ')
        ++At;
    const std::string Rest = Text.substr(At);
    bool Negative = false;
    std::string Digits;
    int Base = 10;
    if (!Rest.empty() && Rest[0] == '$') {
        Base = 16;
        Digits = Rest.substr(1);
    } else if (!Rest.empty() && (Rest[0] == '+' || Rest[0] == '-')) {
        Negative = Rest[0] == '-';
        Digits = Rest.substr(1);
    } else {
        Digits = Rest;
    }
    if (Digits.empty())
        return std::nullopt;
    const std::string Allowed = Base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (Digits.find_first_not_of(Allowed) != std::string::npos)
        return std::nullopt;
    const std::size_t First = Digits.find_first_not_of('0');
    if (First == std::string::npos)
        return 0;
    if (Digits.size() - First > 10) // more digits than any 32-bit number has
        return std::nullopt;
    const long long Magnitude = std::stoll(Digits.substr(First), nullptr, Base);
    const long long Value = Negative ? -Magnitude : Magnitude;
    if (Value < -2147483648ll || Value > 2147483647ll)
        return std::nullopt;
    return static_cast<int>(Value);
}

// One store for every input, in a folder of its own that goes with the process.
TRegIniFile& Store()
{
    static const TScratchFolder Folder("cadentix-fuzz-int");
    static TRegIniFile Ini("Software\\Vorna\\Cadentix",
                           std::make_shared<TSqliteHive>((Folder.Path() / "registry.db").string()));
    return Ini;
}

} // namespace

std::string CheckStoredInteger(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return {};
    static const TRegDataType Types[] = {TRegDataType::rdString, TRegDataType::rdExpandString,
                                         TRegDataType::rdInteger, TRegDataType::rdBinary};
    TRegValue Value;
    Value.Type = Types[Data[0] % 4];
    Value.Data.assign(Data + 1, Data + Size);
    TRegIniFile& Ini = Store();
    const std::string Section = TRegistryHive::JoinPath(Ini.FileName(), "config");
    if (!Ini.Hive().CreateKey(Section) || Ini.Hive().WriteValue(Section, "tempo", Value) != TRegStatus::rsOk)
        return "the value could not be stored: " + Ini.Hive().LastError();

    // Data of another type than text is an error, unless there is none: then it reads as "".
    const bool Text = Value.Type == TRegDataType::rdString || Value.Type == TRegDataType::rdExpandString;
    const bool Refused = !Value.Data.empty() && !Text;
    const std::string Stored(Value.Data.begin(), Value.Data.end());
    const int Expected = Refused ? 0 : ModelNumber(Stored.substr(0, Stored.find('\0'))).value_or(Default);
    try {
        const int Read = Ini.ReadInteger("config", "tempo", Default);
        if (Refused)
            return "a value of another type read as " + std::to_string(Read) + " instead of raising";
        if (Read != Expected)
            return "read " + std::to_string(Read) + ", the rules give " + std::to_string(Expected);
    } catch (const ERegistryException&) {
        if (!Refused)
            return "a text value raised the registry error";
    }
    return {};
}
