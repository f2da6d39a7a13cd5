// SPDX-License-Identifier: GPL-3.0-or-later
// The serial monitor window on a real pseudo-terminal: the test writes the
// station's side on the master end, the window reads the slave end.
#include "monitor/Form1.h"
#include "monitor/text_box.h"
#include "platform/serial/serial_line_opener.h"
#include "platform/widgets/event_gate.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scripted_dialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>

namespace {

const QByteArray kAllWells = "Pozo 1#Pozo 2#Pozo 3#Pozo 4#@";

// "wells|frame so far|crops shown", wells as four Values: "0100|UVA#|\r\nFRESA".
QString state(const Form1& form) {
    QString wells;
    for (const QCheckBox* box : {form.chkPozo1, form.chkPozo2, form.chkPozo3, form.chkPozo4})
        wells += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return wells + QLatin1Char('|') + form.txtTexto->text() + QLatin1Char('|') +
           form.txtCultivos->text();
}

// The other end goes away: the master closes while the number stays taken, so
// the helper's own close later is harmless.
void hangUp(PtyPair& pty) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, pty.masterFd());
    ::close(null);
}

qint64 cpuMicroseconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000LL + use.ru_utime.tv_usec +
           use.ru_stime.tv_usec;
}

}  // namespace

class TestForm1 : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void controls();
    void receiving_data();
    void receiving();
    void newestLinesStayInView();
    void overlongFrameIsDroppedWithItsRest();
    void oldestLinesGoPastTheBound_data();
    void oldestLinesGoPastTheBound();
    void hiddenFrameBoxCatchesUpWhenShown();
    void eventWithoutCharactersChangesNothing();
    void lineGoneKeepsLastFrameWithoutSpinning();
    void unopenablePortEndsStartUp_data();
    void unopenablePortEndsStartUp();
    void lineOpenedWhileTheWindowIsBuilt();

  private:
    // A window on the pair, loaded; wells all ticked by a first frame so that
    // clearing them shows. meanwhile: the port opened as the program does,
    // while the window is built.
    bool openOn(const QString& port, bool meanwhile = false);
    void write(const QByteArray& bytes) { QVERIFY(pty_->write(bytes)); }

    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<platform::EventGate> gate_;
    std::unique_ptr<platform::ScriptedDialogs> dialogs_;
    std::unique_ptr<Form1> form_;
};

void TestForm1::init() {
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isOpen());
    gate_ = std::make_unique<platform::EventGate>();
    dialogs_ = std::make_unique<platform::ScriptedDialogs>(*gate_);
}

void TestForm1::cleanup() {
    form_.reset();
    dialogs_.reset();
    gate_.reset();
    pty_.reset();
}

bool TestForm1::openOn(const QString& port, bool meanwhile) {
    platform::MonitorSettings settings;
    settings.serialPort = port;
    std::unique_ptr<platform::SerialLineOpener> opener;
    if (meanwhile)
        opener = std::make_unique<platform::SerialLineOpener>(port);
    form_ = std::make_unique<Form1>(settings, *dialogs_);
    if (!(opener ? form_->Form_Load(*opener) : form_->Form_Load()))
        return false;
    form_->show();
    return true;
}

