// SPDX-License-Identifier: GPL-3.0-or-later
// While a handler waits on a modal box, Qt's nested event loop would run the
// same window's timer and socket handlers inside it. The gate keeps the
// window's session one handler at a time: no handler that works on the
// session (the countdown, the links' commands and news) runs while a box is
// open, and what falls meanwhile is dropped, deferred or coalesced (WhileHeld)
// as its kind of signal asks. What only shows the time or the state and
// changes nothing of the session never waits: the clock, and the views of the
// state the links keep (the web console's pages), run inside a box as well.
#pragma once

#include <QObject>

#include <deque>
#include <functional>

namespace platform {

// What a signal that falls while a box is open does to its handler. The kind
// of signal decides, the same in every program:
enum class WhileHeld {
    // A tick of a timer that repeats by itself: the next tick does the same
    // work, so this one is not taken (a countdown stands still while a box is
    // open; the monitor tries to reopen its line on the next tick).
    Drop,
    // A signal that is news of its own: a connection made or closed, a request
    // to connect, a line lost or changed, the tick of a timer that re-arms
    // itself from its tick (dropped, it would never tick again). Each one runs
    // once the box has closed, in the order they came.
    Defer,
    // "Data is waiting": one run after the box reads whatever waits by then,
    // however many times it was said (more runs would find nothing). A read
    // that takes a bounded piece and leaves the rest raises its signal again
    // (raiseAgainIfWaiting in platform/widgets/gate_connect.h), so the rest is
    // a receive event of its own, after the window has had its turn.
    Coalesce,
    // A handler outside the window's session, that only shows: the clock's
    // second and the state sent to those who follow it. It runs inside a
    // box as at any other time, so the clock never stops for a box.
    Runs,
};

class EventGate : public QObject {
    Q_OBJECT
  public:
    explicit EventGate(QObject* parent = nullptr);

    // Process-wide gate used by the Qt dialogs; windows connect through it.
    static EventGate& instance();

    bool isHeld() const { return holds_ > 0; }
    // Nothing held and nothing waiting: every mode runs its handler at once.
    bool isIdle() const { return holds_ == 0 && deferred_.empty(); }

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

    // Runs now, or, while held, once after the last hold is released (in order).
    void runOrDefer(std::function<void()> handler);

    // The body of a slot that runs handler as mode says.
    // platform/widgets/gate_connect.h connects a component's signal to a
    // window's handler with it.
    std::function<void()> gated(WhileHeld mode, std::function<void()> handler);

  private:
    void release();
    // What was held back runs from the event loop after the last hold is
    // released, not inside the handler that held the gate: that handler first
    // runs to its end.
    void drain();

    int holds_ = 0;
    bool drainPosted_ = false;
    std::deque<std::function<void()>> deferred_;
};

}  // namespace platform
