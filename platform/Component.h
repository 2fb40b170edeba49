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

protected:
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
};
