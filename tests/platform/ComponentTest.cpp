/*
 * Checks ownership between components: an owner frees what it owns, siblings are told of each
 * removal, and a named reference is cleared when its component goes. The probes write each event
 * to the shared gLog, and the tests compare the whole log, so order counts as much as content. A
 * test that reads the log clears it first.
 */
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
    // The gNames entry outlives the probe, as its destructor does not erase it, so at() still
    // finds the name of one being freed.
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
    // The owner's own destructor body logs before the base class frees the children, hence "free
    // form" first. They go last to first: a hears c go, and nobody is left to hear a.
    delete owner;
    EXPECT_EQ(gLog, (std::vector<std::string>{"free form", "free c", "a heard c go", "free a"}));
}

// Reads its description: every owned component's Loaded, in creation order.
class TLoadingOwner : public TComponent {
public:
    TLoadingOwner() : TComponent(nullptr) {}
    using TComponent::ComponentsLoaded;
};

// Notes its Loaded, and frees itself there when asked to.
class TLoadedProbe : public TProbe {
public:
    TLoadedProbe(TComponent* AOwner, std::string AName, bool AFreeWhenLoaded)
        : TProbe(AOwner, std::move(AName)), FreeWhenLoaded(AFreeWhenLoaded)
    {
    }
    bool FreeWhenLoaded;

protected:
    // Nothing may touch a member after the delete.
    void Loaded() override
    {
        gLog.push_back("loaded " + Name);
        if (FreeWhenLoaded)
            delete this;
    }
};

TEST(Component, LoadedRunsInCreationOrderAndOneMayFreeItself)
{
    gLog.clear();
    TLoadingOwner owner;
    new TLoadedProbe(&owner, "a", false);
    TLoadedProbe* b = new TLoadedProbe(&owner, "b", true);
    // SetReference is given the variable itself, which is how b can read as null after the
    // component frees itself.
    b->SetReference(b);
    new TLoadedProbe(&owner, "c", false);

    // The walk must survive b leaving the list midway: c is neither skipped nor loaded twice.
    owner.ComponentsLoaded();
    EXPECT_EQ(gLog, (std::vector<std::string>{"loaded a", "loaded b", "free b", "a heard b go", "c heard b go", "loaded c"}));
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(owner.Components().size(), 2u);
}

TEST(Component, FreeingAComponentClearsTheReferenceNamedForIt)
{
    TLoadingOwner owner;
    TComponent* kept = new TComponent(&owner);
    TComponent* freed = new TComponent(&owner);
    kept->SetReference(kept);
    freed->SetReference(freed);
    delete freed;
    EXPECT_EQ(freed, nullptr);
    EXPECT_NE(kept, nullptr);
}

} // namespace
