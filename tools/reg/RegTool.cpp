/*
 * Carries out one command line on a registry hive and reports the result as text and an exit code:
 * 0 for success, 1 for an error or a declined question. Run wraps RunOperation, which parses the
 * arguments into a TOptions, checks the operation and the key's root, and passes the options to
 * the method for that operation. Those methods share the hive and streams given to the
 * constructor. Add, delete and import check their input completely before the first change. The
 * free functions translate between command-line text and the bytes of a value: ParseData inwards,
 * Shown outwards.
 */
#include "RegTool.h"

#include "RegFile.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

namespace {

// Goes to the error stream with exit code 1 when there are no arguments, and to normal output with
// code 0 when help is asked for.
constexpr const char* Usage =
    "Usage:\n"
    "  cadentix-reg query KEY [/v NAME | /ve] [/s]\n"
    "  cadentix-reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    "  cadentix-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  cadentix-reg export KEY FILE [/y]\n"
    "  cadentix-reg import FILE\n"
    "\n"
    "KEY is HKEY_CURRENT_USER (or HKCU) followed by \\SUBKEY. TYPE is REG_SZ (the default),\n"
    "REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY or REG_NONE. FILE is in\n"
    "regedit's format (\"Windows Registry Editor Version 5.00\").\n"
    "The hive is the file named by CADENTIX_REGISTRY, else the one in the user's configuration\n"
    "folder; on Windows it is the system registry.\n";

// Read in both directions: TypeName looks up the name for a type, Add the type for a name. Add
// compares against upper-cased input, so a name here must be in capitals to be found.
const struct {
    const char* Name;
    TRegDataType Type;
} TypeNames[] = {
    {"REG_SZ", TRegDataType::rdString}, {"REG_EXPAND_SZ", TRegDataType::rdExpandString},
    {"REG_MULTI_SZ", TRegDataType::rdMultiString}, {"REG_DWORD", TRegDataType::rdInteger},
    {"REG_QWORD", TRegDataType::rdQword}, {"REG_BINARY", TRegDataType::rdBinary}, {"REG_NONE", TRegDataType::rdNone},
};

// Changes ASCII letters only, whatever the locale; 32 is the distance from 'a' to 'A'. Bytes of
// multi-byte UTF-8 characters lie outside a to z and pass through unchanged.
std::string Upper(std::string Text)
{
    for (char& C : Text)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 32);
    return Text;
}

// A type that is not in the table is still shown, by its number, so a query can list values that
// add could not create.
std::string TypeName(TRegDataType Type)
{
    for (const auto& Entry : TypeNames)
        if (Entry.Type == Type)
            return Entry.Name;
    // The longest result is 14 characters up to and including "0x", 8 digits, a bracket and the
    // terminator: 24 bytes.
    char Name[32];
    std::snprintf(Name, sizeof Name, "REG_UNKNOWN(0x%x)", static_cast<unsigned>(Type));
    return Name;
}

// Two capital digits per byte with nothing between them, the form ParseData reads back: the bytes
// 10 and 27 give "0A1B".
std::string Hex(const std::vector<std::uint8_t>& Data)
{
    std::string Text;
    for (const auto Byte : Data) {
        char Pair[4];
        std::snprintf(Pair, sizeof Pair, "%02X", Byte);
        Text += Pair;
    }
    return Text;
}

