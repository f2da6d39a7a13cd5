// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the event loop comes to rest: a notifier that fires at every turn (a
// port retrying a write the line refuses, a timer run at zero) never lets a
// turn find nothing to do. Counted in turns, not waited for in time.
#pragma once

#include <QAbstractEventDispatcher>
#include <QEventLoop>

// True once one of at most `turns` turns of the loop finds nothing to deliver.
inline bool eventLoopComesToRest(int turns = 1000) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int i = 0; i < turns; ++i)
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            return true;
    return false;
}
