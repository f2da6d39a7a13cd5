// SPDX-License-Identifier: GPL-3.0-or-later
// The two answers of a time change: which slot, and how many hours.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace rules {

// The slot index a typed slot number names (slot number 1 is slot 0), or
// nothing when the text is no number. The number is read in single precision,
// as typed numbers are, and one less is rounded half to even (2.5 gives 2,
// 1.5 gives 0). A number too large to name a slot gives -1, which is out of
// range like any other index below 0.
std::optional<int> slotIndex(const QString& typed);

// Only the eight crop slots have a finished marker to look at; an index outside
// them counts as not finished.
bool isCropSlot(int index);

// The index names an entry of a list of `listed` crops.
bool isListedSlot(int index, int listed);

// The typed hours rounded half to even, or nothing when the text is no number
// or the hours do not fit the slot's 16 bits (refused like a text that is no
// number).
std::optional<std::int16_t> typedHours(const QString& typed);

}  // namespace rules
