// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader gets from the windows beyond Qt's own interfaces: plain
// top-level windows as windows, and text received on a link readable whole.
// The accessibility bus carries strings that end at the first NUL, so text
// shown from a link reaches it with its control characters replaced.
#pragma once

#include <QString>

class QListWidget;
class QPlainTextEdit;

namespace platform {

// Once per program, after the QApplication exists; the window builders call it.
void installAccessibility();

// The text with every control character (C0 but for TAB, LF and CR where
// lines are kept, DEL, C1) as U+FFFD, one for one, so positions stay.
QString readableText(const QString& text, bool keepLines = false);

// The list's entries, however added, reach a screen reader with their control
// characters replaced; the list shows them as before.
void keepEntriesReadable(QListWidget& list);

// The box's text reaches a screen reader with its control characters replaced.
// Its interface only reads: no client of the accessibility bus edits the box.
void keepTextReadable(QPlainTextEdit& box);

}  // namespace platform
