/*
 * Maps a check box's three states to the numbers 0, 1 and 2 and back.
 */
#include "control_values.h"

#include <QCheckBox>

namespace platform {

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
        box.setTristate(true);
        box.setCheckState(Qt::PartiallyChecked);
    } else {
        // Any value but 1 and 2 unchecks the box, negative ones included.
        box.setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
    }
}

}  // namespace platform
