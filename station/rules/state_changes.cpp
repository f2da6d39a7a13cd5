// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/rules/state_changes.h"

namespace rules {

void StateChanges::announce() {
    if (pending_)
        return;
    pending_ = true;
    // Queued, so that it runs after the handler that announced has returned
    // to the event loop (or to a box's nested loop, where it runs too).
    QMetaObject::invokeMethod(
        this,
        [this] {
            pending_ = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

}  // namespace rules