// The data as reg query shows it.
std::string Shown(const TRegValue& Value)
{
    // Copied into a string with its zero bytes kept, so the text cases can search for terminators.
    // Stored data need not have one.
    const std::string Bytes(Value.Data.begin(), Value.Data.end());
    switch (Value.Type) {
    case TRegDataType::rdString:
    case TRegDataType::rdExpandString:
        // Text ends at the first zero byte. Without one, find gives npos and substr takes
        // everything.
        return Bytes.substr(0, Bytes.find('\0'));
    case TRegDataType::rdMultiString: {
        std::string Text;
        std::string::size_type Start = 0;
        // Strings follow each other, each ended by a zero byte, and an empty one ends the list.
        // Data that stops without a terminator is handled by the min, which puts End at the end of
        // the data.
        while (Start < Bytes.size() && Bytes[Start] != '\0') {
            const auto End = std::min(Bytes.find('\0', Start), Bytes.size());
            // The strings are joined by a backslash and a zero as two visible characters, which is
            // also the default separator of add.
            Text += (Text.empty() ? "" : "\\0") + Bytes.substr(Start, End - Start);
            Start = End + 1;
        }
        return Text;
    }
    case TRegDataType::rdInteger:
    case TRegDataType::rdQword:
        // Only data of exactly the type's size is read as a number. Any other length falls through
        // to plain hexadecimal, so the odd bytes remain visible.
        if (Value.Data.size() == (Value.Type == TRegDataType::rdInteger ? 4u : 8u)) {
            unsigned long long Number = 0;
            // The lowest byte is stored first, so the loop runs from the last byte down. For 01 02
            // 00 00 the number is 0, 0, 2 and then 2 * 256 + 1, shown as 0x201.
            for (std::size_t At = Value.Data.size(); At-- > 0;)
                Number = (Number << 8) | Value.Data[At];
            char Text[24];
            std::snprintf(Text, sizeof Text, "0x%llx", Number);
            return Text;
        }
        return Hex(Value.Data);
    default:
        return Hex(Value.Data);
    }
}

// Decimal, or hexadecimal after 0x; a leading zero does not make it octal.
bool ParseNumber(const std::string& Text, unsigned long long Limit, unsigned long long& Number)
{
    // "0x" alone is too short to count as hexadecimal. It is read as decimal, stops at the x and
    // is refused below.
    const bool Hexadecimal = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
    const char* First = Text.data() + (Hexadecimal ? 2 : 0);
    const char* Last = Text.data() + Text.size();
    if (First == Last)
        return false;
    // from_chars takes no leading space or plus sign, and no minus for an unsigned number. End
    // must reach Last, so "12a" is refused, and Limit catches what fits 64 bits but not the type:
    // 4294967296 for a REG_DWORD.
    const auto [End, Error] = std::from_chars(First, Last, Number, Hexadecimal ? 16 : 10);
    return Error == std::errc() && End == Last && Number <= Limit;
}

// Text values hold UTF-8: other bytes would be stored as they are, shown as something else
// and exported changed. What Text is ("the data", "the separator") names it in Error.
bool CheckUtf8(const std::string& Text, const char* What, std::string& Error)
{
    // The position counts from 0 and the message from 1, so a bad first byte is reported as byte
    // 1.
    const std::size_t Bad = TRegFile::InvalidUtf8At(Text);
    if (Bad == std::string::npos)
        return true;
    Error = std::string(What) + " is not valid UTF-8 text (from byte " + std::to_string(Bad + 1)
        + "); text values are stored as UTF-8";
    return false;
}

