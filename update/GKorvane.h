#pragma once
// The update-check registration: records the running program (its maker, where its update
// information is published, its name, build, path and icon) in the registry area of the
// maker's update-checker tool, and reads back the latest build that tool knows of. Nothing
// is written unless the tool's key "\Software\Nimbrel" exists; it is never created here.
// Main thread only.

#include "Component.h"
#include "RegistryHive.h"
#include "VersionSource.h"

#include <memory>
#include <string>

class TGKorvane : public TComponent {
public:
    explicit TGKorvane(TComponent* AOwner);

    // The published properties; writing one only stores it. Each program of a maker has
    // the key "\Software\Nimbrel\" + MailKey + "\" + SoftKey.
    bool AutoWrite = false;
    bool AutoFree = false;
    std::string MailKey;
    std::string SoftKey;
    std::string Author;
    std::string DisplayHost;
    std::string InfoURL;
    int InfoInc = 0;
    std::string DistinctName;
    std::string DisplayName;
    // 0: taken from the version resource's FileVersion at the next write, and kept.
    int Build = 0;
    // 0 or less: no "IconIndex" value.
    int IconIndex = 0;

    // The build the tool has recorded for this program, as the last successful write read it.
    int LatestBuild() const { return FLatestBuild; }

    // Writes the registration; true when it finished (also when the tool is absent and
    // nothing was written), false when a step failed. A failure undoes nothing.
    bool WriteInfo();

    // Where WriteInfo writes and derives the build from: the current user's hive and the
    // running program, unless a test gives its own.
    void SetHive(std::shared_ptr<TRegistryHive> Value) { FHive = std::move(Value); }
    void SetVersionSource(TVersionSource Value) { FVersion = std::move(Value); }

protected:
    // With AutoWrite: writes, shows an error box when that failed, then frees itself with AutoFree.
    void Loaded() override;

private:
    bool BuildFromVersionResource(int& Number) const;
    std::string InfoURLName() const;

    int FLatestBuild = 0;
    std::shared_ptr<TRegistryHive> FHive;
    TVersionSource FVersion = TVersionSource::System();
};
