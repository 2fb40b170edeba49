#include "Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Free owned components last-created first, as an owner must outlive what it owns.
    while (!FComponents.empty())
        delete FComponents.back();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::Notification(TComponent*, TOperation) {}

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
