#include "event_gate.h"

#include <QIODevice>
#include <QPointer>
#include <QTimer>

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

void EventGate::connectTick(QTimer* timer, std::function<void()> handler) {
    connect(timer, &QTimer::timeout, this, [this, handler = std::move(handler)] {
        if (!isHeld())
            handler();
    });
}

void EventGate::connectData(QIODevice* device, std::function<void()> handler) {
    // However many arrivals fall while held, the handler runs once for them: it
    // reads everything waiting.
    auto queued = std::make_shared<bool>(false);
    QPointer<QIODevice> guard(device);
    connect(device, &QIODevice::readyRead, this, [this, queued, guard, handler] {
        if (*queued)
            return;
        if (!isHeld() && deferred_.empty()) {
            handler();
            return;
        }
        *queued = true;
        deferred_.push_back([queued, guard, handler] {
            *queued = false;
            if (guard)
                handler();
        });
    });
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
