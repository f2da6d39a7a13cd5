// SPDX-License-Identifier: GPL-3.0-or-later
// The crop box on its own: every way of changing its edit field, each row
// with what the box tells (the KeyPress codes of its refusals), the text it
// shows after and what the clipboard holds.
#include "station/crop_choice_box.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace {

// One crop box in a top window. The top is declared first because the two children take its
// address, and as their parent it deletes them with itself.
struct Window {
    QWidget top;
    CropChoiceBox* box = new CropChoiceBox(&top);
    QLineEdit* other = new QLineEdit(&top);
    QLineEdit* field() const { return box->lineEdit(); }
};

using Action = std::function<void(Window&)>;

// The lambda copies its arguments, since the rows are built once and run much later; the window
// comes in only when the row runs.
Action key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return [=](Window& w) { QTest::keyClick(w.field(), k, mods); };
}

// The character travels in the event's text with an unknown key, for characters such as the euro
// sign that are given here by text and not by key.
Action typed(const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return [=](Window& w) {
        QTest::sendKeyEvent(QTest::Click, w.field(), Qt::Key_unknown, text, mods);
    };
}

// Chooses the entry of the field's own menu that Qt's edit fields caption so.
Action menuEntry(const char* caption) {
    // Only the pointer to the caption is kept, so it must outlive the table; the rows pass string
    // literals.
    return [=](Window& w) {
        QContextMenuEvent ask(QContextMenuEvent::Mouse, QPoint(5, 5),
                              w.field()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w.field(), &ask);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // Qt writes the shortcut behind a tab, so the text is cut there before comparing: "&Copy"
        // and a tab with "Ctrl+C" gives "&Copy".
        for (QAction* entry : menu->actions())
            if (entry->text().section(u'\t', 0, 0) == QLineEdit::tr(caption))
                entry->trigger();
        // Triggering an entry from code leaves the popup open, and an open popup would take the
        // input of the next row.
        menu->close();
    };
}

// Plays an input method: a commit string is finished text, a preedit string is text still being
// composed. The rows send one or the other.
void committed(Window& w, const QString& commit, const QString& preedit = {}) {
    QInputMethodEvent typed(preedit, {});
    typed.setCommitString(commit);
    QApplication::sendEvent(w.field(), &typed);
}

