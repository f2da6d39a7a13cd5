// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/crop_choice_box.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace {

// The control code a Ctrl+letter chord types.
constexpr int ctrl(char letter) {
    return letter - '@';
}
constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kDelete = 127;
constexpr int kPaste = ctrl('V');

// The field's editing actions, by their usual keys. Those with a caption make
// the field's own menu, in this order; the two allowed do what Qt's edit
// field does, the others are refused with the code in the row.
struct EditingAction {
    QKeySequence::StandardKey keys;
    const char* caption = nullptr;  // QLineEdit's own, so Qt's translations name it
    int refusedAs = 0;
    void (*allowed)(QLineEdit&) = nullptr;
    bool endsGroup = false;  // a separator follows it in the menu
};

constexpr EditingAction kEditing[] = {
    {.keys = QKeySequence::Undo, .caption = "&Undo", .refusedAs = ctrl('Z')},
    {.keys = QKeySequence::Redo, .caption = "&Redo", .refusedAs = ctrl('Y'), .endsGroup = true},
    {.keys = QKeySequence::Cut, .caption = "Cu&t", .refusedAs = ctrl('X')},
    {.keys = QKeySequence::Copy, .caption = "&Copy", .allowed = [](QLineEdit& f) { f.copy(); }},
    {.keys = QKeySequence::Paste, .caption = "&Paste", .refusedAs = kPaste},
    {.keys = QKeySequence::Delete, .caption = "Delete", .refusedAs = kDelete, .endsGroup = true},
    {.keys = QKeySequence::SelectAll,
     .caption = "Select All",
     .allowed = [](QLineEdit& f) { f.selectAll(); }},
    {.keys = QKeySequence::Backspace, .refusedAs = kBackspace},
    {.keys = QKeySequence::DeleteStartOfWord, .refusedAs = kDelete},
    {.keys = QKeySequence::DeleteEndOfWord, .refusedAs = kDelete},
    {.keys = QKeySequence::DeleteEndOfLine, .refusedAs = kDelete},
    {.keys = QKeySequence::DeleteCompleteLine, .refusedAs = kDelete},
};

// A key that puts a character into a line edit, by the rule Qt's own edit
// fields follow: Ctrl alone (or with Shift) never types, AltGr does.
bool typesCharacter(const QKeyEvent& key) {
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// The code a refused key is told with; 0 for a key that leaves the text
// alone (Tab, the arrows) or does what is allowed.
int refusedAs(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Backspace:
            return kBackspace;
        // They change nothing here, but are character keys the refusal has
        // always answered with its beep.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return kEnter;
        case Qt::Key_Escape:
            return kEscape;
        default:
            break;
    }
    if (typesCharacter(key))
        return key.text().at(0).unicode();
    for (const EditingAction& action : kEditing)
        if (key.matches(action.keys))
            return action.refusedAs;
    return key.key() == Qt::Key_Delete ? kDelete : 0;
}

bool isMiddleButton(const QEvent& event) {
    return static_cast<const QMouseEvent&>(event).button() == Qt::MiddleButton;
}

}  // namespace

CropChoiceBox::CropChoiceBox(QWidget* parent) : QComboBox(parent) {
    // Editable for its field's look and selection; the list is filled by the
    // program alone.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Not focused by the wheel: a turn over it must not pick crops.
    setFocusPolicy(Qt::StrongFocus);
    // The box forwards some events to its field by calling it directly, past
    // the field's filters: both are watched.
    lineEdit()->installEventFilter(this);
}

bool CropChoiceBox::event(QEvent* event) {
    return refuses(*event, nullptr) || QComboBox::event(event);
}

bool CropChoiceBox::eventFilter(QObject* watched, QEvent* event) {
    QLineEdit* field = lineEdit();
    if (field && watched == field && refuses(*event, field))
        return true;
    return QComboBox::eventFilter(watched, event);
}

bool CropChoiceBox::refuses(QEvent& event, QLineEdit* field) {
    switch (event.type()) {
        case QEvent::KeyPress:
            return tell(refusedAs(static_cast<const QKeyEvent&>(event)));
        case QEvent::InputMethod:
            return refusesInput(static_cast<const QInputMethodEvent&>(event));
        // The middle button pastes the selection on release.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return isMiddleButton(event);
        case QEvent::MouseButtonRelease:
            return isMiddleButton(event) && tell(kPaste);
        case QEvent::ContextMenu:
            if (field)
                showMenu(*field, static_cast<QContextMenuEvent&>(event).globalPos());
            return field != nullptr;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event.ignore();
            return true;
        case QEvent::Wheel:
            // A turn while the pointer merely passes over the box would pick
            // crops; with the focus it moves the choice as the arrows do.
            if (hasFocus())
                return false;
            event.ignore();
            return true;
        default:
            return false;
    }
}

bool CropChoiceBox::tell(int keyAscii) {
    if (keyAscii == 0)
        return false;
    emit changeRefused(keyAscii);
    return true;
}

// What an input method commits is typed; what it composes would already take
// the selection's place, so it is refused too, untold until it commits.
bool CropChoiceBox::refusesInput(const QInputMethodEvent& input) {
    if (!input.commitString().isEmpty())
        return tell(input.commitString().at(0).unicode());
    return !input.preeditString().isEmpty() || input.replacementLength() > 0;
}

// The field's own menu, built from its editing actions: the refused entries
// are there, so that choosing one is answered as its key is.
void CropChoiceBox::showMenu(QLineEdit& field, const QPoint& at) {
    auto* menu = new QMenu(&field);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const EditingAction& row : kEditing) {
        if (!row.caption)
            continue;
        const QString keys = QKeySequence(row.keys).toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(QLineEdit::tr(row.caption) +
                                          (keys.isEmpty() ? QString() : u'\t' + keys));
        if (row.allowed) {
            action->setEnabled(!field.text().isEmpty());
            connect(action, &QAction::triggered, &field, [&field, f = row.allowed] { f(field); });
        } else {
            connect(action, &QAction::triggered, this,
                    [this, code = row.refusedAs] { tell(code); });
        }
        if (row.endsGroup)
            menu->addSeparator();
    }
    menu->popup(at);
}
