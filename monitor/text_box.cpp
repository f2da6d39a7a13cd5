// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/text_box.h"

#include "platform/widgets/accessibility.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Length of the line break that starts at text[i], as the document counts
// them when it takes plain text (a CR LF pair is one break); 0 when none.
int lineBreakAt(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c == u'\r')
        return i + 1 < text.size() && text.at(i + 1) == u'\n' ? 2 : 1;
    if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1))
        return 1;
    return 0;
}

}  // namespace

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
    // An undo history would grow with every line and is never used.
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // It shows what the serial line brought, control characters and all.
    platform::keepTextReadable(*this);
}

void TextBox::setText(const QString& text) {
    text_ = text;
    documentStale_ = isHidden();
    if (!documentStale_)
        setPlainText(text);
}

void TextBox::setVisible(bool visible) {
    if (visible && documentStale_) {
        documentStale_ = false;
        setPlainText(text_);
        keepWithinBound();
    }
    QPlainTextEdit::setVisible(visible);
}

void TextBox::append(const QString& more) {
    if (more.isEmpty())
        return;
    text_ += more;
    if (documentStale_ || isHidden()) {
        documentStale_ = true;
        return;
    }
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(more);
    keepWithinBound();
}

void TextBox::keepNewest(int maxLines, qsizetype maxChars, const QString& notice) {
    maxLines_ = maxLines;
    maxChars_ = maxChars;
    notice_ = notice;
}

void TextBox::keepWithinBound() {
    if (maxLines_ > 0 && (document()->blockCount() > maxLines_ || text_.size() > maxChars_))
        dropOldest();
}

void TextBox::dropOldest() {
    // What is kept is the notice, its line break and the newest lines.
    const int keepLines = qMax(2, maxLines_ / 4 * 3);
    const qsizetype keepChars = maxChars_ / 4 * 3;
    const qsizetype head = notice_.size() + 2;
    int lines = document()->blockCount();
    qsizetype cut = 0;  // where the first line kept starts
    int dropped = 0;
    for (qsizetype i = 0; i < text_.size();) {
        if (lines + 1 <= keepLines && head + text_.size() - cut <= keepChars)
            break;
        const int brk = lineBreakAt(text_, i);
        if (brk == 0) {
            ++i;
            continue;
        }
        i += brk;
        cut = i;
        --lines;
        ++dropped;
    }
    if (dropped == 0)
        return;
    text_.replace(0, cut, notice_ + QStringLiteral("\r\n"));

    // Blocks go from the front in one edit; the document keeps the rest, so
    // this costs the lines taken, not the lines held.
    QTextCursor front(document());
    front.setPosition(document()->findBlockByNumber(dropped).position(), QTextCursor::KeepAnchor);
    front.insertText(notice_ + QStringLiteral("\r\n"));
}

void TextBox::showEnd() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
