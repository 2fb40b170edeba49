/*
 * Turns registry file text into a list of edits and back, and carries the edits out on a hive.
 * Reading goes in two stages: Parse decodes the bytes, splits them into lines and makes an edit of
 * each key or value line without touching the hive, then Apply runs the edits in file order inside
 * one batch. Export walks a key and its subkeys, builds the whole text in UTF-8 and converts it to
 * UTF-16 at the end. Text data is UTF-8 in a TRegValue but UTF-16 in hex(...) data, so both
 * directions convert it. Failures come back as false with a message in Error.
 */
#include "RegFile.h"

#include "Utf8.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Ignores case for the letters A to Z only, independent of the locale; bytes from 0x80 up must
// match exactly. It serves the fixed words of the format: root names, dword: and hex.
bool SameAscii(const std::string& A, const std::string& B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t At = 0; At < A.size(); ++At) {
        const auto Lower = [](unsigned char C) { return C >= 'A' && C <= 'Z' ? C + 32 : C; };
        if (Lower(static_cast<unsigned char>(A[At])) != Lower(static_cast<unsigned char>(B[At])))
            return false;
    }
    return true;
}

// Strips spaces and tabs, nothing else: a carriage return stays, which is why SplitLines takes it
// off first. Text of blanks alone gives an empty string, so callers must test for empty before
// they look at a first character.
std::string Trim(const std::string& Text)
{
    const auto First = Text.find_first_not_of(" \t");
    if (First == std::string::npos)
        return {};
    return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// The types whose data is converted between UTF-8 and UTF-16. FileBytes and ParseData must both
// decide by this one test, or a value would be written in one encoding and read back in the other.
bool IsText(TRegDataType Type)
{
    return Type == TRegDataType::rdString || Type == TRegDataType::rdExpandString
        || Type == TRegDataType::rdMultiString;
}

// Doubles backslashes and puts one before each quote, which ReadQuoted undoes: C:\a becomes C:\\a.
std::string Escape(const std::string& Text)
{
    std::string Escaped;
    for (const char C : Text) {
        if (C == '\\' || C == '"')
            Escaped += '\\';
        Escaped += C;
    }
    return Escaped;
}

// A value name as a file line holds it. The format has no way to write a line break in a
// name (regedit writes it raw, and no importer reads that back), so ours are \r and \n.
std::string EscapeName(const std::string& Name)
{
    // Escape has to run first. A name with a real line feed then gets \n, while one with a
    // backslash followed by the letter n gets \\n, so ReadQuoted can tell them apart. In the other
    // order the backslash of the new \n would be doubled too.
    std::string Escaped;
    for (const char C : Escape(Name)) {
        if (C == '\r')
            Escaped += "\\r";
        else if (C == '\n')
            Escaped += "\\n";
        else
            Escaped += C;
    }
    return Escaped;
}

// Text that reads back the same from the quoted form: one NUL, at the end, and no line breaks.
bool IsPlainText(const TRegValue& Value)
{
    // Data without its closing NUL, empty data included, is not plain: ParseData adds a NUL to
    // every quoted text, so the quoted form would bring back one byte more than was stored. Such a
    // value goes out as hex(...) instead, which keeps its exact length.
    if (Value.Type != TRegDataType::rdString || Value.Data.empty() || Value.Data.back() != 0)
        return false;
    for (std::size_t At = 0; At + 1 < Value.Data.size(); ++At)
        if (Value.Data[At] == 0 || Value.Data[At] == '\r' || Value.Data[At] == '\n')
            return false;
    return true;
}

// The bytes as hex data lists them: text becomes UTF-16 with the low byte first, other types stay
// as stored. The text "A" with its NUL, 41 00, becomes 41 00 00 00.
std::vector<std::uint8_t> FileBytes(const TRegValue& Value)
{
    if (!IsText(Value.Type))
        return Value.Data;
    const std::u16string Wide = TRegFile::Utf8ToUtf16(std::string(Value.Data.begin(), Value.Data.end()));
    std::vector<std::uint8_t> Bytes;
    for (const char16_t Unit : Wide) {
        Bytes.push_back(static_cast<std::uint8_t>(Unit & 0xff));
        Bytes.push_back(static_cast<std::uint8_t>(Unit >> 8));
    }
    return Bytes;
}

// "hex:" or "hex(N):" and the bytes, wrapped as regedit wraps them.
std::string HexData(const std::string& Prefix, const std::vector<std::uint8_t>& Bytes)
{
    std::string Text = Prefix;
    // The prefix holds the value's name as well, so a long name leaves less room for bytes on the
    // first line.
    std::size_t LineLength = Text.size();
    for (std::size_t At = 0; At < Bytes.size(); ++At) {
        char Pair[4];
        std::snprintf(Pair, sizeof Pair, "%02x", Bytes[At]);
        Text += Pair;
        LineLength += 2;
        if (At + 1 == Bytes.size())
            break;
        Text += ',';
        ++LineLength;
        // The test comes after the comma, so a line breaks only between bytes and the last byte is
        // never followed by a comma or a backslash. A continuation line starts at 2 for its indent
        // and grows by 3 a byte: after 25 bytes it stands at 77 and breaks.
        if (LineLength > 76) {
            Text += "\\\r\n  ";
            LineLength = 2;
        }
    }
    return Text;
}

// Picks the most readable form that still reads back the same, and falls through to hex for
// everything else. An empty name is the key's default value, written as @ without quotes.
std::string ValueLine(const std::string& Name, const TRegValue& Value)
{
    std::string Line = "@=";
    if (!Name.empty())
        Line.assign(1, '"').append(EscapeName(Name)).append("\"=");
    if (IsPlainText(Value))
        return Line + "\"" + Escape(std::string(Value.Data.begin(), Value.Data.end() - 1)) + "\"";
    // Only an integer of exactly four bytes fits dword:. One of another size goes on to the hex
    // form below, which keeps its type and its bytes. The bytes are stored lowest first and
    // printed highest first: 1f 00 00 00 gives dword:0000001f.
    if (Value.Type == TRegDataType::rdInteger && Value.Data.size() == 4) {
        char Number[16];
        std::snprintf(Number, sizeof Number, "dword:%02x%02x%02x%02x", Value.Data[3], Value.Data[2], Value.Data[1],
            Value.Data[0]);
        return Line + Number;
    }
    if (Value.Type == TRegDataType::rdBinary)
        return HexData(Line + "hex:", Value.Data);
    // The type is written as its number in hexadecimal, which ParseData casts straight back, so
    // types without a form of their own also survive the round trip.
    char Prefix[24];
    std::snprintf(Prefix, sizeof Prefix, "hex(%x):", static_cast<unsigned>(Value.Type));
    return HexData(Line + Prefix, FileBytes(Value));
}

// Appends the key, its values and then, by recursion, its subkeys, so a parent stands before its
// children. On failure Text is left with what was written so far; Export then returns before it
// touches its own output.
bool ExportKey(TRegistryHive& Hive, const std::string& Key, std::string& Text, std::string& Error)
{
    std::vector<std::string> Names;
    if (Hive.ValueNames(Key, Names) != TRegStatus::rsOk) {
        Error = "cannot list the values of " + TRegFile::ToFullName(Key) + ": " + Hive.LastError();
        return false;
    }
    if (Key.find_first_of("\r\n") != std::string::npos) {
        Error = "the key " + TRegFile::ToFullName(Key) + " has a line break in its name, which a registry file cannot hold";
        return false;
    }
    Text += "[" + TRegFile::ToFullName(Key) + "]\r\n";
    for (const auto& Name : Names) {
        TRegValue Value;
        if (Hive.ReadValue(Key, Name, Value) != TRegStatus::rsOk) {
            Error = "cannot read the value \"" + Name + "\" of " + TRegFile::ToFullName(Key) + ": " + Hive.LastError();
            return false;
        }
        Text += ValueLine(Name, Value) + "\r\n";
    }
    Text += "\r\n";
    // Names is used again for the subkeys, which is possible because the value names are finished
    // with by now; each level of the recursion has its own list.
    if (Hive.SubKeyNames(Key, Names) != TRegStatus::rsOk) {
        Error = "cannot list the subkeys of " + TRegFile::ToFullName(Key) + ": " + Hive.LastError();
        return false;
    }
    for (const auto& Name : Names)
        if (!ExportKey(Hive, TRegistryHive::JoinPath(Key, Name), Text, Error))
            return false;
    return true;
}

// The file's text as UTF-8, whatever encoding its byte-order mark gives.
bool DecodeFile(const std::string& Bytes, std::string& Text, std::string& Error)
{
    // Looking backwards from position 0 can match only at the start, so this tests a prefix
    // without searching the whole file.
    const auto Starts = [&](const char* Mark) { return Bytes.rfind(Mark, 0) == 0; };
    const bool Little = Starts("\xff\xfe");
    if (!Little && !Starts("\xfe\xff")) {
        Text = Starts("\xef\xbb\xbf") ? Bytes.substr(3) : Bytes;
        // Bytes that are not UTF-8 would be stored as they are and come back changed.
        if (const auto Bad = TRegFile::InvalidUtf8At(Text); Bad != std::string::npos) {
            Error = "line " + std::to_string(1 + std::count(Text.begin(), Text.begin() + Bad, '\n'))
                + ": the file is not valid UTF-8 (nor UTF-16 with a byte-order mark)";
            return false;
        }
        return true;
    }
    // The loop below reads two bytes at a time, so an odd size would make it read past the end.
    if (Bytes.size() % 2 != 0) {
        Error = "the file is UTF-16 but has an odd number of bytes";
        return false;
    }
    std::u16string Wide;
    // Starts at 2 to leave out the byte-order mark, which would otherwise become part of the first
    // line and keep it from matching the header.
    for (std::size_t At = 2; At < Bytes.size(); At += 2) {
        const auto Low = static_cast<unsigned char>(Bytes[Little ? At : At + 1]);
        const auto High = static_cast<unsigned char>(Bytes[Little ? At + 1 : At]);
        Wide += static_cast<char16_t>(Low | (High << 8));
    }
    // Checked before the conversion because Utf16ToUtf8 replaces a lone surrogate with U+FFFD, and
    // the file would be taken in changed without a word.
    if (const auto Bad = TRegFile::LoneSurrogateAt(Wide); Bad != std::u16string::npos) {
        Error = "line " + std::to_string(1 + std::count(Wide.begin(), Wide.begin() + Bad, u'\n'))
            + ": the file is not valid UTF-16 (a surrogate without its pair)";
        return false;
    }
    Text = TRegFile::Utf16ToUtf8(Wide);
    return true;
}

// Accepts lines ending in \r\n or \n. The result has at least one line even for empty text, which
// Parse relies on when it looks at the first; text that ends with a line feed gives an empty last
// line.
std::vector<std::string> SplitLines(const std::string& Text)
{
    std::vector<std::string> Lines;
    std::string::size_type Start = 0;
    while (Start <= Text.size()) {
        auto End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        Lines.push_back(Line);
        Start = End + 1;
    }
    return Lines;
}

// Reads a quoted text from At (just past its opening quote) to its closing quote. A name
// may also hold \r and \n, as names are written.
bool ReadQuoted(const std::string& Line, std::size_t& At, std::string& Text, std::string& Error, bool IsName = false)
{
    // On success At stands just past the closing quote, where the caller goes on reading. On
    // failure Text holds only the part read so far.
    Text.clear();
    while (At < Line.size()) {
        const char C = Line[At++];
        if (C == '"')
            return true;
        if (C != '\\') {
            Text += C;
            continue;
        }
        // A backslash at the very end of the line yields a NUL here, which matches no escape, so
        // it is reported as a bad backslash and nothing is read past the end.
        const char Escaped = At < Line.size() ? Line[At] : '\0';
        if (IsName && (Escaped == 'r' || Escaped == 'n')) {
            Text += Escaped == 'r' ? '\r' : '\n';
            ++At;
            continue;
        }
        if (Escaped != '\\' && Escaped != '"') {
            Error = "a backslash in quotes must be doubled (\\\\) or escape a quote (\\\")";
            return false;
        }
        Text += Line[At++];
    }
    Error = "a quoted text has no closing quote";
    return false;
}

bool ParseHexBytes(const std::string& List, std::vector<std::uint8_t>& Bytes, std::string& Error)
{
    Bytes.clear();
    std::string::size_type Start = 0;
    while (Start <= List.size()) {
        auto End = List.find(',', Start);
        if (End == std::string::npos)
            End = List.size();
        const std::string Item = Trim(List.substr(Start, End - Start));
        Start = End + 1;
        // Lets the list be empty ("hex:" alone is a value without data) and lets it end with one
        // comma. Elsewhere an empty item is an error: "01," gives one byte, "01,,02" is refused.
        // Bytes.empty() is asked first, so back() is not called on an empty list.
        if (Item.empty() && End == List.size() && (Bytes.empty() || List.back() == ','))
            break;
        if (Item.empty() || Item.size() > 2 || Item.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            Error = "\"" + Item + "\" is not a byte in hexadecimal";
            return false;
        }
        Bytes.push_back(static_cast<std::uint8_t>(std::stoul(Item, nullptr, 16)));
    }
    return true;
}

// Expects Data trimmed and tells the forms apart by how they begin. Edit.Key and Edit.Name are
// left to the callers.
bool ParseData(const std::string& Data, TRegEdit& Edit, std::string& Error)
{
    Edit.Kind = TRegEdit::TKind::ekSetValue;
    if (Data == "-") {
        Edit.Kind = TRegEdit::TKind::ekDeleteValue;
        return true;
    }
    if (!Data.empty() && Data[0] == '"') {
        std::size_t At = 1;
        std::string Text;
        if (!ReadQuoted(Data, At, Text, Error))
            return false;
        if (!Trim(Data.substr(At)).empty()) {
            Error = "unexpected text after the closing quote";
            return false;
        }
        Edit.Value.Type = TRegDataType::rdString;
        Edit.Value.Data.assign(Text.begin(), Text.end());
        // The quoted form does not show the closing NUL that stored text has, so it is put back
        // here; ValueLine leaves it out when writing. Text in hex(...) gets none, since its bytes
        // are given in full.
        Edit.Value.Data.push_back(0);
        return true;
    }
    if (SameAscii(Data.substr(0, 6), "dword:")) {
        const std::string Digits = Trim(Data.substr(6));
        // The digits are checked first because stoul throws on text that is no number and would
        // accept a sign or a 0x prefix. Eight digits at most also keep the number within 32 bits.
        if (Digits.empty() || Digits.size() > 8 || Digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            Error = "a dword needs one to eight hexadecimal digits";
            return false;
        }
        const auto Number = static_cast<std::uint32_t>(std::stoul(Digits, nullptr, 16));
        Edit.Value.Type = TRegDataType::rdInteger;
        Edit.Value.Data = {static_cast<std::uint8_t>(Number), static_cast<std::uint8_t>(Number >> 8),
            static_cast<std::uint8_t>(Number >> 16), static_cast<std::uint8_t>(Number >> 24)};
        return true;
    }
    std::size_t Colon = std::string::npos;
    if (SameAscii(Data.substr(0, 4), "hex:")) {
        Edit.Value.Type = TRegDataType::rdBinary;
        Colon = 3;
    } else if (SameAscii(Data.substr(0, 4), "hex(")) {
        // In "hex(2):00,00" Close is 5, the type is the one character from position 4, and Colon
        // becomes 6, so the bytes start at 7. Without "):" the type stays empty and is refused, so
        // Close is not used as a position.
        const auto Close = Data.find("):");
        const std::string Type = Close == std::string::npos ? std::string() : Data.substr(4, Close - 4);
        if (Type.empty() || Type.size() > 8 || Type.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            Error = "hex(...) needs a value type in hexadecimal";
            return false;
        }
        Edit.Value.Type = static_cast<TRegDataType>(std::stoul(Type, nullptr, 16));
        Colon = Close + 1;
    } else {
        Error = "the data must be \"text\", dword:, hex:, hex(type): or -";
        return false;
    }
    std::vector<std::uint8_t> Bytes;
    if (!ParseHexBytes(Data.substr(Colon + 1), Bytes, Error))
        return false;
    if (!IsText(Edit.Value.Type)) {
        Edit.Value.Data = Bytes;
        return true;
    }
    // Each UTF-16 unit takes two bytes, and the loop below reads them in pairs.
    if (Bytes.size() % 2 != 0) {
        Error = "text in hex(...) is UTF-16 and needs an even number of bytes";
        return false;
    }
    std::u16string Wide;
    for (std::size_t At = 0; At < Bytes.size(); At += 2)
        Wide += static_cast<char16_t>(Bytes[At] | (Bytes[At + 1] << 8));
    if (TRegFile::LoneSurrogateAt(Wide) != std::u16string::npos) {
        Error = "text in hex(...) is not valid UTF-16 (a surrogate without its pair)";
        return false;
    }
    const std::string Text = TRegFile::Utf16ToUtf8(Wide);
    Edit.Value.Data.assign(Text.begin(), Text.end());
    return true;
}

// Line is trimmed and begins with [, as Parse has tested. A lone [ fails the test for the closing
// bracket, so the length taken below cannot go under zero.
bool ParseKeyLine(const std::string& Line, TRegEdit& Edit, std::string& Error)
{
    if (Line.back() != ']') {
        Error = "a key line must end with ]";
        return false;
    }
    std::string Name = Line.substr(1, Line.size() - 2);
    Edit.Kind = TRegEdit::TKind::ekCreateKey;
    // A minus right after the bracket deletes the key: [-HKCU\A] removes A. It must come off
    // before ToHivePath, which would not recognise the root with it.
    if (!Name.empty() && Name[0] == '-') {
        Edit.Kind = TRegEdit::TKind::ekDeleteKey;
        Name.erase(0, 1);
    }
    if (!TRegFile::ToHivePath(Name, Edit.Key)) {
        Error = "the key \"" + Name + "\" is not under HKEY_CURRENT_USER, the only root kept here";
        return false;
    }
    // An empty path is the root itself. Creating it is let through, so values can be set directly
    // under the root, but deleting it is refused.
    if (Edit.Kind == TRegEdit::TKind::ekDeleteKey && Edit.Key.empty()) {
        Error = "HKEY_CURRENT_USER itself cannot be deleted";
        return false;
    }
    if (TRegistryHive::SplitPath(Edit.Key).size() > TRegistryHive::MaxKeyDepth) {
        Error = "the key is more than " + std::to_string(TRegistryHive::MaxKeyDepth) + " levels deep, deeper than the registry allows";
        return false;
    }
    return TRegFile::CheckKeyName(Edit.Key, Error);
}

// Line must not be empty and Error must come in empty: an empty Error after a failure means that
// ReadQuoted was never called, and only then is the general message used. Parse hands in a new
// string for each line.
bool ParseValueLine(const std::string& Line, TRegEdit& Edit, std::string& Error)
{
    // Position 1 is just past either the @ or the opening quote. ReadQuoted moves it on past the
    // closing quote.
    std::size_t At = 1;
    if (Line[0] == '@')
        Edit.Name.clear();
    else if (Line[0] != '"' || !ReadQuoted(Line, At, Edit.Name, Error, true)) {
        if (Error.empty())
            Error = "expected a key in [brackets], a value name in quotes or @";
        return false;
    }
    if (!TRegFile::CheckName(Edit.Name, "value", Error))
        return false;
    const std::string Rest = Trim(Line.substr(At));
    if (Rest.empty() || Rest[0] != '=') {
        Error = "expected = after the value name";
        return false;
    }
    return ParseData(Trim(Rest.substr(1)), Edit, Error);
}

} // namespace

