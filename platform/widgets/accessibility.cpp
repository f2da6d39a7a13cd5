// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/accessibility.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace platform {

namespace {

// Set on the widgets whose text the interfaces below give.
constexpr char kReadable[] = "sarveloReadableText";

// With keepLines, TAB, LF and CR pass; otherwise they count as controls too. U+0080 to U+009F
// match, U+00A0 does not, and surrogate halves lie far above the range, so pairs stay whole.
bool isControl(QChar c, bool keepLines) {
    const char16_t u = c.unicode();
    if (keepLines && (u == u'\t' || u == u'\n' || u == u'\r'))
        return false;
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// A read-only text box: its text as shown, lines kept, control characters
// replaced. Positions are the document's, which the replacement keeps.
class ReadableTextBox : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit ReadableTextBox(QPlainTextEdit* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    // The cast fixes which base the void pointer addresses: with two bases, handing out plain this
    // would give the caller the wrong one.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        // A disabled box reports itself read-only even when its own flag is off.
        s.readOnly = box()->isReadOnly() || !box()->isEnabled();
        s.editable = !s.readOnly;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(t);
    }

    // There is at most one selection, index 0; with none, or for another index, both offsets come
    // back 0.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        const QTextCursor cursor = box()->textCursor();
        const bool has = selectionIndex == 0 && cursor.hasSelection();
        *startOffset = has ? cursor.selectionStart() : 0;
        *endOffset = has ? cursor.selectionEnd() : 0;
    }
    int selectionCount() const override { return box()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override {
        QTextCursor cursor = box()->textCursor();
        // textCursor() gives a copy, so the change takes effect only once it is set back.
        cursor.clearSelection();
        box()->setTextCursor(cursor);
    }
    // The index is ignored, since a new selection replaces the old one. The anchor goes to the
    // start and the caret to the end; with 10 characters, offsets 4 and 99 select 4 to 10.
    void setSelection(int, int startOffset, int endOffset) override {
        QTextCursor cursor = box()->textCursor();
        cursor.setPosition(bounded(startOffset));
        cursor.setPosition(bounded(endOffset), QTextCursor::KeepAnchor);
        box()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return box()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = box()->textCursor();
        cursor.setPosition(bounded(position));
        box()->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override {
        return shown().mid(startOffset, endOffset - startOffset);
    }
    // The document counts its closing paragraph separator, which the plain text lacks: "abc"
    // counts 4 and gives 3, an empty box counts 1 and gives 0.
    int characterCount() const override { return box()->document()->characterCount() - 1; }
    QRect characterRect(int offset) const override {
        // A cursor of its own, so measuring moves neither the user's caret nor the selection.
        QTextCursor cursor(box()->document());
        cursor.setPosition(bounded(offset));
        QRect r = box()->cursorRect(cursor);
        const QString one = shown().mid(offset, 1);
        // cursorRect gives the caret's thin bar, so the width comes from the character itself, or
        // from a space past the last one.
        r.setWidth(
            box()->fontMetrics().horizontalAdvance(one.isEmpty() ? QStringLiteral(" ") : one));
        return QRect(box()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = box()->viewport()->mapFromGlobal(point);
        // Without this test a point outside the box would still get the nearest position.
        if (!box()->viewport()->rect().contains(local))
            return -1;
        return box()->cursorForPosition(local).position();
    }
    // The box shows its own end; a screen reader does not move it.
    void scrollToSubstring(int, int) override {}
    // The whole text is one run without attributes.
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

  private:
    // The cast holds because the constructor takes nothing but a QPlainTextEdit.
    QPlainTextEdit* box() const { return static_cast<QPlainTextEdit*>(widget()); }
    QString shown() const { return readableText(box()->document()->toPlainText(), true); }
    // The upper bound is the place after the last character, where a caret may stand.
    int bounded(int offset) const { return qBound(0, offset, characterCount()); }
};

// Qt calls this with a class name and the object; null leaves the object to Qt's other factories.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // Qt gives a plain widget the role of a filler, a window too.
    if (className == QLatin1String("QWidget") && widget->isWindow()) {
        // Exact types only: popups and tool windows match neither test and fall through.
        if (widget->windowType() == Qt::Window)
            return new QAccessibleWidget(widget, QAccessible::Window);
        if (widget->windowType() == Qt::Dialog)
            return new QAccessibleWidget(widget, QAccessible::Dialog);
    }
    if (!widget->property(kReadable).toBool())
        return nullptr;
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget))
        return new ReadableTextBox(box);
    return nullptr;
}

// An interface asked for before the widget was marked is made again from the
// factory. Qt makes and keeps one at a widget's first accessibility event
// (naming a control is one) whether or not a screen reader listens yet.
void markReadable(QPlainTextEdit& box) {
    installAccessibility();
    // The mark must be set before the query below, which may itself call the factory, and the
    // factory tests the mark.
    box.setProperty(kReadable, true);
    QAccessibleInterface* kept = QAccessible::queryAccessibleInterface(&box);
    if (kept && !dynamic_cast<ReadableTextBox*>(kept))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(kept));
}

// The role is written only where the text differs and cleared once it no longer does; otherwise an
// entry renamed from a text with controls to a plain one would still be read by its old name.
void setEntryText(QListWidgetItem& item) {
    const QString shown = item.text();
    const QString readable = readableText(shown);
    if (readable != shown)
        item.setData(Qt::AccessibleTextRole, readable);
    else if (item.data(Qt::AccessibleTextRole).isValid())
        item.setData(Qt::AccessibleTextRole, QVariant());
}

}  // namespace

void installAccessibility() {
    // The static's initialiser runs once, so later calls install nothing more.
    static const bool installed = (QAccessible::installFactory(&factory), true);
    Q_UNUSED(installed);
}

QString readableText(const QString& text, bool keepLines) {
    QString readable = text;
    // Replacing in place, one UTF-16 unit for one, keeps the length: "A", TAB, "B" stays three
    // units, with U+FFFD in the middle unless lines are kept.
    for (QChar& c : readable)
        if (isControl(c, keepLines))
            c = QChar::ReplacementCharacter;
    return readable;
}

// Both connections act on later changes only: entries already in the list are not visited until
// their text changes. With the list as context, they end when it is destroyed.
void keepEntriesReadable(QListWidget& list) {
    QListWidget* const l = &list;
    QAbstractItemModel* model = list.model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, l,
                     [l](const QModelIndex&, int first, int last) {
                         for (int row = first; row <= last; ++row)
                             if (QListWidgetItem* item = l->item(row))
                                 setEntryText(*item);
                     });
    QObject::connect(model, &QAbstractItemModel::dataChanged, l,
                     [l](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                         // An empty list of roles means any may have changed. setEntryText's own
                         // write comes back here with just the accessible role and is dropped.
                         if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
                             return;
                         for (int row = from.row(); row <= to.row(); ++row)
                             if (QListWidgetItem* item = l->item(row))
                                 setEntryText(*item);
                     });
}

// One call is enough for the box's life, as the interface reads the document afresh at each
// request.
void keepTextReadable(QPlainTextEdit& box) {
    markReadable(box);
}

}  // namespace platform
