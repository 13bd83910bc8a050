// A port dispatcher that lets a test act at the moment its dispatch thread has counted the input
// its next notice tells of, before any listener hears of it.
#pragma once

#include <functional>
#include <utility>

#include "serial/QwWin32.h"

namespace testsupport {

class TCountingDispatcher : public TQelWin32Dispatcher {
public:
    using TQelWin32Dispatcher::TQelWin32Dispatcher;
    // Runs once, on the dispatch thread.
    std::function<void()> WhileCounting;

protected:
    void InputCounted(Integer) override {
        if (auto act = std::exchange(WhileCounting, nullptr)) act();
    }
};

// Opens `port` with such a dispatcher, which it returns (null when the port did not open).
inline TCountingDispatcher* OpenCounting(TQelCustomComPort& port) {
    TCountingDispatcher* dispatcher = nullptr;
    port.SetDispatcherFactory([&dispatcher](TQelCustomComPort* owner) {
        return dispatcher = new TCountingDispatcher(owner);
    });
    port.SetOpen(true);
    return dispatcher;
}

} // namespace testsupport
