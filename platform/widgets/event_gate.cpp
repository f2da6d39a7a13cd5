// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/event_gate.h"

#include <memory>

namespace platform {

EventGate::EventGate(QObject* parent) : QObject(parent) {}

EventGate& EventGate::instance() {
    static EventGate gate;
    return gate;
}

EventGate::Hold::Hold(EventGate& gate) : gate_(gate) {
    ++gate_.holds_;
}

EventGate::Hold::~Hold() {
    if (--gate_.holds_ == 0)
        gate_.release();
}

std::function<void()> EventGate::gated(WhileHeld mode, std::function<void()> handler) {
    switch (mode) {
        case WhileHeld::Drop:
            return [this, handler = std::move(handler)] {
                if (!isHeld())
                    handler();
            };
        case WhileHeld::Defer:
            return [this, handler = std::move(handler)] { runOrDefer(handler); };
        case WhileHeld::Runs:
            return handler;
        case WhileHeld::Coalesce:
            break;
    }
    // However many events fall while held, the handler runs once for them.
    auto queued = std::make_shared<bool>(false);
    return [this, queued, handler = std::move(handler)] {
        if (*queued)
            return;
        *queued = true;
        runOrDefer([queued, handler] {
            *queued = false;
            handler();
        });
    };
}

void EventGate::runOrDefer(std::function<void()> handler) {
    if (!isHeld() && deferred_.empty()) {
        handler();
        return;
    }
    deferred_.push_back(std::move(handler));
}

void EventGate::release() {
    // The handler that opened the box is still running; what waited runs after
    // it has returned to the event loop, so handlers stay one at a time.
    if (deferred_.empty() || drainPosted_)
        return;
    drainPosted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { drain(); }, Qt::QueuedConnection);
}

void EventGate::drain() {
    drainPosted_ = false;
    // A handler run here may open a box again; the rest then waits for that.
    while (!isHeld() && !deferred_.empty()) {
        auto handler = std::move(deferred_.front());
        deferred_.pop_front();
        handler();
    }
}

}  // namespace platform
