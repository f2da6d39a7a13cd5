// SPDX-License-Identifier: GPL-3.0-or-later
// What the three programs' windows share in how they look: the face that
// stands in for the designed one, and a place in the middle of the screen.
#pragma once

#include <QFont>

class QWidget;

namespace platform {

// The designed face's size, in points.
constexpr qreal kApplicationPoints = 8.25;

// The nearest the free font sets come to the designed faces: Liberation Sans
// has Arial's metrics and stands in for MS Sans Serif and Arial.
QFont applicationFont(qreal points = kApplicationPoints);

// Moves a window to the middle of the primary screen's free area.
void centreOnScreen(QWidget& window);

}  // namespace platform
