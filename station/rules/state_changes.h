// SPDX-License-Identifier: GPL-3.0-or-later
// The station's one "changed" signal. Every handler that changes what the
// station shows of its state (the list, the hours, the wells, the session,
// the clock) announces it here; whoever follows the state hears of it once,
// from the event loop's next turn, and reads the state as that turn left it.
#pragma once

#include <QObject>

namespace rules {

class StateChanges : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Any number of announcements in one turn make one changed(): a start
    // changes the wells, the slots and the session, and a page needs the
    // end of it, not each step.
    void announce();

  signals:
    void changed();

  private:
    bool pending_ = false;
};

}  // namespace rules
