// SPDX-License-Identifier: GPL-3.0-or-later
// The states of an irrigation session and what entering each does to the
// station window's controls. This is the one table of it; the handlers apply
// it. The state at load (selecting) is the window's state at load.
#pragma once

#include <cstddef>
#include <string_view>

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

// The countdown's timer: on means started unless it already runs. Every
// other control a state changes is enabled or disabled.
inline constexpr std::string_view kCountdown = "tmrTCult";

struct ControlChange {
    std::string_view control;  // its object name in the window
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
