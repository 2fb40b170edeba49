/*
 * Registers the running program under the update checker's key, value by value, and reads back the
 * latest build recorded there. Loaded starts this when AutoWrite is set; WriteInfo can also be
 * called directly. WriteInfo reports failure by its result alone, and the message box belongs to
 * Loaded.
 */
#include "GKorvane.h"

#include "MessageBox.h"
#include "Registry.h"

#include <charconv>
#include <cstring>
#include <exception>
#include <vector>

namespace {

const std::string ToolKey = "\\Software\\Nimbrel";
constexpr const char* FileVersionPath = "\\StringFileInfo\\041103A4\\FileVersion";
constexpr const char* FailureText = "更新コルヴァン対応情報書き込み失敗しました";
constexpr const char* FailureCaption = "書き込みミス";

// The build in a FileVersion: what follows its third '.', as a whole decimal integer with an
// optional sign ("2.3.0.13" gives 13; a fifth part, "2.3.0.13.1", is no integer).
bool BuildOfVersion(const std::string& Version, int& Number)
{
    std::size_t Start = 0;
    for (int Dot = 0; Dot < 3; ++Dot) {
        const std::size_t Found = Version.find('.', Start);
        if (Found == std::string::npos)
            return false;
        Start = Found + 1;
    }
    const char* First = Version.data() + Start;
    const char* Last = Version.data() + Version.size();
    // from_chars takes a minus but no plus, so the plus is skipped here; without the second test
    // "+-5" would pass as -5.
    if (First != Last && *First == '+') {
        ++First;
        if (First != Last && *First == '-')
            return false;
    }
    int Parsed = 0;
    const auto [End, Error] = std::from_chars(First, Last, Parsed);
    // Empty text and overflow set Error, and trailing text leaves End short of Last; Number is
    // then untouched.
    if (Error != std::errc() || End != Last)
        return false;
    Number = Parsed;
    return true;
}

} // namespace

TGKorvane::TGKorvane(TComponent* AOwner) : TComponent(AOwner) {}

void TGKorvane::Loaded()
{
    TComponent::Loaded();
    if (!AutoWrite)
        return;
    if (!WriteInfo())
        ShowMessageBox(FailureText, FailureCaption, mbOk | mbIconError);
    // Must stay the last step, since no member may be used afterwards; AutoFree needs an object
    // made with new.
    if (AutoFree)
        delete this;
}

std::string TGKorvane::InfoURLName() const
{
    // 0 and 1 both give "InfoURL"; 3 gives "InfoURL3".
    return InfoInc <= 1 ? "InfoURL" : "InfoURL" + std::to_string(InfoInc);
}

bool TGKorvane::BuildFromVersionResource(int& Number) const
{
    const std::string Program = FVersion.ModuleFileName();
    DWORD Handle = 0;
    const DWORD Size = FVersion.VersionInfoSize(Program.c_str(), &Handle);
    if (Size == 0)
        return false;
    std::vector<char> Block(Size);
    if (!FVersion.VersionInfo(Program.c_str(), Handle, Size, Block.data()))
        return false;
    void* Text = nullptr;
    UINT Length = 0;
    if (!FVersion.QueryValue(Block.data(), FileVersionPath, &Text, &Length) || !Text)
        return false;
    const auto* Characters = static_cast<const char*>(Text);
    // Stops at the first NUL within Length, because a terminator kept in the string would count as
    // trailing text and fail the parse.
    return BuildOfVersion(std::string(Characters, strnlen(Characters, Length)), Number);
}

// Each step stops the write at the first failure; what was written before it stays.
bool TGKorvane::WriteInfo()
{
    try {
        TRegistry Reg(FHive ? FHive : std::shared_ptr<TRegistryHive>(TRegistryHive::CurrentUser()));
        if (!Reg.KeyExists(ToolKey))
            return true;
        const std::string MakerKey = ToolKey + "\\" + MailKey;
        if (!Reg.OpenKey(MakerKey, true))
            return false;
        Reg.WriteString("Author", Author);
        Reg.WriteString("DisplayHost", DisplayHost);
        Reg.WriteString(InfoURLName(), InfoURL);
        if (!Reg.OpenKey(MakerKey + "\\" + SoftKey, true))
            return false;
        Reg.WriteString("DistinctName", DistinctName);
        // The build found is stored in Build itself, so later writes skip the resource unless it
        // was 0.
        if (Build == 0 && !BuildFromVersionResource(Build))
            return false;
        Reg.WriteInteger("Build", Build);
        Reg.WriteString("DisplayName", DisplayName);
        Reg.WriteString("FilePath", RunningProgramPath());
        // An index left by an earlier write is removed.
        if (IconIndex >= 1)
            Reg.WriteInteger("IconIndex", IconIndex);
        else if (Reg.ValueExists("IconIndex") && !Reg.DeleteValue("IconIndex"))
            return false;
        // Reached only after every write succeeded, so a failed or skipped registration keeps the
        // previous FLatestBuild.
        FLatestBuild = Reg.ValueExists("LatestBuild") ? Reg.ReadInteger("LatestBuild") : 0;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
