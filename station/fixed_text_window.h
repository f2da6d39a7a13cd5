// SPDX-License-Identifier: GPL-3.0-or-later
// What the help and about windows share: a fixed text from the program's
// resources in one read-only text box.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QFont;
class QPlainTextEdit;
class QWidget;

namespace station {

// The resource text exactly as stored (CR LF kept).
QString fixedText(const QString& name);

// Sizes the window's client area, puts a read-only text box on it showing
// text and returns the box.
QPlainTextEdit* buildFixedTextWindow(QWidget* window, const QString& caption, QSize client,
                                     const QString& boxName, QRect place, const QFont& font,
                                     const QString& text);

}  // namespace station
