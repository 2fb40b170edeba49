#pragma once
// Event handlers run through here. A platform error (Exception) unwinds a whole chain of
// handlers that call one another and is caught once, by the outermost one, which hands it
// to the application's error box; the program then carries on. The catch sits in our own
// frame, so an error never unwinds through Qt's code. GUI thread only.

#include "Component.h"

#include <functional>

// Runs Handler. Returns false when it ended in a platform error that was caught here.
bool RunGuarded(const std::function<void()>& Handler);

// Runs Event(Sender) through RunGuarded when an event is assigned.
void FireEvent(const TNotifyEvent& Event, TObject* Sender);