// Data given with /d as the bytes of a value of Type; false when it is not such data.
bool ParseData(TRegDataType Type, const std::string& Data, const std::string& Separator, TRegValue& Value,
    std::string& Error)
{
    // Value is overwritten from the start, so on failure it holds the type and perhaps part of the
    // data. Callers must use it only after true.
    Value.Type = Type;
    Value.Data.clear();
    unsigned long long Number = 0;
    const bool Text = Type == TRegDataType::rdString || Type == TRegDataType::rdExpandString
        || Type == TRegDataType::rdMultiString;
    // Valid data split at a valid separator leaves whole characters on either side.
    if (Text && (!CheckUtf8(Data, "the data", Error) || !CheckUtf8(Separator, "the separator", Error)))
        return false;
    switch (Type) {
    case TRegDataType::rdString:
    case TRegDataType::rdExpandString:
        Value.Data.assign(Data.begin(), Data.end());
        // The terminator is part of the stored data, so empty text becomes one zero byte rather
        // than no data.
        Value.Data.push_back(0);
        return true;
    case TRegDataType::rdMultiString: {
        std::string::size_type Start = 0;
        // With the default separator, one\0two has 8 characters: the first string is 0 to 3, the
        // next starts at 5 and ends at 8, and Start becomes 10, which ends the loop. Start may
        // equal the size, so a separator at the very end is seen as an empty last string and
        // refused. Empty data skips the loop and gives an empty list.
        while (!Data.empty() && Start <= Data.size()) {
            auto End = Data.find(Separator, Start);
            if (End == std::string::npos)
                End = Data.size();
            // An empty string inside the list would read as its end, and everything after it would
            // be lost to a reader such as Shown. The separator must not be empty either, as it
            // would match at Start each time; Add checks that.
            if (End == Start) {
                Error = "REG_MULTI_SZ data cannot hold an empty string";
                return false;
            }
            Value.Data.insert(Value.Data.end(), Data.begin() + Start, Data.begin() + End);
            Value.Data.push_back(0);
            Start = End + Separator.size();
        }
        // The closing empty string that ends the list, after the terminator of the last string.
        Value.Data.push_back(0);
        return true;
    }
    case TRegDataType::rdInteger:
    case TRegDataType::rdQword: {
        const bool Dword = Type == TRegDataType::rdInteger;
        if (!ParseNumber(Data, Dword ? 0xffffffffull : ~0ull, Number)) {
            Error = "\"" + Data + "\" is not a " + (Dword ? "32" : "64") + "-bit number (decimal, or hexadecimal after 0x)";
            return false;
        }
        // Lowest byte first, the order Shown reads: 258 is 0x102 and is stored as 02 01 00 00.
        for (int Byte = 0; Byte < (Dword ? 4 : 8); ++Byte)
            Value.Data.push_back(static_cast<std::uint8_t>(Number >> (8 * Byte)));
        return true;
    }
    default:
        // REG_BINARY and REG_NONE. Both tests come before the conversion, so stoul below always
        // gets two valid digits and cannot throw. Empty data passes and gives a value of no bytes.
        if (Data.size() % 2 != 0 || Data.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            Error = "\"" + Data + "\" is not binary data (pairs of hexadecimal digits, as 0A1B)";
            return false;
        }
        for (std::size_t At = 0; At < Data.size(); At += 2)
            Value.Data.push_back(static_cast<std::uint8_t>(std::stoul(Data.substr(At, 2), nullptr, 16)));
        return true;
    }
}

// The whole of a file to import. Only a regular file, and no larger than any registry
// file a user keeps: a device or a FIFO would be read for ever or block.
bool ReadImportFile(const std::string& File, std::string& Bytes, std::string& Error)
{
    std::error_code Status;
    // The kind is checked before the file is opened, because opening a FIFO could already block.
    const auto Kind = std::filesystem::status(File, Status);
    if (Status) {
        Error = "cannot open " + File + ": " + Status.message() + ".";
        return false;
    }
    if (!std::filesystem::is_regular_file(Kind)) {
        Error = File + " is not a regular file.";
        return false;
    }
    std::ifstream In(File, std::ios::binary);
    if (!In) {
        Error = "cannot open " + File + ".";
        return false;
    }
    // Read up to one byte past the limit, which tells a file too large or one growing meanwhile.
    Bytes.clear();
    char Chunk[65536];
    // The last read is usually short and sets the stream's fail state, which ends the loop after
    // gcount has saved its bytes. Memory stays bounded: the size can pass the limit by at most one
    // chunk.
    while (Bytes.size() <= TRegTool::MaxImportBytes && In) {
        In.read(Chunk, sizeof Chunk);
        Bytes.append(Chunk, static_cast<std::size_t>(In.gcount()));
    }
    // Only bad tells of a real read error; the fail state is also set by the normal end of the
    // file.
    if (In.bad()) {
        Error = "cannot read " + File + ".";
        return false;
    }
    if (Bytes.size() > TRegTool::MaxImportBytes) {
        Error = File + " is larger than " + std::to_string(TRegTool::MaxImportBytes >> 20)
            + " MiB, more than a registry file of these settings holds.";
        return false;
    }
    return true;
}

} // namespace

// An optional left unset means the option was not given, which differs from an empty text:
// ValueName holding "" is the key's default value. Key is not set by ParseArguments but by
// RunOperation, and is empty for HKEY_CURRENT_USER itself.
struct TRegTool::TOptions {
    std::string Operation;
    std::vector<std::string> Positional;
    std::optional<std::string> ValueName;
    bool AllValues = false;
    bool Recurse = false;
    bool Force = false;
    std::optional<std::string> Type;
    std::optional<std::string> Data;
    std::optional<std::string> Separator;
    std::string Key;
};

