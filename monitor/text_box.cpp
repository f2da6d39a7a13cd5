#include "text_box.h"

#include "accessibility.h"

#include <QScrollBar>
#include <QTextCursor>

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
    setPlainText(text);
}

void TextBox::append(const QString& more) {
    if (more.isEmpty())
        return;
    text_ += more;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(more);
}

void TextBox::showEnd() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
