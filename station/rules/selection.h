// SPDX-License-Identifier: GPL-3.0-or-later
// The irrigation list's rules: the limit of eight crops and what a removal does.
// The list control holds the entries; the rules work on its counter and its
// selection marks.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace rules {

// One crop slot per list entry.
constexpr int kCropSlots = 8;

// The limit is tested on the counter (numCultivos), not on the list: a choice
// or a found search is refused once the counter is past 7.
bool roomForAnotherCrop(std::int16_t counter);

// The listed slots: the list never holds more than eight entries, but a slot
// index past the control arrays must never be formed from it.
int listedSlots(int entries);

enum class Choice {
    Refused,  // the limit is reached: "Ya no hay terreno para sembrar"
    Nothing,  // no item picked: nothing is added and nothing is counted
    Added,    // the picked text becomes a new entry and the counter grows by one
};
// A pick from the fixed crop list with the combo box showing `picked`. The
// limit comes first, so a full list is refused even with nothing picked.
Choice choice(std::int16_t counter, const QString& picked);

struct Removal {
    bool refused = false;   // an empty list: "No hay cultivos que quitar"
    std::vector<int> rows;  // the entries to take out, highest first
    std::int16_t counter = 0;
};
// A removal over the entries' selection marks. Every selected entry goes and
// the counter drops by one for each; the entries behind move up. The marks are
// all read first: taking out the current entry makes the list select its
// neighbour, which must not go too. Highest first keeps each row valid when
// its turn comes.
Removal removal(const std::vector<bool>& selected, std::int16_t counter);

}  // namespace rules