// The streams are kept by reference and must outlive the tool.
TRegTool::TRegTool(TRegistryHive& Hive, std::istream& In, std::ostream& Out, std::ostream& Err)
    : FHive(Hive), FIn(In), FOut(Out), FErr(Err)
{
}

// Returns the exit code, so that a caller can report and leave in one statement.
int TRegTool::Fail(const std::string& Message)
{
    FErr << "ERROR: " << Message << "\n";
    return 1;
}

int TRegTool::Done()
{
    FOut << "The operation completed successfully.\n";
    return 0;
}

// Anything but y or yes, in either case, counts as no, and so does the end of the input: a script
// without an answer changes nothing. The flush makes the question visible before the wait.
bool TRegTool::Confirm(const std::string& Question)
{
    FOut << Question << " (Yes/No)? " << std::flush;
    std::string Answer;
    std::getline(FIn, Answer);
    Answer = Upper(Answer);
    return Answer == "Y" || Answer == "YES";
}

// Needs at least one argument, which RunOperation makes sure of. On failure Bad is the option at
// fault. Options may stand before, between or after the names.
bool TRegTool::ParseArguments(const std::vector<std::string>& Args, TOptions& Options, std::string& Bad)
{
    Options.Operation = Upper(Args[0]);
    for (std::size_t At = 1; At < Args.size(); ++At) {
        const std::string& Arg = Args[At];
        // Only reg's own switches count as options, so that /home/... stays a file name.
        const std::string Name = Arg.size() >= 2 ? Upper(Arg.substr(1)) : std::string();
        const bool Switch = (Arg[0] == '/' || Arg[0] == '-')
            && (Name == "V" || Name == "VE" || Name == "VA" || Name == "T" || Name == "D" || Name == "S"
                || Name == "F" || Name == "Y");
        if (!Switch) {
            Options.Positional.push_back(Arg);
            continue;
        }
        // Takes the following argument whatever it looks like, so /d /f stores the text "/f".
        // Fails at the end of the line, or when the option was already given.
        const auto Next = [&](std::optional<std::string>& Into) {
            if (At + 1 >= Args.size() || Into)
                return false;
            Into = Args[++At];
            return true;
        };
        // /v and /ve fill the same optional, so either one after the other is refused, as is a
        // repeat. The comma expression stores an empty name and then yields true.
        bool Known = true;
        if (Name == "V")
            Known = Next(Options.ValueName);
        else if (Name == "VE")
            Known = !Options.ValueName && (Options.ValueName = std::string(), true);
        else if (Name == "VA")
            Options.AllValues = true;
        else if (Name == "T")
            Known = Next(Options.Type);
        else if (Name == "D")
            Known = Next(Options.Data);
        else if (Name == "S" && Options.Operation == "ADD")
            Known = Next(Options.Separator);
        else if (Name == "S" && Options.Operation == "QUERY")
            Options.Recurse = true;
        else if ((Name == "F" && Options.Operation != "EXPORT") || (Name == "Y" && Options.Operation == "EXPORT"))
            Options.Force = true;
        else
            Known = false;
        if (!Known) {
            Bad = Arg;
            return false;
        }
    }
    return true;
}

// The outermost layer: errors thrown as std::exception become a message and exit code 1. bad_alloc
// is derived from it and so must be caught first.
int TRegTool::Run(const std::vector<std::string>& Args)
{
    try {
        return RunOperation(Args);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory.");
    } catch (const std::exception& Error) {
        return Fail(std::string(Error.what()) + ".");
    }
}

// Looks at the first word alone, without checking the rest, so a faulty add also counts. Export
// writes a file but leaves the hive as it is, and is not included.
bool TRegTool::Changes(const std::vector<std::string>& Args)
{
    const std::string Operation = Args.empty() ? std::string() : Upper(Args[0]);
    return Operation == "ADD" || Operation == "DELETE" || Operation == "IMPORT";
}

