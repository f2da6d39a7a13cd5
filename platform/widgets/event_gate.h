// SPDX-License-Identifier: GPL-3.0-or-later
// While a handler waits on a modal box, Qt's nested event loop would run the
// same window's timer and socket handlers inside it. The gate keeps handlers
// one at a time: a timer tick that falls while a box is open is not taken, and
// data events are held and delivered once the box has closed.
#pragma once

#include <QObject>

#include <deque>
#include <functional>

class QIODevice;
class QTimer;

namespace platform {

// What a handler's event does while the gate is held.
enum class WhileHeld {
    Drop,      // not taken: a timer tick that fell inside a box
    Defer,     // each one runs once the box has closed, in order
    Coalesce,  // one run for however many, once the box has closed: a data
               // handler reads everything waiting
};

class EventGate : public QObject {
    Q_OBJECT
  public:
    explicit EventGate(QObject* parent = nullptr);

    // Process-wide gate used by the Qt dialogs; windows connect through it.
    static EventGate& instance();

    bool isHeld() const { return holds_ > 0; }

    // Held for the lifetime of the object; holds nest.
    class Hold {
      public:
        explicit Hold(EventGate& gate);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        EventGate& gate_;
    };

    // timer->timeout runs handler, except while the gate is held (tick dropped).
    void connectTick(QTimer* timer, std::function<void()> handler);
    // device->readyRead runs handler; while held, one run is queued for release.
    void connectData(QIODevice* device, std::function<void()> handler);
    // Runs now, or, while held, once after the last hold is released (in order).
    void runOrDefer(std::function<void()> handler);

    // The body of a slot that runs handler as mode says. platform/gate_connect.h
    // connects a component's signal to a window's handler with it.
    std::function<void()> gated(WhileHeld mode, std::function<void()> handler);

    // What was held back runs from the event loop after the last hold is
    // released, not inside the handler that held the gate: that handler first
    // runs to its end.

  private:
    void release();
    void drain();

    int holds_ = 0;
    bool drainPosted_ = false;
    std::deque<std::function<void()>> deferred_;
};

}  // namespace platform
