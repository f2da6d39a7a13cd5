// SPDX-License-Identifier: GPL-3.0-or-later
// The station by keyboard and wheel (Tab leaves the combo box, its edit field
// refuses every way of changing it, Enter presses and searches, Escape closes
// the fixed-text windows) and the layout points a person sees: the main
// window's client area and the project message's whole lines.
#include "station/frmacerca.h"
#include "station/frmayuda.h"
#include "station/mdiprincipal.h"
#include "tests/support/station_fixture.h"
#include "tests/support/when_box_opens.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace {

// The station window shown and active, so that the keyboard reaches it.
bool showActive(frmriego& w) {
    // Gives false when the window does not become active in time, so callers check it before
    // sending keys or reading the focus.
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// Gives the name of the nearest named widget from the focused one upwards, or an empty string when
// nothing has the focus or no ancestor is named.
QString focusedName() {
    QWidget* f = QApplication::focusWidget();
    // The combo box's edit field stands for the combo box.
    while (f && f->objectName().isEmpty())
        f = f->parentWidget();
    return f ? f->objectName() : QString();
}

// A wheel turn delivered as the window system delivers it (spontaneous), so
// that Qt's focus-by-wheel rule applies as for a real mouse.
void turnWheel(QWidget* over, int steps) {
    // Aims at the middle of the widget. A step is 120 units of wheel angle, so -1 step is one
    // notch down.
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, steps * 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Handed to notify directly, since sendEvent would reset the spontaneous mark and the turn
    // would count as made by the program.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(over, &wheel);
}

}  // namespace

// Each test builds its own windows and dialogs, so no choice, focus or recorded box is carried
// from one row to the next.
class TestKeyboardAndLayout : public QObject {
    Q_OBJECT

  private slots:
    void tabLeavesTheComboAndGoesRound_data() {
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("visits");
        // Only enabled controls that take the focus, in their designed order.
        const QStringList atLoad{"cboCultivos", "lstRegar", "chkp0",     "chkp1",
                                 "chkp2",       "cmdSalir", "cmdQuitar", "txtBuscar",
                                 "cmdBuscar",   "chkp3",    "cmdEnviar"};
        // Going backwards starts at the same control and then takes the others from the end:
        // cboCultivos, cmdEnviar, chkp3, and so on down to lstRegar. The loop stops before index
        // 0, which is already there.
        QStringList reversed{atLoad.first()};
        for (qsizetype i = atLoad.size() - 1; i > 0; --i)
            reversed << atLoad[i];
        QTest::newRow("Tab at load") << false << false << atLoad;
        QTest::newRow("Shift+Tab at load") << true << false << reversed;
        // In a run the combo box, the search and the wells are locked.
        QTest::newRow("Tab in a run")
            << false << true
            << QStringList{"lstRegar", "cmdModifica", "cmdDetener", "cmdSalir", "cmdEnviar"};
    }
    // Walks the whole circle of controls by key and compares the names visited with the row, so a
    // control that traps the key, is skipped or comes out of order shows up in the list.
    void tabLeavesTheComboAndGoesRound() {
        QFETCH(bool, backwards);
        QFETCH(bool, running);
        QFETCH(QStringList, visits);
        StationFixture f;
        QVERIFY(f.loaded);
        // Starting a run needs a chosen crop. The combo box is locked afterwards, so the focus is
        // put on lstRegar, where the row's list begins.
        if (running) {
            f.choose(QStringLiteral("UVA"));
            f.confirmAndStart();
            f.w().lstRegar->setFocus();
        }
        QVERIFY(showActive(f.w()));
        // The focus can settle a little after the window becomes active, so the starting point is
        // waited for.
        QTRY_COMPARE(focusedName(), visits.first());
        QStringList seen{focusedName()};
        for (qsizetype i = 0; i < visits.size(); ++i) {
            // The key goes to whatever has the focus now, so each press goes on from where the
            // last one led. Five visits take five presses and leave six names, the last being the
            // first again.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            seen << focusedName();
        }
        QCOMPARE(seen, visits + QStringList{visits.first()});
        // Tab must pass through the combo box's edit field without counting as a refused key.
        QCOMPARE(f.dialogs.beeps(), 0);
    }

