// SPDX-License-Identifier: GPL-3.0-or-later
// Check box Value as the windows speak of it: 0 clear, 1 ticked, 2 grayed.
#pragma once

class QCheckBox;

namespace platform {

int checkBoxValue(const QCheckBox& box);
void setCheckBoxValue(QCheckBox& box, int value);

}  // namespace platform