bool TRegFile::CheckName(const std::string& Name, const char* What, std::string& Error)
{
    if (Name.find('\0') == std::string::npos)
        return true;
    // The registry ends a name at a NUL: two names that differ after one would be merged.
    Error = std::string("a ") + What + " name cannot hold a NUL character";
    return false;
}

// Stricter than the rule for value names, whose line breaks have an escaped form. Since SplitLines
// cuts at line feeds, a break that gets here from a parsed file is a carriage return in the middle
// of a line.
bool TRegFile::CheckKeyName(const std::string& Name, std::string& Error)
{
    if (!CheckName(Name, "key", Error))
        return false;
    if (Name.find_first_of("\r\n") == std::string::npos)
        return true;
    Error = "a key name cannot hold a line break, which no registry file can write back";
    return false;
}

// Takes the long root name or HKCU, in any case. The root alone gives an empty path, as the hive
// names it. On failure Path is left as it was.
bool TRegFile::ToHivePath(const std::string& FullName, std::string& Path)
{
    const auto Slash = FullName.find('\\');
    const std::string Root = FullName.substr(0, Slash);
    if (!SameAscii(Root, RootName) && !SameAscii(Root, "HKCU"))
        return false;
    Path = Slash == std::string::npos ? std::string() : TRegistryHive::JoinPath({}, FullName.substr(Slash + 1));
    return true;
}

