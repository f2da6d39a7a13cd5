// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a window connects a component's signal to one of its handlers:
// through the event gate, so that no handler of the window runs inside a box.
#pragma once

#include "platform/widgets/event_gate.h"

#include <QObject>
#include <QPointer>

namespace platform {

// signal of sender runs receiver's handler as mode says while a box is open. A
// run held past a box is skipped if the window has gone by then. The signal's
// arguments, if any, are not passed on: the handler reads its controls.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection connectThroughGate(EventGate& gate, const Sender* sender, Signal signal,
                                           Receiver* receiver, void (Receiver::*handler)(),
                                           WhileHeld mode) {
    return QObject::connect(sender, signal, receiver,
                            gate.gated(mode, [guard = QPointer<Receiver>(receiver), handler] {
                                if (guard)
                                    (guard.data()->*handler)();
                            }));
}

// handler now, or once the box has closed; skipped if the window has gone.
template <typename Receiver>
void runThroughGate(EventGate& gate, Receiver* receiver, void (Receiver::*handler)()) {
    gate.runOrDefer([guard = QPointer<Receiver>(receiver), handler] {
        if (guard)
            (guard.data()->*handler)();
    });
}

}  // namespace platform
