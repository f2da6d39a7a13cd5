// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a window connects a component's signal to one of its handlers:
// through the event gate, so that no handler of the window runs inside a box;
// and the one way a link re-raises data a bounded read left waiting.
#pragma once

#include "platform/widgets/event_gate.h"

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace platform {

// signal of sender runs receiver's handler as mode says while a box is open. A
// run held past a box is skipped if the window has gone by then. The signal's
// arguments, if any, are not passed on: the handler reads its controls.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection connectThroughGate(EventGate& gate, const Sender* sender, Signal signal,
                                           Receiver* receiver, void (Receiver::*handler)(),
                                           WhileHeld mode) {
    const QPointer<Receiver> guard(receiver);
    auto held = gate.gated(mode, [guard, handler] {
        if (guard)
            (guard.data()->*handler)();
    });
    // With the gate idle every mode runs the handler now: that common case
    // makes no function object of its own.
    return QObject::connect(sender, signal, receiver,
                            [&gate, guard, handler, held = std::move(held)] {
                                if (!gate.isIdle())
                                    held();
                                else if (guard)
                                    (guard.data()->*handler)();
                            });
}

// handler now, or once the box has closed; skipped if the window has gone.
template <typename Receiver>
void runThroughGate(EventGate& gate, Receiver* receiver, void (Receiver::*handler)()) {
    gate.runOrDefer([guard = QPointer<Receiver>(receiver), handler] {
        if (guard)
            (guard.data()->*handler)();
    });
}

// After a read of device that took a bounded piece: if more is waiting,
// sender's signal is raised again from the event loop, once the handler that
// read (and any box it opened) has ended. A socket does not report inside its
// own report, so what is left, or came while a box of the handler was open,
// would otherwise wait for the next arrival. Connected with
// WhileHeld::Coalesce, the signal reads the rest as a receive event of its
// own. Nothing is raised if the device has gone by then.
template <typename Sender>
void raiseAgainIfWaiting(QIODevice* device, Sender* sender, void (Sender::*signal)()) {
    if (!device || device->bytesAvailable() == 0)
        return;
    QTimer::singleShot(0, device, [guard = QPointer<Sender>(sender), signal] {
        if (guard)
            emit(guard.data()->*signal)();
    });
}

}  // namespace platform