// The reverse of ToHivePath, but it always writes the long root name, even for a key that was read
// under HKCU.
std::string TRegFile::ToFullName(const std::string& Path)
{
    return Path.empty() ? RootName : std::string(RootName) + "\\" + Path;
}

bool TRegFile::Parse(const std::string& Bytes, std::vector<TRegEdit>& Edits, std::string& Error)
{
    // After a failure Edits still holds the edits of the lines before the bad one, so a caller
    // must look at the result before applying them.
    Edits.clear();
    std::string Text;
    if (!DecodeFile(Bytes, Text, Error))
        return false;
    const std::vector<std::string> Lines = SplitLines(Text);
    const std::string First = Trim(Lines[0]);
    if (First != Header) {
        Error = First == "REGEDIT4" ? "line 1: REGEDIT4 files are not read; export as \"" + std::string(Header) + "\""
                                    : "line 1: the file does not begin with \"" + std::string(Header) + "\"";
        return false;
    }
    // The key the value lines below belong to; none before the first key or after a deletion.
    // (A plain string and flag: GCC 12 misreads an optional<string> here as maybe uninitialised.)
    std::string CurrentKey;
    bool InKey = false;
    for (std::size_t At = 1; At < Lines.size(); ++At) {
        // Taken before At moves over continuation lines, so an error in a wrapped value names the
        // line on which the value begins.
        const std::size_t LineNumber = At + 1;
        std::string Line = Trim(Lines[At]);
        if (Line.empty() || Line[0] == ';')
            continue;
        // Hexadecimal data goes on over the lines that end with a backslash, joined in place:
        // a large value as regedit wraps it has tens of thousands of them.
        const bool Hex = Line.find("=hex") != std::string::npos;
        // Line cannot run empty here, since it still contains =hex, so back() has a character to
        // look at. A backslash on the last line of the file has nothing to join and stays, and the
        // value is then refused as bad hexadecimal.
        while (Hex && Line.back() == '\\' && At + 1 < Lines.size()) {
            Line.pop_back();
            Line += Trim(Lines[++At]);
        }
        TRegEdit Edit;
        std::string Problem;
        if (Line[0] == '[') {
            if (!ParseKeyLine(Line, Edit, Problem)) {
                Error = "line " + std::to_string(LineNumber) + ": " + Problem;
                return false;
            }
            // After a deleted key no key is current, so value lines that follow it are refused
            // until the next key line.
            InKey = Edit.Kind == TRegEdit::TKind::ekCreateKey;
            CurrentKey = InKey ? Edit.Key : std::string();
        } else {
            if (!ParseValueLine(Line, Edit, Problem)) {
                Error = "line " + std::to_string(LineNumber) + ": " + Problem;
                return false;
            }
            if (!InKey) {
                Error = "line " + std::to_string(LineNumber) + ": a value outside of any key";
                return false;
            }
            Edit.Key = CurrentKey;
        }
        Edits.push_back(std::move(Edit));
    }
    return true;
}

