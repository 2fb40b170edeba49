/*
 * Keeps the current key as a mere path with a flag and an access mode, and gives the hive a full
 * path on each call. Writes encode their value to bytes and pass through WriteCurrent, which
 * demands full access; reads come through ReadCurrent or ReadText, and those of text and integers
 * check the stored type before decoding. Explained asks about the hive's last failure, so it must
 * run before another hive call can replace that.
 */
#include "Registry.h"

#include "RegistryException.h"

TRegValue TRegistry::TextValue(TRegDataType Type, const std::string& Text)
{
    TRegValue Value;
    Value.Type = Type;
    Value.Data.assign(Text.begin(), Text.end());
    // "ab" is stored as three bytes and empty text as a single NUL, which keeps it distinct from a
    // value without data.
    Value.Data.push_back(0);
    return Value;
}

ERegistryException TRegistry::Explained(const ERegistryException& Failure) const
{
    return FHive->HeldElsewhere() ? ERegistryException::HeldElsewhere(Failure, FHive->Location()) : Failure;
}

TRegistry::TRegistry() : TRegistry(std::shared_ptr<TRegistryHive>(TRegistryHive::CurrentUser())) {}

TRegistry::TRegistry(std::shared_ptr<TRegistryHive> Hive) : FHive(std::move(Hive)) {}

TRegistry::~TRegistry()
{
    CloseKey();
}

std::string TRegistry::Resolve(const std::string& Key) const
{
    // With A\B open, "C" gives A\B\C, "\C" gives C, and an empty Key gives A\B itself.
    const bool Absolute = !Key.empty() && Key.front() == '\\';
    if (Absolute || !FKeyOpen)
        return TRegistryHive::JoinPath({}, Key);
    return TRegistryHive::JoinPath(FCurrentPath, Key);
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate)
{
    const std::string Path = Resolve(Key);
    // The members change only after the hive agrees, so a failed open leaves the former current
    // key in place.
    if (CanCreate ? !FHive->CreateKey(Path) : !FHive->CanOpen(Path, TRegAccess::raFull))
        return false;
    FCurrentPath = Path;
    FKeyOpen = true;
    FCurrentAccess = TRegAccess::raFull;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key)
{
    const std::string Path = Resolve(Key);
    if (!FHive->CanOpen(Path, TRegAccess::raRead))
        return false;
    FCurrentPath = Path;
    FKeyOpen = true;
    FCurrentAccess = TRegAccess::raRead;
    return true;
}

// Nothing is released in the hive, as the key was only a path. FCurrentAccess keeps its old value;
// its users test FKeyOpen first.
void TRegistry::CloseKey()
{
    FCurrentPath.clear();
    FKeyOpen = false;
}

bool TRegistry::KeyExists(const std::string& Key)
{
    const std::string Path = Resolve(Key);
    return FHive->CanOpen(Path, TRegAccess::raFull) || FHive->CanOpen(Path, TRegAccess::raRead);
}

// Leaves the current key as it was. Failure leaves by exception, so a return means the key exists.
bool TRegistry::CreateKey(const std::string& Key)
{
    if (!FHive->CreateKey(Resolve(Key)))
        throw Explained(ERegistryException::CreateFailed(Key));
    return true;
}

bool TRegistry::DeleteKey(const std::string& Key)
{
    // A missing key and a failed deletion both give false. An empty Key means the current key
    // itself, with everything below it.
    return FHive->DeleteKey(Resolve(Key)) == TRegStatus::rsOk;
}

std::vector<std::string> TRegistry::GetKeyNames()
{
    std::vector<std::string> Names;
    if (FKeyOpen)
        FHive->SubKeyNames(FCurrentPath, Names);
    return Names;
}

std::vector<std::string> TRegistry::GetValueNames()
{
    std::vector<std::string> Names;
    if (FKeyOpen)
        FHive->ValueNames(FCurrentPath, Names);
    return Names;
}

// Three outcomes: true with Value filled, false when the value is missing or no key is open, and
// an exception when the hive could not read it.
bool TRegistry::ReadCurrent(const std::string& Name, TRegValue& Value)
{
    if (!FKeyOpen)
        return false;
    const TRegStatus Status = FHive->ReadValue(FCurrentPath, Name, Value);
    if (Status == TRegStatus::rsFailed)
        throw Explained(ERegistryException::GetDataFailed(Name));
    return Status == TRegStatus::rsOk;
}

bool TRegistry::ValueExists(const std::string& Name)
{
    TRegValue Value;
    // Goes to the hive directly because ReadCurrent would raise on a failed read; here that counts
    // as false.
    return FKeyOpen && FHive->ReadValue(FCurrentPath, Name, Value) == TRegStatus::rsOk;
}