void TestForm1::controls() {
    QVERIFY(openOn(pty_->slavePath()));
    Form1& f = *form_;
    QCOMPARE(f.objectName(), QStringLiteral("Form1"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Monitoreo de Cultivos"));
    QCOMPARE(f.size(), QSize(423, 265));

    const struct {
        QWidget* widget;
        const char* name;
        QRect place;
        QString caption;
    } expected[] = {
        {f.chkPozo1, "chkPozo1", {16, 120, 81, 17}, "Pozo 1"},
        {f.chkPozo2, "chkPozo2", {16, 152, 73, 17}, "Pozo 2"},
        {f.chkPozo3, "chkPozo3", {16, 184, 73, 17}, "Pozo 3"},
        {f.chkPozo4, "chkPozo4", {16, 216, 73, 17}, "Pozo 4"},
        {f.txtCultivos, "txtCultivos", {168, 72, 193, 161}, "Cultivos en riego"},
        {f.txtTexto, "txtTexto", {152, 8, 145, 13}, QString()},
    };
    for (const auto& e : expected) {
        QCOMPARE(e.widget->objectName(), QLatin1String(e.name));
        QCOMPARE(e.widget->geometry(), e.place);
        QCOMPARE(e.widget->accessibleName(), e.caption);
    }
    for (QCheckBox* box : {f.chkPozo1, f.chkPozo2, f.chkPozo3, f.chkPozo4}) {
        QCOMPARE(box->text(), box->accessibleName());
        QVERIFY(box->isEnabled());
    }
    QCOMPARE(f.Label1->text(), QStringLiteral("Pozos encendidos"));
    QCOMPARE(f.Label1->pos(), QPoint(16, 88));
    QCOMPARE(f.Label2->text(), QStringLiteral("Cultivos en riego"));
    QCOMPARE(f.Label2->pos(), QPoint(184, 48));
    QVERIFY(!f.txtCultivos->isEnabled());
    QCOMPARE(f.txtCultivos->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.txtCultivos->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!f.txtTexto->isVisible());
    QCOMPARE(state(f), QStringLiteral("0000||"));
    QVERIFY(f.Comm2->port()->isOpen());
    QCOMPARE(f.Comm2->port()->baudRate(), 9600);
    QCOMPARE(f.Comm2->port()->readBufferSize(), 1024);
}

void TestForm1::receiving_data() {
    // Each write is read by itself; the state after it follows.
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("states");

    QTest::newRow("three pieces, wells off between them")
        << QList<QByteArray>{"MANZANA#NARAN", "JA#Pozo 2#", "@"}
        << QStringList{"0000|MANZANA#NARAN|", "0000|MANZANA#NARANJA#Pozo 2#|",
                       "0100||\r\nMANZANA\r\nNARANJA"};
    QTest::newRow("the same frame whole") << QList<QByteArray>{"MANZANA#NARANJA#Pozo 2#@"}
                                          << QStringList{"0100||\r\nMANZANA\r\nNARANJA"};
    QTest::newRow("@ alone clears the wells, adds nothing")
        << QList<QByteArray>{"@"} << QStringList{"0000||"};
    QTest::newRow("only Pozo 3") << QList<QByteArray>{"Pozo 3#@"} << QStringList{"0010||"};
    QTest::newRow("case and spacing make crops")
        << QList<QByteArray>{"POZO 1#Pozo1#pozo 1#Pozo 4#@"}
        << QStringList{"0001||\r\nPOZO 1\r\nPozo1\r\npozo 1"};
    QTest::newRow("## gives an empty line")
        << QList<QByteArray>{"UVA##Pozo 1#@"} << QStringList{"1000||\r\nUVA\r\n"};
    QTest::newRow("a frame twice lists its crops twice")
        << QList<QByteArray>{"UVA#Pozo 1#@", "UVA#Pozo 1#@"}
        << QStringList{"1000||\r\nUVA", "1000||\r\nUVA\r\nUVA"};
    QTest::newRow("text after the last # is dropped")
        << QList<QByteArray>{"UVA#Pozo 1#Pozo 2@"} << QStringList{"1000||\r\nUVA"};
    QTest::newRow("end of one frame and start of the next in one read")
        << QList<QByteArray>{"MANZANA#Pozo 1#@UVA#", "Pozo 2#@"}
        << QStringList{"0000|MANZANA#Pozo 1#@UVA#|", "1100||\r\nMANZANA\r\n@UVA"};
    QTest::newRow("NUL passes like any character")
        << QList<QByteArray>{QByteArray("A\0B#@", 5)}
        << QStringList{QStringLiteral("0000||\r\nA") + QChar(0) + QLatin1Char('B')};
    QTest::newRow("a frame longer than the read buffer, in one write")
        << QList<QByteArray>{QByteArray("MANZANA#").repeated(150) + "Pozo 1#@"}
        << QStringList{QStringLiteral("1000||") + QStringLiteral("\r\nMANZANA").repeated(150)};
    QTest::newRow("Windows-1252 bytes")
        << QList<QByteArray>{"PI\xD1" "A#LIM\xD3N#@"} << QStringList{"0000||\r\nPIÑA\r\nLIMÓN"};
}

void TestForm1::receiving() {
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, states);
    QVERIFY(openOn(pty_->slavePath()));
    write(kAllWells);
    QTRY_COMPARE(state(*form_), QStringLiteral("1111||"));
    for (int i = 0; i < writes.size(); ++i) {
        write(writes[i]);
        QTRY_COMPARE(state(*form_), states[i]);
    }
}

void TestForm1::newestLinesStayInView() {
    QVERIFY(openOn(pty_->slavePath()));
    write(QByteArray("UVA#").repeated(40) + "@");
    QTRY_COMPARE(form_->txtCultivos->text().size(), 40 * 5);
    const QScrollBar* bar = form_->txtCultivos->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestForm1::overlongFrameIsDroppedWithItsRest() {
    QVERIFY(openOn(pty_->slavePath()));
    QSignalSpy reads(form_->Comm2->port(), &QIODevice::readyRead);
    const QByteArray piece(1000, 'A');
    for (int k = 1; k <= 32; ++k) {
        write(piece);
        QTRY_COMPARE(form_->txtTexto->text().size(), k * 1000);
    }
    write(piece);  // 33,000 characters and still no "@"
    const QString dropped = QStringLiteral("0000||\r\n[trama descartada: demasiado larga]");
    QTRY_COMPARE(state(*form_), dropped);

    // The rest of the dropped frame shows nothing, its "@" included.
    const int before = reads.count();
    write("AAAA#Pozo 1#@");
    QTRY_VERIFY(reads.count() > before);
    QCOMPARE(state(*form_), dropped);

    write("UVA#Pozo 2#@");
    QTRY_COMPARE(state(*form_),
                 QStringLiteral("0100||\r\n[trama descartada: demasiado larga]\r\nUVA"));
}

void TestForm1::oldestLinesGoPastTheBound_data() {
    // Crop token n is its number, then filler: lines of a few characters meet
    // the bound on lines, long ones the bound on characters; line breaks
    // inside a token make several shown lines of one.
    QTest::addColumn<QByteArray>("filler");
    QTest::addColumn<int>("perFrame");
    QTest::newRow("short lines") << QByteArray() << 1000;
    QTest::newRow("long lines") << QByteArray(995, 'A') << 30;
    QTest::newRow("line breaks inside tokens") << QByteArray("\rX\nY\r\nZ\n\r") << 1000;
}

void TestForm1::oldestLinesGoPastTheBound() {
    QFETCH(QByteArray, filler);
    QFETCH(int, perFrame);
    QVERIFY(openOn(pty_->slavePath()));
    const TextBox& box = *form_->txtCultivos;
    const QString notice = Form1::olderLinesRemovedLine();
    const auto asShown = [](const QString& text) {
        auto document = std::make_unique<QTextDocument>();
        document->setPlainText(text);
        return document;
    };
    // The document shown holds the same lines as the text kept.
    const auto shownAsKept = [&box, &asShown] {
        return box.document()->toPlainText() == asShown(box.text())->toPlainText();
    };

    QString all;  // every line sent, as the box would hold it without a bound
    int next = 0;
    QString before;
    for (int frame = 0; !box.text().startsWith(notice); ++frame) {
        QVERIFY2(frame < 200, "the bound is never reached");
        // Below the bound nothing is taken: the box is exactly what was sent.
        QCOMPARE(box.text(), all);
        QVERIFY(box.document()->blockCount() <= Form1::kKeptLines);
        QVERIFY(box.text().size() <= Form1::kKeptChars);
        before = all;
        QByteArray bytes;
        for (int i = 0; i < perFrame; ++i, ++next) {
            const QByteArray token = QByteArray::number(next) + filler;
            bytes += token + '#';
            all += QStringLiteral("\r\n") + QString::fromLatin1(token);
        }
        // In pieces that the window reads one by one: the terminal holds only
        // so much.
        for (qsizetype at = 0; at < bytes.size(); at += 4096) {
            write(bytes.mid(at, 4096));
            const qsizetype gathered = qMin(at + 4096, bytes.size());
            QVERIFY(QTest::qWaitFor(
                [this, gathered] { return form_->txtTexto->text().size() == gathered; }));
        }
        write("Pozo 2#@");
        QTRY_VERIFY(box.text() != before);
        QTRY_COMPARE(form_->txtTexto->text(), QString());
    }

    // Past the bound: the first line says so, what follows is the end of all
    // that was sent from a line break on, so the newest lines are whole, and
    // the box is within its bound.
    const QString text = box.text();
    QVERIFY(text.startsWith(notice + QStringLiteral("\r\n")));
    const QString kept = text.mid(notice.size() + 2);
    QVERIFY(kept.size() < all.size() && all.endsWith(kept));
    const qsizetype cut = all.size() - kept.size();
    const QChar last = all.at(cut - 1);
    QVERIFY(last == u'\n' || (last == u'\r' && !kept.startsWith(u'\n')));
    QVERIFY(box.document()->blockCount() <= Form1::kKeptLines);
    QVERIFY(text.size() <= Form1::kKeptChars);
    QVERIFY(box.document()->blockCount() > Form1::kKeptLines / 2 ||
            text.size() > Form1::kKeptChars / 2);
    QCOMPARE(box.document()->firstBlock().text(), notice);
    QVERIFY(shownAsKept());
    QCOMPARE(form_->chkPozo2->checkState(), Qt::Checked);

    // The next frame adds its lines as before, under the same first line.
    write("UVA#Pozo 1#@");
    QTRY_COMPARE(box.text(), text + QStringLiteral("\r\nUVA"));
    QVERIFY(shownAsKept());
    const QScrollBar* bar = box.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
}

void TestForm1::hiddenFrameBoxCatchesUpWhenShown() {
    // The frame being gathered is kept out of the hidden box's document;
    // showing the box shows what it holds.
    QVERIFY(openOn(pty_->slavePath()));
    write("UVA#\r\nFRE");
    QTRY_COMPARE(form_->txtTexto->text(), QStringLiteral("UVA#\r\nFRE"));
    QCOMPARE(form_->txtTexto->document()->toPlainText(), QString());
    form_->txtTexto->show();
    QCOMPARE(form_->txtTexto->document()->toPlainText(), QStringLiteral("UVA#\nFRE"));
    write("SA#");
    QTRY_COMPARE(form_->txtTexto->document()->toPlainText(), QStringLiteral("UVA#\nFRESA#"));
}

void TestForm1::eventWithoutCharactersChangesNothing() {
    QVERIFY(openOn(pty_->slavePath()));
    write("UVA#Pozo 1#@");
    write("");
    QTRY_COMPARE(state(*form_), QStringLiteral("1000||\r\nUVA"));
    write("FRESA#");
    QTRY_COMPARE(state(*form_), QStringLiteral("0000|FRESA#|\r\nUVA"));

    // An event with nothing waiting, then a real line error of the component
    // (a pseudo-terminal refuses DTR).
    form_->Comm2_OnComm();
    QCOMPARE(state(*form_), QStringLiteral("0000|FRESA#|\r\nUVA"));
    QSignalSpy errors(form_->Comm2->port(), &QSerialPort::errorOccurred);
    form_->Comm2->port()->setDataTerminalReady(false);
    QVERIFY(errors.count() > 0);
    QCoreApplication::processEvents();
    QCOMPARE(state(*form_), QStringLiteral("0000|FRESA#|\r\nUVA"));
    QVERIFY(form_->Comm2->port()->isOpen());

    write("Pozo 4#@");
    QTRY_COMPARE(state(*form_), QStringLiteral("0001||\r\nUVA\r\nFRESA"));
}

void TestForm1::lineGoneKeepsLastFrameWithoutSpinning() {
    // The window opens a link, so that the line can come back on another pair.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("linea"));
    QVERIFY(QFile::link(pty_->slavePath(), link));
    QVERIFY(openOn(link));
    write("UVA#Pozo 1#@");
    QTRY_COMPARE(state(*form_), QStringLiteral("1000||\r\nUVA"));
    write("FRESA#Pozo 2#@");
    QTRY_COMPARE(state(*form_), QStringLiteral("0100||\r\nUVA\r\nFRESA"));
    write("MANZANA#");  // a frame cut short by the cable
    QTRY_COMPARE(form_->txtTexto->text(), QStringLiteral("MANZANA#"));

    hangUp(*pty_);
    QTRY_VERIFY(!form_->Comm2->port()->isOpen());
    QVERIFY(form_->Comm2->reopenTimer()->isActive());
    QCOMPARE(form_->Comm2->reopenTimer()->interval(), FrameReader::kReopenIntervalMs);

    // The port is quiet now: over a stretch of event processing it reports
    // almost nothing and the process stays nearly idle.
    QSignalSpy reads(form_->Comm2->port(), &QIODevice::readyRead);
    QSignalSpy errors(form_->Comm2->port(), &QSerialPort::errorOccurred);
    const qint64 cpuBefore = cpuMicroseconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 cpuUsed = cpuMicroseconds() - cpuBefore;
    QCOMPARE(reads.count(), 0);
    QVERIFY2(errors.count() < 5, qPrintable(QString::number(errors.count())));
    QVERIFY2(cpuUsed < wall.elapsed() * 1000 / 3, qPrintable(QString::number(cpuUsed)));

    // The crops stay and the cut frame is forgotten; its piece had already
    // cleared the wells, as every piece does.
    QCOMPARE(state(*form_), QStringLiteral("0000||\r\nUVA\r\nFRESA"));
    form_->tmrReabrir_Timer();  // the dead line cannot be opened
    QVERIFY(!form_->Comm2->port()->isOpen());
    QVERIFY(form_->Comm2->reopenTimer()->isActive());

    // The line comes back under the same name.
    PtyPair again;
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(again.slavePath(), link));
    form_->tmrReabrir_Timer();
    QVERIFY(form_->Comm2->port()->isOpen());
    QVERIFY(!form_->Comm2->reopenTimer()->isActive());
    QVERIFY(again.write("LIMON#Pozo 3#@"));
    QTRY_COMPARE(state(*form_), QStringLiteral("0010||\r\nUVA\r\nFRESA\r\nLIMON"));
    QVERIFY(dialogs_->boxes().empty());
}

void TestForm1::unopenablePortEndsStartUp_data() {
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<bool>("meanwhile");  // opened while the window is built
    QTest::addColumn<QString>("cause");
    for (const bool meanwhile : {false, true}) {
        const char* when = meanwhile ? ", opened meanwhile" : "";
        QTest::addRow("missing%s", when) << false << meanwhile << QStringLiteral("no existe");
        QTest::addRow("in use%s", when) << true << meanwhile << QStringLiteral("otro programa");
    }
}

void TestForm1::unopenablePortEndsStartUp() {
    QFETCH(bool, inUse);
    QFETCH(bool, meanwhile);
    QFETCH(QString, cause);
    QSerialPort holder;
    QString port = QStringLiteral("/dev/sarvelo-no-existe");
    if (inUse) {
        port = pty_->slavePath();
        holder.setPortName(port);
        QVERIFY(holder.open(QIODevice::ReadWrite));
    }
    QVERIFY(!openOn(port, meanwhile));
    QVERIFY(!form_->isVisible());
    QCOMPARE(dialogs_->boxes().size(), size_t(1));
    const auto& box = dialogs_->boxes().front();
    QCOMPARE(box.style, 16);
    QVERIFY2(box.text.contains(port), qPrintable(box.text));
    QVERIFY2(box.text.contains(cause), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("--serial-port")), qPrintable(box.text));
}

void TestForm1::lineOpenedWhileTheWindowIsBuilt() {
    QVERIFY(openOn(pty_->slavePath(), true));
    QVERIFY(dialogs_->boxes().empty());
    QCOMPARE(form_->Comm2->port()->parent(), form_->Comm2);
    write("FRESA#Pozo 2#@");
    QTRY_COMPARE(state(*form_), QStringLiteral("0100||\r\nFRESA"));
}

QTEST_MAIN(TestForm1)
#include "test_form1.moc"