int TRegTool::RunOperation(const std::vector<std::string>& Args)
{
    constexpr const char* SeeUsage = "\nType \"cadentix-reg /?\" for usage.";
    if (Args.empty()) {
        FErr << Usage;
        return 1;
    }
    TOptions Options;
    std::string Bad;
    if (!ParseArguments(Args, Options, Bad))
        return Fail("Invalid syntax: \"" + Bad + "\" is not an option of " + Args[0]
            + " here, or is given twice or without its argument." + SeeUsage);
    const std::string& Operation = Options.Operation;
    if (Operation == "/?" || Operation == "-?" || Operation == "--HELP") {
        FOut << Usage;
        return 0;
    }
    // Import takes its keys from the file, so it is handled before the checks below, which read
    // the first name as a key.
    if (Operation == "IMPORT") {
        if (Options.Positional.size() != 1 || Options.ValueName || Options.AllValues || Options.Type || Options.Data
            || Options.Force)
            return Fail(std::string("Invalid syntax: import takes one file name.") + SeeUsage);
        return Import(Options);
    }
    if (Operation != "QUERY" && Operation != "ADD" && Operation != "DELETE" && Operation != "EXPORT")
        return Fail("Invalid syntax: unknown operation \"" + Args[0] + "\"." + SeeUsage);
    // Export takes a key and a file name, the others just a key.
    const std::size_t Names = Operation == "EXPORT" ? 2 : 1;
    if (Options.Positional.size() != Names)
        return Fail("Invalid syntax: " + Args[0] + " takes " + std::to_string(Names) + " name(s) besides its options."
            + SeeUsage);
    if (!TRegFile::ToHivePath(Options.Positional[0], Options.Key))
        return Fail("\"" + Options.Positional[0] + "\": only HKEY_CURRENT_USER (HKCU) is kept in this registry.");
    if (Operation == "QUERY")
        return Query(Options);
    if (Operation == "ADD")
        return Add(Options);
    if (Operation == "DELETE")
        return Delete(Options);
    return Export(Options);
}

// Prints the key and its values before going down, so a parent appears ahead of its subkeys.
// Matches is shared by the whole recursion and counts values, not keys.
void TRegTool::QueryKey(const std::string& Key, bool Recurse, int& Matches)
{
    std::vector<std::string> Names;
    FHive.ValueNames(Key, Names);
    FOut << "\n" << TRegFile::ToFullName(Key) << "\n";
    for (const auto& Name : Names) {
        TRegValue Value;
        // A value that cannot be read is left out and not counted, and the listing goes on.
        if (FHive.ReadValue(Key, Name, Value) != TRegStatus::rsOk)
            continue;
        FOut << "    " << (Name.empty() ? "(Default)" : Name) << "    " << TypeName(Value.Type) << "    " << Shown(Value)
             << "\n";
        ++Matches;
    }
    FHive.SubKeyNames(Key, Names);
    // Without /s the subkeys are only named, one level down, after an empty line if there are any.
    if (!Recurse) {
        if (!Names.empty())
            FOut << "\n";
        for (const auto& Name : Names)
            FOut << TRegFile::ToFullName(TRegistryHive::JoinPath(Key, Name)) << "\n";
        return;
    }
    for (const auto& Name : Names)
        QueryKey(TRegistryHive::JoinPath(Key, Name), true, Matches);
}

int TRegTool::Query(const TOptions& Options)
{
    if (Options.Type || Options.Data || Options.AllValues || Options.Force)
        return Fail("Invalid syntax: query takes only /v NAME, /ve and /s.");
    // Tested first, so that a missing key is an error and not an empty listing.
    if (!FHive.CanOpen(Options.Key, TRegAccess::raRead))
        return Fail("The key " + TRegFile::ToFullName(Options.Key) + " was not found in " + FHive.Location() + ".");
    if (!Options.ValueName) {
        int Matches = 0;
        QueryKey(Options.Key, Options.Recurse, Matches);
        if (Options.Recurse)
            FOut << "\nEnd of search: " << Matches << " match(es) found.\n";
        return 0;
    }
    TRegValue Value;
    const TRegStatus Status = FHive.ReadValue(Options.Key, *Options.ValueName, Value);
    if (Status == TRegStatus::rsFailed)
        return Fail("cannot read the value: " + FHive.LastError());
    if (Status == TRegStatus::rsNotFound)
        return Fail("The value \"" + *Options.ValueName + "\" was not found in " + TRegFile::ToFullName(Options.Key) + ".");
    const std::string& Name = *Options.ValueName;
    FOut << "\n" << TRegFile::ToFullName(Options.Key) << "\n"
         << "    " << (Name.empty() ? "(Default)" : Name) << "    " << TypeName(Value.Type) << "    " << Shown(Value)
         << "\n\n";
    return 0;
}

