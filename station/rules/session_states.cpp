// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/rules/session_states.h"

#include <array>

namespace rules {

namespace {

// Answers which window controls a session state switches, and in what order, from a table fixed at
// compile time. Each row has room for nine changes and counts those it uses; controlChanges finds
// the row and returns a pointer into it with that count. Nothing is copied, and because the table
// is static the result stays valid for the whole run.
struct Row {
    SessionState state;
    std::array<ControlChange, 9> changes;
    // Must match the entries written in the row: lower drops the last ones, higher yields empty
    // names from the unused tail.
    std::size_t count;
};

// clang-format off
constexpr std::array<Row, 5> kTable{{
    {SessionState::Ready,   {{{"cmdListo", false}, {"cboCultivos", false}, {"cmdQuitar", false},
                              {"cmdInicio", true}, {"cmdBuscar", false}, {"txtBuscar", false}}}, 6},
    {SessionState::Running, {{{kCountdown, true}, {"cmdModifica", true}, {"cmdInicio", false},
                              {"cmdDetener", true}}}, 4},
    {SessionState::Ended,   {{{"cmdListo", true}, {"cmdModifica", false}, {"cmdDetener", false},
                              {kCountdown, false}}}, 4},
    // The search stays as it was: off after any confirmation.
    {SessionState::Stopped, {{{kCountdown, false}, {"cmdDetener", false}, {"cmdListo", true},
                              {"cmdModifica", false}, {"cmdQuitar", true}, {"cboCultivos", true}}}, 6},
    // Ready's changes, then Running's, without Ready's {cmdInicio, true}.
    {SessionState::ConfirmedAndRunning,
                            {{{"cmdListo", false}, {"cboCultivos", false}, {"cmdQuitar", false},
                              {"cmdBuscar", false}, {"txtBuscar", false}, {kCountdown, true},
                              {"cmdModifica", true}, {"cmdInicio", false}, {"cmdDetener", true}}}, 9},
}};
// clang-format on

}  // namespace

ControlChanges controlChanges(SessionState state) {
    for (const Row& row : kTable) {
        if (row.state == state)
            return {row.changes.data(), row.count};
    }
    // A state without a row gives an empty range.
    return {};
}

}  // namespace rules
