#include "Component.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gLog;
// The probes' names by address: a component being freed is no longer a TProbe when its
// siblings hear of it, so its name cannot be read from it.
std::map<const TComponent*, std::string> gNames;

class TProbe : public TComponent {
public:
    TProbe(TComponent* AOwner, std::string AName) : TComponent(AOwner), Name(std::move(AName)) { gNames[this] = Name; }
    ~TProbe() override { gLog.push_back("free " + Name); }
    std::string Name;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        if (Operation == TOperation::opRemove)
            gLog.push_back(Name + " heard " + gNames.at(AComponent) + " go");
    }
};

TEST(Component, OwnerFreesItsComponentsAndSiblingsHearOfIt)
{
    gLog.clear();
    auto* owner = new TProbe(nullptr, "form");
    new TProbe(owner, "a");
    auto* b = new TProbe(owner, "b");
    new TProbe(owner, "c");

    delete b;
    EXPECT_EQ(gLog, (std::vector<std::string>{"free b", "a heard b go", "c heard b go"}));
    EXPECT_EQ(owner->Components().size(), 2u);

    gLog.clear();
    delete owner;
    EXPECT_EQ(gLog, (std::vector<std::string>{"free form", "free c", "a heard c go", "free a"}));
}

} // namespace
