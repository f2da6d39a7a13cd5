// SPDX-License-Identifier: GPL-3.0-or-later
// The serial line's other end going away and coming back while the station
// sends frames and the monitor receives them, on a real socat pair: first the
// monitor leaves the line and comes back, then the line itself (socat) dies
// and is started again under the same names. Neither window fails, shows a
// box or spins meanwhile, and the monitor shows frames again once it can.
#include "monitor/Form1.h"
#include "monitor/text_box.h"
#include "station/links/status_line.h"
#include "tests/support/pty_pair.h"
#include "tests/support/station_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {

qint64 cpuMicroseconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000LL + use.ru_utime.tv_usec +
           use.ru_stime.tv_usec;
}

// A null-modem cable: socat joining two pseudo-terminals named by links.
class SocatLine {
  public:
    SocatLine() {
        stationEnd = dir_.filePath(QStringLiteral("ttyEstacion"));
        monitorEnd = dir_.filePath(QStringLiteral("ttyMonitor"));
    }
    ~SocatLine() { cut(); }

    bool start() {
        QFile::remove(stationEnd);
        QFile::remove(monitorEnd);
        socat_.start(QStringLiteral("socat"),
                     {QStringLiteral("pty,raw,echo=0,link=") + stationEnd,
                      QStringLiteral("pty,raw,echo=0,link=") + monitorEnd});
        if (!socat_.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!(QFileInfo::exists(stationEnd) && QFileInfo::exists(monitorEnd))) {
            if (clock.elapsed() > 5000 || socat_.state() != QProcess::Running)
                return false;
            QTest::qWait(10);
        }
        return true;
    }
    // The cable pulled: socat dies at once, its pseudo-terminals with it.
    void cut() {
        if (socat_.state() == QProcess::NotRunning)
            return;
        socat_.kill();
        socat_.waitForFinished(5000);
        // Killed, socat leaves its links behind, and the numbers they name
        // soon go to other pseudo-terminals: the names go with the cable.
        QFile::remove(stationEnd);
        QFile::remove(monitorEnd);
    }

    QString stationEnd;
    QString monitorEnd;

  private:
    QTemporaryDir dir_;
    QProcess socat_;
};

class Monitor {
  public:
    explicit Monitor(const QString& port) {
        platform::MonitorSettings settings;
        settings.serialPort = port;
        form = std::make_unique<Form1>(settings, dialogs);
        loaded = form->Form_Load();
    }
    // "wells|crops shown", wells as four Values: "0100|\r\nUVA".
    QString shown() const {
        QString wells;
        for (const QCheckBox* box :
             {form->chkPozo1, form->chkPozo2, form->chkPozo3, form->chkPozo4})
            wells += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        return wells + QLatin1Char('|') + form->txtCultivos->text();
    }

    platform::EventGate gate;
    platform::ScriptedDialogs dialogs{gate};
    std::unique_ptr<Form1> form;
    bool loaded = false;
};

// Presses "&Enviar" every 10 ms for a second of the event loop and returns
// the CPU time the process used meanwhile, in microseconds.
qint64 pressEnviarForASecond(StationFixture& station, int* presses) {
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        station.w().cmdEnviar_Click();
        ++*presses;
    });
    const qint64 before = cpuMicroseconds();
    press.start(10);
    QTest::qWait(1000);
    press.stop();
    return cpuMicroseconds() - before;
}

// The spin guard: a second with the line gone costs well under a quarter of
// a second of CPU. Pressing "&Enviar" a hundred times costs a few ms.
constexpr qint64 kMostCpuMicroseconds = 250000;

}  // namespace

class TestSerialLineFaults : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void monitorLeavesAndComesBack();
    void lineDiesAndIsStartedAgain();
    void writeErrorDropsTheWaitingFrame();
};

void TestSerialLineFaults::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
        QSKIP("socat is not installed (scripts/lib/common.sh installs it)");
}

// The cable stays; the monitor closes its port and opens it again later, and
// the station's next frame is shown.
void TestSerialLineFaults::monitorLeavesAndComesBack() {
    SocatLine line;
    QVERIFY(line.start());
    StationFixture station(line.stationEnd);
    QVERIFY(station.loaded);
    auto monitor = std::make_unique<Monitor>(line.monitorEnd);
    QVERIFY(monitor->loaded);

    station.chooseAll({"UVA", "CAFE"});
    station.setWells({1, 0, 0, 0});
    station.w().cmdEnviar_Click();
    QTRY_COMPARE(monitor->shown(), QStringLiteral("1000|\r\nUVA\r\nCAFE"));

    monitor.reset();
    int presses = 0;
    const qint64 cpu = pressEnviarForASecond(station, &presses);
    qInfo("no reader on the line: %d presses of Enviar, %lld us of CPU in 1 s", presses, cpu);
    QVERIFY2(cpu < kMostCpuMicroseconds, qPrintable(QString::number(cpu)));
    QVERIFY(presses > 10);

    // The pseudo-terminal kept what the line carried meanwhile: it arrives
    // with the next frame, in reads that hold several frames each, of which
    // the monitor takes only the last "@" as an end.
    monitor = std::make_unique<Monitor>(line.monitorEnd);
    QVERIFY(monitor->loaded);
    station.choose("LIMON");
    station.setWells({0, 1, 0, 0});
    // How the backlog is cut into reads is up to the line; once it has
    // drained, a frame sent on its own is shown whole, as its own lines.
    const QString alone = QStringLiteral("\r\nUVA\r\nCAFE\r\nLIMON");
    QElapsedTimer waited;
    waited.start();
    while (!monitor->shown().endsWith(alone) && waited.elapsed() < 10000) {
        station.w().cmdEnviar_Click();
        QTRY_VERIFY_WITH_TIMEOUT(monitor->form->txtTexto->text().isEmpty(), 2000);
        QTest::qWait(50);
    }
    QVERIFY2(monitor->shown().endsWith(alone), qPrintable(monitor->shown().right(60)));
    QVERIFY(monitor->form->chkPozo2->isChecked());
    QVERIFY(monitor->form->txtTexto->text().isEmpty());
    QVERIFY(station.dialogs.boxes().empty());
    QVERIFY(monitor->dialogs.boxes().empty());
    QVERIFY(station.endCodes.empty());
}