int TRegTool::Add(const TOptions& Options)
{
    if (Options.AllValues || Options.Recurse)
        return Fail("Invalid syntax: add takes /v NAME or /ve, /t, /s, /d and /f.");
    TRegDataType Type = TRegDataType::rdString;
    if (Options.Type) {
        bool Known = false;
        for (const auto& Entry : TypeNames)
            if (Upper(*Options.Type) == Entry.Name) {
                Type = Entry.Type;
                Known = true;
            }
        if (!Known)
            return Fail("\"" + *Options.Type + "\" is not a value type; use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY or REG_NONE.");
    }
    // Comes after the type is known, as the separator has a meaning for REG_MULTI_SZ alone.
    if (Options.Separator && (Type != TRegDataType::rdMultiString || Options.Separator->empty()))
        return Fail("Invalid syntax: /s gives a non-empty separator, and only for REG_MULTI_SZ.");
    // With none of these three, only the key is created. /t or /d without /v sets the default
    // value, since Name is then empty.
    const bool SetsValue = Options.ValueName || Options.Type || Options.Data;
    const std::string Name = Options.ValueName.value_or(std::string());
    TRegValue Value;
    std::string Error;
    if (!TRegFile::CheckKeyName(Options.Key, Error) || !TRegFile::CheckName(Name, "value", Error))
        return Fail(Error + ".");
    // Without /d a number becomes 0, because ParseNumber refuses empty text; the other types
    // accept it as empty data.
    const bool Numeric = Type == TRegDataType::rdInteger || Type == TRegDataType::rdQword;
    const std::string Data = Options.Data.value_or(Numeric ? "0" : "");
    if (SetsValue && !ParseData(Type, Data, Options.Separator.value_or("\\0"), Value, Error))
        return Fail(Error);
    // The question is asked before the batch begins, so a refusal leaves even a missing key
    // uncreated.
    if (SetsValue && !Options.Force) {
        TRegValue Old;
        if (FHive.ReadValue(Options.Key, Name, Old) == TRegStatus::rsOk
            && !Confirm("Value " + (Name.empty() ? std::string("(Default)") : Name) + " exists, overwrite")) {
            FOut << "The operation was cancelled.\n";
            return 1;
        }
    }
    // The key comes first, so that the value has a place to go. Both steps belong to one batch,
    // and a false return reports failure to it.
    const bool Written = FHive.Batch([&] {
        if (!FHive.CreateKey(Options.Key)) {
            Error = "cannot create the key " + TRegFile::ToFullName(Options.Key) + ": " + FHive.LastError();
            return false;
        }
        if (SetsValue && FHive.WriteValue(Options.Key, Name, Value) != TRegStatus::rsOk) {
            Error = "cannot set the value: " + FHive.LastError();
            return false;
        }
        return true;
    });
    // Error is still empty if both steps worked and the batch itself failed, so the hive's own
    // message is used then.
    if (!Written)
        return Fail(Error.empty() ? "the change could not be saved: " + FHive.LastError() : Error);
    return Done();
}

