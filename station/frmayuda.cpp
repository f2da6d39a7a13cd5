// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/frmayuda.h"

#include "platform/widgets/window_look.h"
#include "station/fixed_text_window.h"

#include <QFont>
#include <QPlainTextEdit>

// Gives the shared builder the caption, the sizes, the font and helpText(), and keeps the text box
// it returns in txtAyuda.
frmAyuda::frmAyuda(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmAyuda"));
    const QFont font = platform::applicationFont(9.75);
    txtAyuda = station::buildFixedTextWindow(this, QStringLiteral("AYUDA"), QSize(483, 501),
                                             QStringLiteral("txtAyuda"), QRect(48, 24, 385, 433),
                                             font, helpText());
    // Always on, so the width left for the text is the same whether or not it overflows the box.
    txtAyuda->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtAyuda->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString frmAyuda::helpText() {
    return station::fixedText(QStringLiteral("frmayuda.txt"));
}