    // Every way of changing the edit field is refused with one beep and
    // changes nothing, the clipboard included; the rest passes silently.
    void comboFieldRefusesChanges_data() {
        // The text is both the row's name and what the test compares to pick its action, so a new
        // row needs a branch spelled the same; without one it fails with "no such row".
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("beeps");
        const std::pair<const char*, int> rows[] = {
            {"letter", 1},
            {"letter beyond Latin-1", 1},
            {"Backspace", 1},
            {"Delete", 1},
            {"Ctrl+V", 1},
            {"Shift+Insert", 1},
            {"Ctrl+X", 1},
            {"Shift+Delete", 1},
            {"Ctrl+Backspace", 1},
            {"Ctrl+Z", 1},
            {"middle button", 1},
            {"menu: paste", 1},
            {"menu: cut", 1},
            {"menu: delete", 1},
            {"input method", 1},
            {"Ctrl+C", 0},
            {"Ctrl+A", 0},
            {"Left", 0},
            {"End", 0},
            {"Return", 1},
            {"Escape", 1},
        };
        for (const auto& [how, beeps] : rows)
            QTest::newRow(how) << QString::fromLatin1(how) << beeps;
    }
    // Prepares a selected "UVA" in the field and "PERA" on the clipboard, performs one action,
    // then compares field, station, beeps and clipboard with what they were.
    void comboFieldRefusesChanges() {
        QFETCH(QString, how);
        QFETCH(int, beeps);
        StationFixture f;
        QVERIFY(f.loaded);
        QVERIFY(showActive(f.w()));
        f.choose(QStringLiteral("UVA"));
        QLineEdit* field = f.w().cboCultivos->lineEdit();
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("PERA"));
        field->selectAll();
        // Cleared after the crop is chosen, so that only beeps and boxes of the action are
        // counted.
        f.dialogs.clear();
        // Taken last, so nothing done in the preparation can look like a change.
        const QStringList before = f.snapshot();

        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::keyClick(field, k, mods);
        };
        const auto menuEntry = [&](const char* name) {
            QContextMenuEvent ask(QContextMenuEvent::Mouse, QPoint(5, 5),
                                  field->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(field, &ask);
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction* entry = nullptr;
            for (QAction* a : menu->actions())
                if (a->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr(name))
                    entry = a;
            // Cut and delete need the selection and paste needs text on the clipboard; both were
            // prepared above. Checking that the entry is enabled keeps a row from passing merely
            // because nothing could be triggered.
            QVERIFY2(entry && entry->isEnabled(), name);
            entry->trigger();
            // Triggering does not close the popup, which would otherwise keep the keyboard.
            menu->close();
        };
        if (how == "letter")
            QTest::keyClicks(field, QStringLiteral("p"));
        else if (how == "letter beyond Latin-1")
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(QChar(0x20AC)),
                                Qt::NoModifier);
        else if (how == "Backspace")
            key(Qt::Key_Backspace);
        else if (how == "Delete")
            key(Qt::Key_Delete);
        else if (how == "Ctrl+V")
            key(Qt::Key_V, Qt::ControlModifier);
        else if (how == "Shift+Insert")
            key(Qt::Key_Insert, Qt::ShiftModifier);
        else if (how == "Ctrl+X")
            key(Qt::Key_X, Qt::ControlModifier);
        else if (how == "Shift+Delete")
            key(Qt::Key_Delete, Qt::ShiftModifier);
        else if (how == "Ctrl+Backspace")
            key(Qt::Key_Backspace, Qt::ControlModifier);
        else if (how == "Ctrl+Z")
            key(Qt::Key_Z, Qt::ControlModifier);
        else if (how == "middle button")
            QTest::mouseClick(field, Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
        else if (how == "menu: paste")
            menuEntry("&Paste");
        else if (how == "menu: cut")
            menuEntry("Cu&t");
        else if (how == "menu: delete")
            menuEntry("Delete");
        else if (how == "input method") {
            // An input method delivers finished text without any key press, so it reaches the
            // field by another path than the letter rows.
            QInputMethodEvent typed;
            typed.setCommitString(QStringLiteral("ñ"));
            QApplication::sendEvent(field, &typed);
        } else if (how == "Ctrl+C")
            key(Qt::Key_C, Qt::ControlModifier);
        else if (how == "Ctrl+A")
            key(Qt::Key_A, Qt::ControlModifier);
        else if (how == "Left")
            key(Qt::Key_Left);
        else if (how == "End")
            key(Qt::Key_End);
        else if (how == "Return")
            key(Qt::Key_Return);
        else if (how == "Escape")
            key(Qt::Key_Escape);
        else
            QFAIL("no such row");

        QCOMPARE(field->text(), QStringLiteral("UVA"));
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.dialogs.beeps(), beeps);
        // A refusal beeps and also records one box, so both counts follow the same column.
        QCOMPARE(int(f.dialogs.boxes().size()), beeps);
        // Copying is allowed; cutting would have put "UVA" there.
        QCOMPARE(clipboard->text(), how == "Ctrl+C" ? QStringLiteral("UVA") : "PERA");
    }

    void wheelOverTheCombo_data() {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("overField");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("not focused, over the field") << false << true << QStringList{};
        QTest::newRow("not focused, over the arrow") << false << false << QStringList{};
        // As Down twice from "CAFE": each new choice is taken, as a click.
        QTest::newRow("focused") << true << true << QStringList{"DURAZNO", "FRESA"};
    }
    // Turns two notches down from "CAFE". With the focus, both steps land in the list; without it,
    // the choice, the list and the focus must all stay as they were.
    void wheelOverTheCombo() {
        QFETCH(bool, focused);
        QFETCH(bool, overField);
        QFETCH(QStringList, list);
        StationFixture f;
        QVERIFY(f.loaded);
        QVERIFY(showActive(f.w()));
        // Setting the index from code adds nothing to the list: the rows without the focus still
        // expect it empty.
        f.w().cboCultivos->setCurrentIndex(0);
        // The focused rows need no step here, because the combo box has the focus once the window
        // is active.
        if (!focused) {
            f.w().txtBuscar->setFocus();
            QTRY_COMPARE(focusedName(), QStringLiteral("txtBuscar"));
        }
        // The edit field is a child of the combo box, so a turn can arrive at either, and both
        // must follow the same rule.
        QWidget* over =
            overField ? static_cast<QWidget*>(f.w().cboCultivos->lineEdit()) : f.w().cboCultivos;
        turnWheel(over, -1);
        turnWheel(over, -1);
        QCOMPARE(f.list(), list);
        QCOMPARE(f.w().cboCultivos->currentText(),
                 focused ? QStringLiteral("FRESA") : QStringLiteral("CAFE"));
        // A wheel turn may not pull the focus over to the combo box.
        QCOMPARE(focusedName(), focused ? QStringLiteral("cboCultivos") : "txtBuscar");
        QCOMPARE(f.dialogs.beeps(), 0);
    }

    // Return and the keypad's Enter are different key codes in Qt, so each has its own row.
    void enterInTheSearchFieldSearches_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void enterInTheSearchFieldSearches() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        StationFixture f;
        QVERIFY(f.loaded);
        QVERIFY(showActive(f.w()));
        f.w().txtBuscar->setFocus();
        // Typed in lower case with a blank on each side; the field must end as "MANZANA", which
        // shows that the search trims and capitalises what it was given.
        QTest::keyClicks(f.w().txtBuscar, QStringLiteral(" manzana "));
        QTest::keyClick(f.w().txtBuscar, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.w().txtBuscar->text(), QStringLiteral("MANZANA"));
        QCOMPARE(f.list(), QStringList{QStringLiteral("MANZANA")});
        // The expected time is asked of the fixture, so this row does not depend on a fixed
        // number.
        QCOMPARE(f.w().lbltriego->text(), QString::number(f.tiempo(QStringLiteral("MANZANA"))));
        QVERIFY(f.dialogs.boxes().empty());
    }

    // The last column is how many times the button must act, counted by the reminders it leaves.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("removals");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
        QTest::newRow("Ctrl+Return is not a press")
            << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
    }
    void enterPressesTheFocusedButton() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, removals);
        StationFixture f;
        QVERIFY(f.loaded);
        QVERIFY(showActive(f.w()));
        f.w().cmdQuitar->setFocus();
        QTRY_COMPARE(focusedName(), QStringLiteral("cmdQuitar"));
        // On the empty list the removal answers with its reminder.
        QTest::keyClick(f.w().cmdQuitar, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // One removal expects one reminder, none expects an empty list, so an extra press fails as
        // much as a missing one.
        QStringList expected;
        for (int i = 0; i < removals; ++i)
            expected << QStringLiteral("M:No hay cultivos que quitar|48|Recordatorio del Sistema");
        QCOMPARE(boxTexts(f.dialogs), expected);
        // A disabled button is never pressed.
        f.dialogs.clear();
        // The key is sent to the button itself, so it arrives whether or not the button could take
        // the focus; cmdInicio must still be disabled after it.
        f.w().cmdListo->setFocus();
        QTest::keyClick(f.w().cmdListo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!f.w().cmdInicio->isEnabled());
    }

    // Deleting on close turns closing into something the test can see: the guarded pointers become
    // null once the windows are gone.
    void escapeClosesTheFixedTextWindows() {
        QPointer<QWidget> help = new frmAyuda;
        QPointer<QWidget> about = new frmAcerca;
        for (QWidget* w : {help.data(), about.data()}) {
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->show();
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            auto* box = w->findChild<QPlainTextEdit*>();
            QVERIFY(box);
            // Escape is pressed in the text box, not in the window, so the key has to get past the
            // box that fills it with text.
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Escape);
        }
        // Deletion on close happens later, from the event loop, so it is waited for.
        QTRY_VERIFY(!help);
        QTRY_VERIFY(!about);
    }

    // Checks the size of the window as it comes up with a plain show, not maximised. The settings
    // and dialogs are declared before the window, so they are destroyed after it.
    void mainWindowRestoredClientArea() {
        PtyPair pty;
        platform::EventGate gate;
        platform::ScriptedDialogs dialogs{gate};
        platform::StationSettings settings;
        MDIPrincipal main(settings, dialogs);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.centralWidget()->size(), QSize(792, 546));
        // In Qt, bottom() is the last row inside a rectangle. A bar 22 high at the top has its
        // bottom at 21, so the client area must begin at 22, with no gap or overlap.
        QCOMPARE(main.centralWidget()->y(), main.menuBar()->geometry().bottom() + 1);
    }

    // The real box, with the text the menu entry shows: each of its four lines
    // fits the label whole, so none of them breaks.
    void projectMessageLinesStayWhole() {
        StationFixture f;
        QVERIFY(f.loaded);
        // The scripted dialogs only record the message here; the recorded text is then shown by
        // the real ones below.
        f.w().mnuAyuda_AcercadelProyecto->trigger();
        QCOMPARE(f.dialogs.boxes().size(), std::size_t(1));
        const QString text = f.dialogs.boxes()[0].text;

        platform::QtDialogs real(f.gate);
        // The measurements live outside the callback, so they can be checked after the box has
        // closed.
        QStringList lines;
        QList<int> widths;
        int room = 0;
        int height = 0;
        int lineSpacing = 0;
        // Arranged before the message is shown, because that call returns only after the box is
        // closed, and the callback is what closes it.
        whenBoxOpens([&](QWidget* widget) {
            // Measured first, closed always: a check here would leave it open.
            if (auto* label = widget->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                const QFontMetrics metrics(label->font());
                lines = label->text().split(QLatin1Char('\n'));
                for (const QString& line : lines)
                    widths << metrics.horizontalAdvance(line);
                // The contents rectangle leaves out the label's margins, so it is the width the
                // text really has.
                room = label->contentsRect().width();
                height = label->height();
                lineSpacing = metrics.lineSpacing();
            }
            widget->close();
        });
        real.message(text);
        // This also catches a label that was not found: the list would then be empty.
        QCOMPARE(lines.size(), 4);
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(
                widths[i] <= room,
                qPrintable(QStringLiteral("%1 > %2: %3").arg(widths[i]).arg(room).arg(lines[i])));
        // Four lines high: nothing broke over a fifth.
        QVERIFY2(height < 5 * lineSpacing, qPrintable(QString::number(height)));
    }
};

// The tests need a full widget application, for windows, focus and clipboard, which this macro
// creates.
QTEST_MAIN(TestKeyboardAndLayout)
#include "test_keyboard_and_layout.moc"
