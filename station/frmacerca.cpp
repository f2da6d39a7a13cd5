// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/frmacerca.h"

#include "platform/widgets/window_look.h"
#include "station/fixed_text_window.h"

#include <QFont>
#include <QPlainTextEdit>

// Builds a fixed-size window whose one read-only box shows the credits in bold, read from the
// program's resources; the font is a local copy, so the bold stays in this box.
frmAcerca::frmAcerca(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmAcerca"));
    QFont font = platform::applicationFont();
    font.setBold(true);
    txtInforma = station::buildFixedTextWindow(this, QStringLiteral("Acerca del proyecto"),
                                               QSize(303, 316), QStringLiteral("txtInforma"),
                                               QRect(32, 24, 233, 257), font, creditsText());
    // This hides only the bars: text longer than the box still scrolls by wheel and keys.
    txtInforma->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtInforma->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString frmAcerca::creditsText() {
    // A resource that cannot be opened gives an empty string, and the box is then blank.
    return station::fixedText(QStringLiteral("frmacerca.txt"));
}
