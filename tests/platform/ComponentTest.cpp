#include "Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gLog;

class TProbe : public TComponent {
public:
    TProbe(TComponent* AOwner, std::string AName) : TComponent(AOwner), Name(std::move(AName)) {}
    ~TProbe() override { gLog.push_back("free " + Name); }
    std::string Name;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        if (Operation == TOperation::opRemove)
            gLog.push_back(Name + " heard " + static_cast<TProbe*>(AComponent)->Name + " go");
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