// Error must be empty on entry, since it later tells which side failed. Order matters: a file may
// delete a key and then create it again, and of two lines that set the same value the later one is
// written last.
bool TRegFile::Apply(TRegistryHive& Hive, const std::vector<TRegEdit>& Edits, std::string& Error)
{
    const bool Done = Hive.Batch([&] {
        for (const auto& Edit : Edits) {
            const std::string Key = ToFullName(Edit.Key);
            switch (Edit.Kind) {
            case TRegEdit::TKind::ekCreateKey:
                if (!Hive.CreateKey(Edit.Key)) {
                    Error = "cannot create the key " + Key + ": " + Hive.LastError();
                    return false;
                }
                break;
            case TRegEdit::TKind::ekDeleteKey:
                // Deletions fail only on rsFailed; any other status counts as done. Writing a
                // value is stricter and needs rsOk.
                if (Hive.DeleteKey(Edit.Key) == TRegStatus::rsFailed) {
                    Error = "cannot delete the key " + Key + ": " + Hive.LastError();
                    return false;
                }
                break;
            case TRegEdit::TKind::ekSetValue:
                if (Hive.WriteValue(Edit.Key, Edit.Name, Edit.Value) != TRegStatus::rsOk) {
                    Error = "cannot set the value \"" + Edit.Name + "\" of " + Key + ": " + Hive.LastError();
                    return false;
                }
                break;
            case TRegEdit::TKind::ekDeleteValue:
                if (Hive.DeleteValue(Edit.Key, Edit.Name) == TRegStatus::rsFailed) {
                    Error = "cannot delete the value \"" + Edit.Name + "\" of " + Key + ": " + Hive.LastError();
                    return false;
                }
                break;
            }
        }
        return true;
    });
    // An empty Error means that no single edit failed, so it was the batch itself that did not
    // succeed.
    if (!Done && Error.empty())
        Error = "the changes could not be saved: " + Hive.LastError();
    return Done;
}

