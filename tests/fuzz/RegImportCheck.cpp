/*
 * Parses the input into registry edits, applies them to a fresh SQLite-backed hive and judges the
 * result in two ways. First the hive's listing and the edits are each reduced to a model with
 * case-folded names, and the two must agree. Then the hive is exported, parsed and applied to a
 * second hive, whose listing must equal the first exactly, in spelling and order too. An import
 * refused while being applied must leave the hive empty.
 */
#include "FuzzChecks.h"
#include "ScratchFolder.h"

#include "RegFile.h"
#include "SqliteHive.h"

#include <filesystem>
#include <locale.h>
#include <map>
#include <memory>
#include <tuple>
#include <vector>
#include <wctype.h>

namespace {

// Keys as deep as this are refused by the registry; deeper ones only cost time here.
constexpr std::size_t MaxDepth = 512;

// A name as the registry compares it: each character upper-cased (beyond ASCII too); a
// byte that starts no character stands for itself.
std::u32string Folded(const std::string& Name)
{
    // Created once and kept for the life of the process. If the locale is not available,
    // characters are compared as they stand.
    static const locale_t Unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::u32string Out;
    for (std::size_t At = 0; At < Name.size();) {
        const auto Lead = static_cast<unsigned char>(Name[At]);
        // The lead byte gives the length of the UTF-8 sequence; 0 marks a byte that cannot start
        // one, such as 0x80.
        const int Length = Lead < 0x80 ? 1 : Lead >= 0xc0 && Lead < 0xe0 ? 2 : Lead >= 0xe0 && Lead < 0xf0 ? 3
                         : Lead >= 0xf0 && Lead < 0xf8                   ? 4
                                                                         : 0;
        // Keeps the lead byte's payload bits, and the loop adds six more per following byte. For
        // 0xc3 0xa9 the mask is 0x1f, giving 3, then 3 << 6 | 0x29 = 0xe9, which is upper-cased to
        // 0xc9.
        char32_t Code = Length == 1 ? Lead : Lead & (0x7f >> Length);
        bool Valid = Length > 0 && At + Length <= Name.size();
        for (int Next = 1; Valid && Next < Length; ++Next) {
            const auto Byte = static_cast<unsigned char>(Name[At + Next]);
            Valid = (Byte & 0xc0) == 0x80;
            Code = Code << 6 | (Byte & 0x3f);
        }
        if (!Valid) {
            // Lies above the last Unicode character, 0x10ffff, so a stray byte does not match one.
            // Just this byte is consumed; those after it are judged afresh.
            Out += static_cast<char32_t>(0x110000 + Lead);
            ++At;
            continue;
        }
        Out += Unicode ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(Code), Unicode)) : Code;
        At += Length;
    }
    return Out;
}

std::vector<std::u32string> FoldedPath(const std::string& Key)
{
    std::vector<std::u32string> Path;
    for (const auto& Name : TRegistryHive::SplitPath(Key))
        Path.push_back(Folded(Name));
    return Path;
}

using TValueKey = std::tuple<std::uint32_t, std::vector<std::uint8_t>>;
// Every key by its folded path, with its values by folded name.
using TModel = std::map<std::vector<std::u32string>, std::map<std::u32string, TValueKey>>;

// Compares whole names, so a key "ab" is not beneath "a". A path counts as starting with itself.
bool StartsWith(const std::vector<std::u32string>& Path, const std::vector<std::u32string>& Prefix)
{
    return Path.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Path.begin());
}

// What the edits make of an empty hive, by the registry's plain rules.
TModel ModelOf(const std::vector<TRegEdit>& Edits)
{
    // The root key, with its empty path, exists from the start.
    TModel Model{{{}, {}}};
    for (const auto& Edit : Edits) {
        const auto Path = FoldedPath(Edit.Key);
        switch (Edit.Kind) {
        case TRegEdit::TKind::ekCreateKey:
            // Creates missing ancestors as well: a path of three names adds three keys.
            // try_emplace leaves the values of a key already there untouched.
            for (std::size_t Depth = 1; Depth <= Path.size(); ++Depth)
                Model.try_emplace({Path.begin(), Path.begin() + static_cast<std::ptrdiff_t>(Depth)});
            break;
        case TRegEdit::TKind::ekDeleteKey:
            // Removes the key and everything beneath it; an empty path removes nothing, so the
            // root stays.
            std::erase_if(Model, [&](const auto& Key) { return !Path.empty() && StartsWith(Key.first, Path); });
            break;
        case TRegEdit::TKind::ekSetValue:
            Model[Path][Folded(Edit.Name)] = {static_cast<std::uint32_t>(Edit.Value.Type), Edit.Value.Data};
            break;
        case TRegEdit::TKind::ekDeleteValue:
            // Uses find() because operator[] would create the key whose value is to be deleted.
            if (const auto It = Model.find(Path); It != Model.end())
                It->second.erase(Folded(Edit.Name));
            break;
        }
    }
    return Model;
}

