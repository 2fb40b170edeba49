#pragma once
// The component model the program's classes share: a sender type for events,
// owned components that are freed with their owner, and an integer tag.

#include <functional>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

// A notify event: a callback that receives the object that sent it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TOperation { opInsert, opRemove };

// A component is owned by another component (or by nothing) and is freed with it.
// When one is freed, the other components of its owner hear of it through Notification.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    const std::vector<TComponent*>& Components() const { return FComponents; }

    int Tag = 0;

    // Names the owner's field that refers to this component (a form's published field):
    // freeing the component sets it to null, so the owner never keeps a dangling reference.
    template <class TComponentClass>
    void SetReference(TComponentClass*& Field)
    {
        FClearReference = [&Field] { Field = nullptr; };
    }

protected:
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // Runs once the component's properties have been read from its owner's form description.
    virtual void Loaded();
    // The end of reading a form description: Loaded of every owned component, in creation
    // order; one may free itself there.
    void ComponentsLoaded();

private:
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::function<void()> FClearReference;
    bool FDestroying = false;
};