bool TRegFile::Export(TRegistryHive& Hive, const std::string& Key, std::string& Bytes, std::string& Error)
{
    if (!Hive.CanOpen(Key, TRegAccess::raRead)) {
        Error = "the key " + ToFullName(Key) + " does not exist";
        return false;
    }
    std::string Text = std::string(Header) + "\r\n\r\n";
    if (!ExportKey(Hive, Key, Text, Error))
        return false;
    // The mark FF FE announces UTF-16 with the low byte first, the order the loop below writes and
    // DecodeFile recognises. Bytes is first changed here, so a failed export leaves the caller's
    // content alone.
    Bytes = "\xff\xfe";
    for (const char16_t Unit : Utf8ToUtf16(Text)) {
        Bytes += static_cast<char>(Unit & 0xff);
        Bytes += static_cast<char>(Unit >> 8);
    }
    return true;
}

// Returns the offset of the first bad sequence, or npos. Next moves At, so Start keeps where the
// sequence began.
std::size_t TRegFile::InvalidUtf8At(const std::string& Text)
{
    for (std::size_t At = 0; At < Text.size();) {
        const std::size_t Start = At;
        char32_t Code = 0;
        if (!TUtf8::Next(Text, At, Code))
            return Start;
        // Well formed, but also the shortest form of a character that is no surrogate.
        const std::size_t Length = At - Start;
        // The smallest character that needs this many bytes. C0 80 would spell 0 in two bytes; 0
        // is below 0x80, so it is refused, as it would come back as a single byte.
        const char32_t Least = Length == 2 ? 0x80 : Length == 3 ? 0x800 : Length == 4 ? 0x10000 : 0;
        if (Code < Least || Code > 0x10ffff || (Code >= 0xd800 && Code <= 0xdfff))
            return Start;
    }
    return std::string::npos;
}