int TRegTool::Delete(const TOptions& Options)
{
    if (Options.Type || Options.Data || Options.Recurse || (Options.ValueName && Options.AllValues))
        return Fail("Invalid syntax: delete takes /v NAME, /ve or /va, and /f.");
    const std::string Full = TRegFile::ToFullName(Options.Key);
    if (!FHive.CanOpen(Options.Key, TRegAccess::raRead))
        return Fail("The key " + Full + " was not found in " + FHive.Location() + ".");
    // Names is filled only when values are to be deleted; for a whole key it stays empty and is
    // not used.
    std::vector<std::string> Names;
    if (Options.ValueName) {
        TRegValue Old;
        // Looked up before the question, so nobody is asked about a value that is not there.
        if (FHive.ReadValue(Options.Key, *Options.ValueName, Old) != TRegStatus::rsOk)
            return Fail("The value \"" + *Options.ValueName + "\" was not found in " + Full + ".");
        Names.push_back(*Options.ValueName);
    } else if (Options.AllValues) {
        FHive.ValueNames(Options.Key, Names);
    } else if (Options.Key.empty()) {
        return Fail("HKEY_CURRENT_USER itself cannot be deleted.");
    }
    // Reached for HKEY_CURRENT_USER itself only with /v, /ve or /va: its values can be deleted,
    // the root cannot.
    const bool WholeKey = !Options.ValueName && !Options.AllValues;
    const std::string Question = WholeKey ? "Permanently delete the registry key " + Full
        : Options.AllValues              ? "Delete all values under the registry key " + Full
                                         : "Delete the registry value " + (Names[0].empty() ? std::string("(Default)") : Names[0]);
    if (!Options.Force && !Confirm(Question)) {
        FOut << "The operation was cancelled.\n";
        return 1;
    }
    const bool Deleted = FHive.Batch([&] {
        if (WholeKey)
            return FHive.DeleteKey(Options.Key) == TRegStatus::rsOk;
        for (const auto& Name : Names)
            if (FHive.DeleteValue(Options.Key, Name) == TRegStatus::rsFailed)
                return false;
        return true;
    });
    if (!Deleted)
        return Fail("the deletion could not be saved: " + FHive.LastError());
    return Done();
}

int TRegTool::Export(const TOptions& Options)
{
    if (Options.ValueName || Options.AllValues || Options.Type || Options.Data || Options.Recurse)
        return Fail("Invalid syntax: export takes a key, a file name and /y.");
    const std::string& File = Options.Positional[1];
    std::string Bytes;
    std::string Error;
    // The content is built in memory before the file system is touched, so a key that cannot be
    // exported leaves no file behind.
    if (!TRegFile::Export(FHive, Options.Key, Bytes, Error))
        return Fail(Error + ".");
    // The kind decides, not the error code: a file name that does not exist yet is the usual case.
    std::error_code Exists;
    const auto Kind = std::filesystem::status(File, Exists);
    // Only ever a file is replaced, never a folder or a device that has the name.
    if (std::filesystem::exists(Kind) && !std::filesystem::is_regular_file(Kind))
        return Fail(File + " is not a regular file; only a file is replaced.");
    if (std::filesystem::exists(Kind) && !Options.Force && !Confirm("File " + File + " already exists. Overwrite")) {
        FOut << "The operation was cancelled.\n";
        return 1;
    }
    // Written beside it first, so a failed write leaves an old file as it was.
    const std::string Temporary = File + ".part";
    {
        std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
        Out << Bytes;
        // Closed before the test, because buffered bytes may only be written now, and a full disk
        // would show up only here.
        Out.close();
        if (!Out) {
            std::filesystem::remove(Temporary, Exists);
            return Fail("cannot write " + File + ".");
        }
    }
    std::filesystem::rename(Temporary, File, Exists);
    if (Exists) {
        // Where renaming does not replace a file (Windows' C library), the old one goes first.
        std::filesystem::remove(File, Exists);
        std::filesystem::rename(Temporary, File, Exists);
    }
    if (Exists) {
        std::filesystem::remove(Temporary, Exists);
        return Fail("cannot write " + File + ": " + Exists.message() + ".");
    }
    return Done();
}

// Works in three stages: read, parse, apply. The first two do not touch the hive, so their
// messages can say that nothing was changed. Apply makes a single change only where the hive
// allows it, so its message does not promise that.
int TRegTool::Import(const TOptions& Options)
{
    const std::string& File = Options.Positional[0];
    std::string Bytes;
    std::string Error;
    if (!ReadImportFile(File, Bytes, Error))
        return Fail(Error + " Nothing was changed.");
    std::vector<TRegEdit> Edits;
    if (!TRegFile::Parse(Bytes, Edits, Error))
        return Fail(File + ": " + Error + ". Nothing was changed.");
    if (!TRegFile::Apply(FHive, Edits, Error))
        return Fail(File + ": " + Error + ".");
    return Done();
}
