// The states of an irrigation session and what entering each does to the
// station window's controls. This is the one table of it; the handlers apply
// it. The state at load (selecting) is the window's state at load.
#pragma once

#include <cstddef>

namespace rules {

enum class SessionState {
    Ready,    // the confirmation
    Running,  // the start
    Ended,    // the tick at which every listed crop has finished
    Stopped,  // the stop
    // A remote start: the confirmation and the start as one change, the
    // start's button not switched on only to be switched off again.
    ConfirmedAndRunning,
};

// The controls a session state changes, by their names in the window.
// tmrTCult is the countdown: on means started unless it already runs. It stays
// last: the window indexes its widgets by the others.
enum class SessionControl {
    cboCultivos,
    cmdQuitar,
    txtBuscar,
    cmdBuscar,
    cmdListo,
    cmdInicio,
    cmdModifica,
    cmdDetener,
    tmrTCult,
};

struct ControlChange {
    SessionControl control;
    bool on;
};

// The changes entering a state makes, in the order they are made: disabling
// the focused button moves the focus to the next enabled control, so the
// order is part of the behaviour. A control not named keeps its state.
struct ControlChanges {
    const ControlChange* first = nullptr;
    std::size_t count = 0;
    const ControlChange* begin() const { return first; }
    const ControlChange* end() const { return first + count; }
};

ControlChanges controlChanges(SessionState state);

}  // namespace rules
