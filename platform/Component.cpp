#include "Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    FDestroying = true;
    // Free owned components last-created first, as an owner must outlive what it owns.
    while (!FComponents.empty())
        delete FComponents.back();
    // An owner being freed has lost its fields already; only a living one is told.
    if (FClearReference && !(FOwner && FOwner->FDestroying))
        FClearReference();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::Loaded() {}

void TComponent::ComponentsLoaded()
{
    // A copy: a component may free itself (or another) in its Loaded.
    const std::vector<TComponent*> Loading = FComponents;
    for (TComponent* Component : Loading) {
        if (std::ranges::find(FComponents, Component) != FComponents.end())
            Component->Loaded();
    }
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    AComponent->FOwner = this;
    for (TComponent* sibling : FComponents)
        sibling->Notification(AComponent, TOperation::opInsert);
    FComponents.push_back(AComponent);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    std::erase(FComponents, AComponent);
    AComponent->FOwner = nullptr;
    for (TComponent* sibling : FComponents)
        sibling->Notification(AComponent, TOperation::opRemove);
}