bool TRegistry::DeleteValue(const std::string& Name)
{
    return FKeyOpen && FCurrentAccess == TRegAccess::raFull
        && FHive->DeleteValue(FCurrentPath, Name) == TRegStatus::rsOk;
}

TRegDataType TRegistry::GetDataType(const std::string& Name)
{
    TRegValue Value;
    return ReadCurrent(Name, Value) ? Value.Type : TRegDataType::rdNone;
}

int TRegistry::GetDataSize(const std::string& Name)
{
    TRegValue Value;
    // Text counts its NUL, so "ab" gives 3; a present value without data gives 0, not -1.
    return ReadCurrent(Name, Value) ? static_cast<int>(Value.Data.size()) : -1;
}

// Text is left untouched when the value is missing, so callers must start it with what they want
// then.
bool TRegistry::ReadText(const std::string& Path, const std::string& Name, std::string& Text)
{
    TRegValue Value;
    const TRegStatus Status = FHive->ReadValue(Path, Name, Value);
    if (Status == TRegStatus::rsNotFound)
        return false;
    if (Status == TRegStatus::rsFailed)
        throw Explained(ERegistryException::GetDataFailed(Name));
    Text.clear();
    // Comes before the type check: a value without data reads as empty text whatever its type.
    if (Value.Data.empty())
        return true;
    if (Value.Type != TRegDataType::rdString && Value.Type != TRegDataType::rdExpandString)
        throw ERegistryException::InvalidType(Name);
    const std::string Data(Value.Data.begin(), Value.Data.end());
    // Without a NUL, find gives npos and substr takes all the data.
    Text = Data.substr(0, Data.find('\0'));
    return true;
}

std::string TRegistry::ReadString(const std::string& Name)
{
    std::string Text;
    if (FKeyOpen)
        ReadText(FCurrentPath, Name, Text);
    return Text;
}

// Raises for a missing value or when no key is open, where ReadString would return empty text.
int TRegistry::ReadInteger(const std::string& Name)
{
    TRegValue Value;
    // A value larger than an integer does not fit the read, as with the system's call.
    if (!ReadCurrent(Name, Value) || Value.Data.size() > 4)
        throw Explained(ERegistryException::GetDataFailed(Name));
    if (Value.Type != TRegDataType::rdInteger)
        throw ERegistryException::InvalidType(Name);
    // Lowest byte first: 2C 01 00 00 gives 0x012C, 300. Fewer than four bytes leave the upper bits
    // zero.
    std::uint32_t Number = 0;
    for (std::size_t Index = 0; Index < Value.Data.size(); ++Index)
        Number |= static_cast<std::uint32_t>(Value.Data[Index]) << (8 * Index);
    return static_cast<int>(Number);
}

std::vector<std::uint8_t> TRegistry::ReadBinaryData(const std::string& Name)
{
    TRegValue Value;
    if (!ReadCurrent(Name, Value))
        throw Explained(ERegistryException::GetDataFailed(Name));
    // The bytes go out as stored, whatever the value's type.
    return Value.Data;
}

void TRegistry::WriteValue(const std::string& Path, const std::string& Name, const TRegValue& Value)
{
    if (FHive->WriteValue(Path, Name, Value) != TRegStatus::rsOk)
        throw Explained(ERegistryException::SetDataFailed(Name));
}

void TRegistry::WriteCurrent(const std::string& Name, const TRegValue& Value)
{
    // The hive's calls take a path and no access mode, so a key opened read-only is protected from
    // writes by this test alone.
    if (!FKeyOpen || FCurrentAccess != TRegAccess::raFull)
        throw Explained(ERegistryException::SetDataFailed(Name));
    WriteValue(FCurrentPath, Name, Value);
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value)
{
    WriteCurrent(Name, TextValue(TRegDataType::rdString, Value));
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value)
{
    WriteCurrent(Name, TextValue(TRegDataType::rdExpandString, Value));
}

void TRegistry::WriteInteger(const std::string& Name, int Value)
{
    // Shifting the unsigned form keeps the bit pattern: -1 is stored as FF FF FF FF, which
    // ReadInteger turns back into -1.
    const auto Number = static_cast<std::uint32_t>(Value);
    TRegValue Data;
    Data.Type = TRegDataType::rdInteger;
    for (int Index = 0; Index < 4; ++Index)
        Data.Data.push_back(static_cast<std::uint8_t>(Number >> (8 * Index)));
    WriteCurrent(Name, Data);
}

void TRegistry::WriteBinaryData(const std::string& Name, const std::vector<std::uint8_t>& Value)
{
    WriteCurrent(Name, TRegValue {TRegDataType::rdBinary, Value});
}
