// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the four wells run for a number of crops.
#pragma once

#include <array>
#include <optional>

namespace rules {

constexpr int kWells = 4;

// One well for every two crops, counted up from the first ("Pozo 1"): well w
// runs when there are more than 2w crops. With no crops nothing is decided and
// the operator's ticks stand.
std::optional<std::array<bool, kWells>> wellsForCrops(int crops);

}  // namespace rules