// A hive as it lists itself: every key's path and values as stored, in its own order.
struct TListedValue {
    std::string Name;
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
    bool operator==(const TListedValue&) const = default;
};
struct TListedKey {
    std::string Path;
    std::vector<TListedValue> Values;
    bool operator==(const TListedKey&) const = default;
};
// Compares names, data and order exactly, where TModel ignores case and order.
struct TListing {
    std::vector<TListedKey> Keys;
    bool operator==(const TListing&) const = default;
};

// Adds the key first, then its subkeys depth first. Stops at the first failed read and returns
// false, leaving Out partly filled.
bool List(TRegistryHive& Hive, const std::string& Key, TListing& Out)
{
    std::vector<std::string> Names;
    if (Hive.ValueNames(Key, Names) != TRegStatus::rsOk)
        return false;
    TListedKey Entry{Key, {}};
    for (const auto& Name : Names) {
        TRegValue Value;
        if (Hive.ReadValue(Key, Name, Value) != TRegStatus::rsOk)
            return false;
        Entry.Values.push_back({Name, static_cast<std::uint32_t>(Value.Type), Value.Data});
    }
    Out.Keys.push_back(std::move(Entry));
    if (Hive.SubKeyNames(Key, Names) != TRegStatus::rsOk)
        return false;
    for (const auto& Name : Names)
        if (!List(Hive, TRegistryHive::JoinPath(Key, Name), Out))
            return false;
    return true;
}

TModel ModelOf(const TListing& Listing)
{
    TModel Model;
    for (const auto& Key : Listing.Keys) {
        auto& Entry = Model[FoldedPath(Key.Path)];
        for (const auto& Value : Key.Values)
            Entry[Folded(Value.Name)] = {Value.Type, Value.Data};
    }
    return Model;
}

// A fresh store file for each hive, in a folder that goes with the process.
class TFreshHive {
public:
    TFreshHive()
    {
        static const TScratchFolder Folder("cadentix-fuzz-reg");
        static int Count = 0;
        // The names alternate between hive1.db and hive0.db, so the two hives alive in one check
        // never share a file. A third at the same time would.
        FFile = Folder.Path() / ("hive" + std::to_string(++Count % 2) + ".db");
        Clear();
        FHive = std::make_unique<TSqliteHive>(FFile.string());
    }
    ~TFreshHive()
    {
        // The store must be closed before its files are removed; left to the member's own
        // destructor, that would happen after Clear().
        FHive.reset();
        Clear();
    }
    TRegistryHive& operator*() { return *FHive; }

private:
    void Clear()
    {
        std::error_code Error;
        // SQLite may keep a journal, write-ahead log and shared-memory file beside the store. The
        // error code keeps a missing one from throwing.
        for (const char* Suffix : {"", "-journal", "-wal", "-shm"})
            std::filesystem::remove(FFile.string() + Suffix, Error);
    }

    std::filesystem::path FFile;
    std::unique_ptr<TSqliteHive> FHive;
};

bool TooDeep(const std::vector<TRegEdit>& Edits)
{
    for (const auto& Edit : Edits)
        if (TRegistryHive::SplitPath(Edit.Key).size() > MaxDepth)
            return true;
    return false;
}

} // namespace

std::string CheckRegImport(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    std::vector<TRegEdit> Edits;
    std::string Error;
    // Input that does not parse, or goes deeper than MaxDepth, is no finding. This also bounds the
    // recursion in List().
    if (!TRegFile::Parse(Bytes, Edits, Error) || TooDeep(Edits))
        return {};
    TFreshHive First;
    if (!TRegFile::Apply(*First, Edits, Error)) {
        TListing Left;
        // An untouched hive lists one key, the root, without values.
        if (!List(*First, "", Left) || Left.Keys.size() != 1 || !Left.Keys[0].Values.empty())
            return "a refused import (" + Error + ") left changes behind";
        return {};
    }
    TListing Imported;
    if (!List(*First, "", Imported))
        return "the imported hive cannot be listed: " + (*First).LastError();
    if (ModelOf(Imported) != ModelOf(Edits))
        return "the imported keys and values differ from the model";

    std::string Exported;
    if (!TRegFile::Export(*First, "", Exported, Error))
        return "the export failed: " + Error;
    std::vector<TRegEdit> Again;
    if (!TRegFile::Parse(Exported, Again, Error))
        return "the exported file does not import: " + Error;
    TFreshHive Second;
    if (!TRegFile::Apply(*Second, Again, Error))
        return "the exported file's edits cannot be made: " + Error;
    TListing Reimported;
    if (!List(*Second, "", Reimported))
        return "the reimported hive cannot be listed: " + (*Second).LastError();
    if (!(Reimported == Imported))
        return "the export imported again differs from what was exported";
    return {};
}
