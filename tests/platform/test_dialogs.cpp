// SPDX-License-Identifier: GPL-3.0-or-later
// The real boxes (offscreen) and the check box values.
#include "platform/widgets/control_values.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/event_gate.h"
#include "tests/support/when_box_opens.h"

#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

// What the code under test writes to standard error (fd 2) while it lives.
class StderrCapture {
  public:
    // Redirects the descriptor itself, so text is caught whichever stream wrote it. A failed
    // QVERIFY returns from the constructor; until dup() succeeds saved_ is -1, and restore() then
    // does nothing.
    StderrCapture() {
        QVERIFY(file_.open());
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        QVERIFY(saved_ >= 0);
        QVERIFY(::dup2(file_.handle(), STDERR_FILENO) >= 0);
    }
    ~StderrCapture() { restore(); }
    // Puts the real standard error back first, so the capture is over after this call.
    QByteArray text() {
        restore();
        // Descriptor 2 was a duplicate of this file's and shared its offset, so the writes left
        // the position at the end.
        file_.seek(0);
        return file_.readAll();
    }

  private:
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        // Marks the work as done: the destructor calls restore() again after text() and must not
        // close the descriptor twice.
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

}  // namespace

// Opens real boxes through QtDialogs. The call under test waits for its box to close, so
// whenBoxOpens() is given the checks and the closing action beforehand. The gate has to be held
// while a box is open and free again afterwards.
class TestDialogs : public QObject {
    Q_OBJECT
  private slots:
    void messageBoxes_data();
    void messageBoxes();
    void inputBox();
    void checkBoxValues();
};

void TestDialogs::messageBoxes_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("shownTitle");
    // Errors and warnings are also written to standard error, in the box's words.
    QTest::addColumn<QByteArray>("standardError");
    // The message is passed with \r\n between its lines; a plain \n is expected here, and one more
    // at the end.
    const QByteArray said = "Linea 1\nLinea <2>\n";
    QTest::newRow("plain, no title")
        << 0 << "" << int(QMessageBox::NoIcon) << "Sarvelo" << QByteArray();
    QTest::newRow("error") << 16 << "Catalogo" << int(QMessageBox::Critical) << "Catalogo" << said;
    QTest::newRow("warning") << 48 << "" << int(QMessageBox::Warning) << "Sarvelo" << said;
}

void TestDialogs::messageBoxes() {
    QFETCH(int, style);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QString, shownTitle);
    QFETCH(QByteArray, standardError);
    platform::EventGate gate;
    platform::QtDialogs dialogs(gate);
    bool seen = false;
    whenBoxOpens([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        QVERIFY(box);
        // A failed QVERIFY in the callback leaves only the callback, so seen tells the test that a
        // message box did arrive.
        seen = true;
        QVERIFY(gate.isHeld());
        QCOMPARE(int(box->icon()), icon);
        QCOMPARE(box->windowTitle(), shownTitle);
        QCOMPARE(box->text(), QStringLiteral("Linea 1\nLinea <2>"));
        // Plain text keeps <2> as written instead of letting it be read as markup.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->buttons().size(), 1);
        box->button(QMessageBox::Ok)->click();
    });
    StderrCapture errors;
    dialogs.message(QStringLiteral("Linea 1\r\nLinea <2>"), platform::MessageStyle(style), title);
    QCOMPARE(errors.text(), standardError);
    QVERIFY(seen);
    QVERIFY(!gate.isHeld());
}

void TestDialogs::inputBox() {
    platform::EventGate gate;
    platform::QtDialogs dialogs(gate);
    whenBoxOpens([&](QWidget* widget) {
        auto* box = qobject_cast<QInputDialog*>(widget);
        QVERIFY(box);
        QVERIFY(gate.isHeld());
        QCOMPARE(box->labelText(), QStringLiteral("Nuevo tiempo:"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Sarvelo"));
        box->setTextValue(QStringLiteral("12"));
        box->accept();
    });
    QCOMPARE(dialogs.input(QStringLiteral("Nuevo tiempo:")), QStringLiteral("12"));

    whenBoxOpens([](QWidget* widget) {
        auto* box = qobject_cast<QInputDialog*>(widget);
        QVERIFY(box);
        box->setTextValue(QStringLiteral("typed, then cancelled"));
        box->reject();
    });
    // Cancelling gives an empty string; the text typed before reject() is dropped.
    QCOMPARE(dialogs.input(QStringLiteral("Nuevo tiempo:"), QStringLiteral("Cambio")), QString());
    QVERIFY(!gate.isHeld());
}

void TestDialogs::checkBoxValues() {
    QCheckBox box(QStringLiteral("Pozo 1"));
    QCOMPARE(platform::checkBoxValue(box), 0);
    // The order enters grayed (2) from ticked and from clear, and leaves it for each of them.
    for (int value : {1, 2, 0, 2, 1})
        QCOMPARE((platform::setCheckBoxValue(box, value), platform::checkBoxValue(box)), value);

    // From grayed, a click toggles between clear and ticked, never back to grayed.
    platform::setCheckBoxValue(box, 2);
    box.show();
    QList<int> afterClicks;
    // Four clicks are enough to come round to grayed again if the box still cycled through three
    // states.
    for (int i = 0; i < 4; ++i) {
        box.click();
        afterClicks << platform::checkBoxValue(box);
    }
    QCOMPARE(afterClicks, (QList<int>{1, 0, 1, 0}));
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
