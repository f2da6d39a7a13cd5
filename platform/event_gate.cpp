#include "event_gate.h"

#include <QIODevice>
#include <QTimer>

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
    connect(device, &QIODevice::readyRead, this,
            [this, handler = std::move(handler)] { runOrDefer(handler); });
}

void EventGate::runOrDefer(std::function<void()> handler) {
    if (!isHeld()) {
        handler();
        return;
    }
    deferred_.push_back(std::move(handler));
}

void EventGate::release() {
    auto pending = std::move(deferred_);
    deferred_.clear();
    for (auto& handler : pending)
        handler();
}

}  // namespace platform