std::size_t TRegFile::LoneSurrogateAt(const std::u16string& Text)
{
    for (std::size_t At = 0; At < Text.size(); ++At) {
        const char16_t Unit = Text[At];
        // A high surrogate followed by a low one is a pair, and the extra step skips its second
        // half. Any other surrogate is alone: a low one first, or a high one at the end or before
        // something else.
        if (Unit >= 0xd800 && Unit <= 0xdbff && At + 1 < Text.size() && Text[At + 1] >= 0xdc00 && Text[At + 1] <= 0xdfff)
            ++At;
        else if (Unit >= 0xd800 && Unit <= 0xdfff)
            return At;
    }
    return std::u16string::npos;
}

std::string TRegFile::Utf16ToUtf8(const std::u16string& Text)
{
    std::string Out;
    for (std::size_t At = 0; At < Text.size(); ++At) {
        char32_t Code = Text[At];
        // Joins a pair into one character and steps over its second half. D83D DE00 gives 0x10000
        // + (0x3d << 10) + 0x200 = 0x1f600, written below as F0 9F 98 80.
        if (Code >= 0xd800 && Code <= 0xdbff && At + 1 < Text.size() && Text[At + 1] >= 0xdc00 && Text[At + 1] <= 0xdfff)
            Code = 0x10000 + ((Code - 0xd800) << 10) + (Text[++At] - 0xdc00);
        else if (Code >= 0xd800 && Code <= 0xdfff)
            Code = 0xfffd;
        if (Code < 0x80) {
            Out += static_cast<char>(Code);
        } else if (Code < 0x800) {
            Out += static_cast<char>(0xc0 | (Code >> 6));
            Out += static_cast<char>(0x80 | (Code & 0x3f));
        } else if (Code < 0x10000) {
            Out += static_cast<char>(0xe0 | (Code >> 12));
            Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3f));
            Out += static_cast<char>(0x80 | (Code & 0x3f));
        } else {
            Out += static_cast<char>(0xf0 | (Code >> 18));
            Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3f));
            Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3f));
            Out += static_cast<char>(0x80 | (Code & 0x3f));
        }
    }
    return Out;
}

std::u16string TRegFile::Utf8ToUtf16(const std::string& Text)
{
    std::u16string Out;
    for (std::size_t At = 0; At < Text.size();) {
        char32_t Code = 0;
        // A bad sequence becomes U+FFFD instead of an error, so this conversion cannot fail. The
        // loop ends only because Next moves At forward, which it must do on a bad sequence too.
        if (!TUtf8::Next(Text, At, Code) || Code > 0x10ffff)
            Code = 0xfffd;
        if (Code < 0x10000) {
            Out += static_cast<char16_t>(Code);
        } else {
            // The reverse of the joining in Utf16ToUtf8: 0x1f600 less 0x10000 is 0xf600, whose
            // upper ten bits give D83D and lower ten DE00.
            Code -= 0x10000;
            Out += static_cast<char16_t>(0xd800 + (Code >> 10));
            Out += static_cast<char16_t>(0xdc00 + (Code & 0x3ff));
        }
    }
    return Out;
}