void dropped(Window& w) {
    QMimeData text;
    text.setText(QStringLiteral("PERA"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.field(), &enter);
    QVERIFY(!enter.isAccepted());
    // The drop is sent although the enter was refused, so the row also shows that a drop arriving
    // anyway leaves "UVA" in place.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.field(), &drop);
}

// As from the mouse: a turn the field leaves goes on to the box.
void wheelDown(Window& w) {
    QWheelEvent turn(QPointF(5, 5), w.field()->mapToGlobal(QPointF(5, 5)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event goes straight to notify, because sendEvent would clear the spontaneous mark again.
    QSpontaneKeyEvent::setSpontaneous(&turn);
    QApplication::instance()->notify(w.field(), &turn);
}

// One row of the table. The defaults are the state before the action, "UVA" shown and "PERA" on
// the clipboard, so a row names only what differs.
struct Way {
    const char* name;
    Action act;
    QList<int> told;                        // the codes of the refusals, in order
    QString shows = QStringLiteral("UVA");  // the text after
    QString clipboard = QStringLiteral("PERA");
};

// The whole field is selected beforehand, so copying replaces "PERA" by "UVA". It stands before
// the table, which copies it while being initialised.
const QString kCopied = QStringLiteral("UVA");

// The codes are those of the characters or control keys: V is the 22nd letter, so every paste, by
// key, menu or middle button, tells 22, and every cut tells 24.
const std::vector<Way> kWays{
    {"letter", key(Qt::Key_P), {'p'}},
    {"letter to the box itself", [](Window& w) { QTest::keyClick(w.box, Qt::Key_P); }, {'p'}},
    {"letter beyond Latin-1", typed(QString(QChar(0x20AC))), {0x20AC}},
    {"AltGr character", typed(QStringLiteral("@"), Qt::ControlModifier | Qt::AltModifier), {'@'}},
    {"Backspace", key(Qt::Key_Backspace), {8}},
    {"Return", key(Qt::Key_Return), {13}},
    {"Escape", key(Qt::Key_Escape), {27}},
    {"Delete", key(Qt::Key_Delete), {127}},
    {"Ctrl+Backspace", key(Qt::Key_Backspace, Qt::ControlModifier), {8}},
    {"Ctrl+Delete", key(Qt::Key_Delete, Qt::ControlModifier), {127}},
    {"Ctrl+V", key(Qt::Key_V, Qt::ControlModifier), {22}},
    {"Shift+Insert", key(Qt::Key_Insert, Qt::ShiftModifier), {22}},
    {"Ctrl+X", key(Qt::Key_X, Qt::ControlModifier), {24}},
    {"Shift+Delete", key(Qt::Key_Delete, Qt::ShiftModifier), {24}},
    {"Ctrl+Z", key(Qt::Key_Z, Qt::ControlModifier), {26}},
    {"middle button", [](Window& w) { QTest::mouseClick(w.field(), Qt::MiddleButton); }, {22}},
    {"input method commit", [](Window& w) { committed(w, QStringLiteral("ñ")); }, {0xF1}},
    {"input method composing", [](Window& w) { committed(w, {}, QStringLiteral("n")); }, {}},
    {"drop", dropped, {}},
    {"menu: undo", menuEntry("&Undo"), {26}},
    {"menu: redo", menuEntry("&Redo"), {25}},
    {"menu: cut", menuEntry("Cu&t"), {24}},
    {"menu: paste", menuEntry("&Paste"), {22}},
    {"menu: delete", menuEntry("Delete"), {127}},
    {"menu: copy", menuEntry("&Copy"), {}, kCopied, kCopied},
    {"menu: select all", menuEntry("Select All"), {}},
    {"Ctrl+C", key(Qt::Key_C, Qt::ControlModifier), {}, kCopied, kCopied},
    {"Ctrl+A", key(Qt::Key_A, Qt::ControlModifier), {}},
    {"Left", key(Qt::Key_Left), {}},
    {"Down picks the next crop", key(Qt::Key_Down), {}, QStringLiteral("ZANAHORIA")},
    {"wheel without the focus",
     [](Window& w) {
         // Moves the focus off the crop box first; the same turn must then leave "UVA" chosen.
         w.other->setFocus();
         wheelDown(w);
     },
     {}},
    {"wheel with the focus", wheelDown, {}, QStringLiteral("ZANAHORIA")},
};

}  // namespace

class TestCropChoiceBox : public QObject {
    Q_OBJECT
  private slots:
    void changes_data() {
        // Only the index goes through Qt's test data, so Way, with its function inside, needs no
        // registration as a meta type.
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < kWays.size(); ++i)
            QTest::newRow(kWays[i].name) << int(i);
    }
    void changes() {
        QFETCH(int, row);
        const Way& way = kWays[static_cast<std::size_t>(row)];
        Window w;
        w.box->addItems(
            {QStringLiteral("CAFE"), QStringLiteral("UVA"), QStringLiteral("ZANAHORIA")});
        // "UVA" is the middle entry, so a step down has somewhere to go and would show as
        // "ZANAHORIA".
        w.box->setCurrentIndex(1);
        w.top.show();
        QVERIFY(QTest::qWaitForWindowActive(&w.top));
        w.box->setFocus();
        // With all the text selected, a cut, paste or delete that got through would change the
        // field.
        w.field()->selectAll();
        QApplication::clipboard()->setText(QStringLiteral("PERA"));
        // The spy starts after the preparation, so it holds only what the action itself causes.
        QSignalSpy told(w.box, &CropChoiceBox::changeRefused);

        way.act(w);

        QList<int> codes;
        for (const QList<QVariant>& signal : told)
            codes << signal.at(0).toInt();
        QCOMPARE(codes, way.told);
        QCOMPARE(w.field()->text(), way.shows);
        QCOMPARE(w.box->currentText(), way.shows);
        QCOMPARE(QApplication::clipboard()->text(), way.clipboard);
    }
};

QTEST_MAIN(TestCropChoiceBox)
#include "test_crop_choice_box.moc"