// The cable goes: both ports are left on a dead pseudo-terminal. The monitor
// lets go of its port and takes the new line when it retries; the station
// keeps its port, as it always does, so its frames reach the new line once
// its window is opened again.
void TestSerialLineFaults::lineDiesAndIsStartedAgain() {
    SocatLine line;
    QVERIFY(line.start());
    StationFixture station(line.stationEnd);
    QVERIFY(station.loaded);
    Monitor monitor(line.monitorEnd);
    QVERIFY(monitor.loaded);
    station.chooseAll({"LIMON", "FRESA", "UVA"});
    station.confirmAndStart();
    QTRY_COMPARE(monitor.shown(), QStringLiteral("1100|\r\nLIMON\r\nFRESA\r\nUVA"));
    const ControlStates running = station.controls();

    line.cut();
    QTRY_VERIFY(!monitor.form->Comm2->port()->isOpen());
    QVERIFY(monitor.form->Comm2->reopenTimer()->isActive());
    monitor.form->tmrReabrir_Timer();  // nothing to open yet
    QVERIFY(!monitor.form->Comm2->port()->isOpen());

    int presses = 0;
    const qint64 cpu = pressEnviarForASecond(station, &presses);
    qInfo("line gone: %d presses of Enviar, %lld us of CPU in 1 s (station and monitor)", presses,
          cpu);
    QVERIFY2(cpu < kMostCpuMicroseconds, qPrintable(QString::number(cpu)));
    QVERIFY(presses > 10);
    QTRY_COMPARE(station.w().Comm1->port()->bytesToWrite(), qint64(0));
    QCOMPARE(station.controls(), running);
    QCOMPARE(monitor.shown(),
             QStringLiteral("1100|\r\nLIMON\r\nFRESA\r\nUVA"));  // the last frame stays

    QVERIFY(line.start());
    monitor.form->tmrReabrir_Timer();
    QVERIFY(monitor.form->Comm2->port()->isOpen());
    QVERIFY(!monitor.form->Comm2->reopenTimer()->isActive());

    QVERIFY(station.load());
    station.chooseAll({"CAFE"});
    station.setWells({0, 0, 1, 0});
    station.w().cmdEnviar_Click();
    QTRY_COMPARE(monitor.shown(), QStringLiteral("0010|\r\nLIMON\r\nFRESA\r\nUVA\r\nCAFE"));
    QVERIFY(station.dialogs.boxes().empty());
    QVERIFY(monitor.dialogs.boxes().empty());
    QVERIFY(station.endCodes.empty());
}

// A frame waits behind one the line has not taken yet when a write fails: the
// waiting frame goes with the failed one, at once, and is neither kept nor
// tried again; later frames do not pile up behind the dead line.
void TestSerialLineFaults::writeErrorDropsTheWaitingFrame() {
    PtyPair pty;
    QVERIFY(pty.isOpen());
    pty.closeSlave();
    StatusLine line;
    QString error;
    QVERIFY2(line.open(pty.slavePath(), &error), qPrintable(error));
    const QString frame = QStringLiteral("MANZANA#NARANJA#UVA#FRESA#Pozo 1#Pozo 2#@");
    // Nobody reads the other end: the kernel's buffer fills and the port holds
    // a frame it has started.
    for (int i = 0; i < 4000 && line.port()->bytesToWrite() == 0; ++i)
        line.send(frame);
    QVERIFY(line.port()->bytesToWrite() > 0);
    line.send(QStringLiteral("ESPERA#@"));
    QCOMPARE(line.queuedBytes(), line.port()->bytesToWrite() + 8);

    QSignalSpy dropped(&line, &StatusLine::framesDropped);
    QSignalSpy errors(line.port(), &QSerialPort::errorOccurred);
    pty.closeMaster();  // every write fails from now on
    QVERIFY(dropped.wait(5000));
    QCOMPARE(line.queuedBytes(), 0);
    const qsizetype reported = errors.count();
    for (int j = 0; j < 200; ++j)
        QCoreApplication::processEvents();
    QCOMPARE(errors.count(), reported);
    QCOMPARE(dropped.count(), 1);
    for (int k = 0; k < 100; ++k)
        line.send(frame);
    QCOMPARE(line.queuedBytes(), 0);
}

QTEST_MAIN(TestSerialLineFaults)
#include "test_serial_line_faults.moc"
