// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/window_look.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

QFont applicationFont(qreal points) {
    QFont font(QStringLiteral("Liberation Sans"));
    // The qreal setter keeps the fraction; the integer one would cut 8.25 to 8.
    font.setPointSizeF(points);
    return font;
}

void centreOnScreen(QWidget& window) {
    // With no screen the window stays put; an 800x600 window on a free 1920x1040 area at 0,0 moves
    // to 560,220.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

}  // namespace platform
