#include "rules/session_states.h"

#include <array>

namespace rules {

namespace {

using C = SessionControl;

struct Row {
    SessionState state;
    std::array<ControlChange, 9> changes;
    std::size_t count;
};

// clang-format off
constexpr std::array<Row, 5> kTable{{
    {SessionState::Ready,   {{{C::cmdListo, false}, {C::cboCultivos, false}, {C::cmdQuitar, false},
                              {C::cmdInicio, true}, {C::cmdBuscar, false}, {C::txtBuscar, false}}}, 6},
    {SessionState::Running, {{{C::tmrTCult, true}, {C::cmdModifica, true}, {C::cmdInicio, false},
                              {C::cmdDetener, true}}}, 4},
    {SessionState::Ended,   {{{C::cmdListo, true}, {C::cmdModifica, false}, {C::cmdDetener, false},
                              {C::tmrTCult, false}}}, 4},
    // The search stays as it was: off after any confirmation.
    {SessionState::Stopped, {{{C::tmrTCult, false}, {C::cmdDetener, false}, {C::cmdListo, true},
                              {C::cmdModifica, false}, {C::cmdQuitar, true}, {C::cboCultivos, true}}}, 6},
    // Ready's changes, then Running's, without Ready's {cmdInicio, true}.
    {SessionState::ConfirmedAndRunning,
                            {{{C::cmdListo, false}, {C::cboCultivos, false}, {C::cmdQuitar, false},
                              {C::cmdBuscar, false}, {C::txtBuscar, false}, {C::tmrTCult, true},
                              {C::cmdModifica, true}, {C::cmdInicio, false}, {C::cmdDetener, true}}}, 9},
}};
// clang-format on

}  // namespace

ControlChanges controlChanges(SessionState state) {
    for (const Row& row : kTable) {
        if (row.state == state)
            return {row.changes.data(), row.count};
    }
    return {};
}

}  // namespace rules
