// SPDX-License-Identifier: GPL-3.0-or-later
// The gate itself: holds nest, what waited runs in order after the last one,
// and the boxes hold it while they are open. What each kind of signal does
// while it is held is in test_gate_connect.cpp.
#include "platform/widgets/event_gate.h"
#include "tests/support/scripted_dialogs.h"

#include <QtTest>

using platform::EventGate;

class TestEventGate : public QObject {
    Q_OBJECT
  private slots:
    void deferredRunInOrderAfterTheLastHold();
    void dialogsHoldTheGate();
};

void TestEventGate::deferredRunInOrderAfterTheLastHold() {
    EventGate gate;
    QStringList ran;
    gate.runOrDefer([&] { ran << "now"; });
    QCOMPARE(ran, QStringList{"now"});
    ran.clear();
    {
        EventGate::Hold outer(gate);
        {
            EventGate::Hold inner(gate);
            gate.runOrDefer([&] { ran << "a"; });
        }
        QVERIFY(gate.isHeld());
        gate.runOrDefer([&] {
            ran << "b";
            // This one opens a box of its own: "c" waits for it too.
            EventGate::Hold again(gate);
            QCoreApplication::processEvents();
            ran << "b done";
        });
        gate.runOrDefer([&] { ran << "c"; });
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty());
    }
    QVERIFY(!gate.isHeld());
    QVERIFY(ran.isEmpty());
    QTRY_COMPARE(ran, (QStringList{"a", "b", "b done", "c"}));
}

void TestEventGate::dialogsHoldTheGate() {
    EventGate gate;
    platform::ScriptedDialogs dialogs(gate);
    QList<bool> heldWhileOpen;
    dialogs.whileOpen(
        [&](const platform::ScriptedDialogs::Box&) { heldWhileOpen << gate.isHeld(); });
    dialogs.answer("12");
    dialogs.message("Hola");
    dialogs.message("Error", platform::kCritical, "Tiempo");
    QCOMPARE(dialogs.input("Nuevo tiempo"), QStringLiteral("12"));
    QCOMPARE(dialogs.input("Nuevo tiempo", "Cambio"), QString());  // no answer left: cancel
    dialogs.beep();
    QCOMPARE(heldWhileOpen, (QList<bool>{true, true, true, true}));
    QVERIFY(!gate.isHeld());

    const auto& boxes = dialogs.boxes();
    QCOMPARE(boxes.size(), std::size_t(5));
    QCOMPARE(boxes[0].title, QStringLiteral("Sarvelo"));
    QCOMPARE(boxes[1].style, 16);
    QCOMPARE(boxes[1].title, QStringLiteral("Tiempo"));
    QCOMPARE(boxes[2].kind, platform::ScriptedDialogs::Kind::Input);
    QCOMPARE(boxes[3].title, QStringLiteral("Cambio"));
    QCOMPARE(dialogs.messageTexts(), (QStringList{"Hola", "Error"}));
    QCOMPARE(dialogs.beeps(), 1);
}

QTEST_GUILESS_MAIN(TestEventGate)
#include "test_event_gate.moc"
