// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/control_values.h"

#include <QCheckBox>

namespace platform {

namespace {
constexpr char kGrayWatch[] = "sarveloGrayWatch";
}  // namespace

int checkBoxValue(const QCheckBox& box) {
    switch (box.checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
    }
}

void setCheckBoxValue(QCheckBox& box, int value) {
    if (value == 2) {
        // Grayed is set by code only: once the box leaves it, a user's click
        // toggles between clear and ticked again instead of cycling through it.
        if (!box.property(kGrayWatch).toBool()) {
            box.setProperty(kGrayWatch, true);
            QObject::connect(&box, &QCheckBox::stateChanged, &box, [&box](int state) {
                if (state != Qt::PartiallyChecked)
                    box.setTristate(false);
            });
        }
        box.setTristate(true);
        box.setCheckState(Qt::PartiallyChecked);
        return;
    }
    const Qt::CheckState state = value == 1 ? Qt::Checked : Qt::Unchecked;
    // The box redraws on every setCheckState, changed or not: a start that
    // leaves the wells as they were would repaint them all.
    if (!box.isTristate() && box.checkState() == state)
        return;
    box.setTristate(false);
    box.setCheckState(state);
}

}  // namespace platform
