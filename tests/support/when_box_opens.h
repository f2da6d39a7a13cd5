// SPDX-License-Identifier: GPL-3.0-or-later
// For tests of real Qt boxes, whose exec() does not return until closed: the
// inspection runs from the box's own event loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs inspect on the modal box once it is open; inspect closes it.
inline void whenBoxOpens(std::function<void(QWidget*)> inspect) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            inspect(box);
        }
    });
    poll->start();
}
