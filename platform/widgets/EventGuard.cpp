#include "EventGuard.h"

#include "Application.h"
#include "Exception.h"

namespace {

int gDepth = 0;

class TDepth {
public:
    TDepth() { ++gDepth; }
    ~TDepth() { --gDepth; }
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;
};

} // namespace

bool RunGuarded(const std::function<void()>& Handler)
{
    // Nested handlers leave the error to the outermost one; without an application
    // object there is no box to show it in.
    if (gDepth > 0 || !Application) {
        TDepth depth;
        Handler();
        return true;
    }
    try {
        TDepth depth;
        Handler();
        return true;
    } catch (const Exception& E) {
        Application->ShowException(E);
        return false;
    }
}

void FireEvent(const TNotifyEvent& Event, TObject* Sender)
{
    if (!Event)
        return;
    RunGuarded([&] { Event(Sender); });
}
