// SPDX-License-Identifier: GPL-3.0-or-later
// The serial line's other end going away and coming back while the station
// sends frames and the monitor receives them, on a real socat pair: first the
// monitor leaves the line and comes back, then the line itself (socat) dies
// and is started again under the same names. Neither window fails, shows a
// box or spins meanwhile, and the monitor shows frames again once it can.
#include "monitor/Form1.h"
#include "monitor/text_box.h"
#include "station/links/status_line.h"
#include "tests/support/idle_loop.h"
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

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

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
    // socat stopped and let go on, as with kill -STOP and -CONT: while it is
    // stopped nobody reads the station's end, and its buffer fills.
    void pause() { ::kill(pid_t(socat_.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(socat_.processId()), SIGCONT); }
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

// The monitor's end of the cable read as raw bytes, to see the frames exactly
// as the line carries them, however a reader would cut them into reads.
class RawEnd {
  public:
    explicit RawEnd(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK)) {
        termios t{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~RawEnd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawEnd(const RawEnd&) = delete;
    RawEnd& operator=(const RawEnd&) = delete;
    bool isOpen() const { return fd_ >= 0; }

    // All that arrives until n bytes have (fewer when the time ran out), with
    // the event loop turning meanwhile, since the station writes from it.
    QByteArray waitForBytes(qsizetype n, int timeoutMs = 10000) {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        char buf[4096];
        while (got.size() < n && clock.elapsed() < timeoutMs) {
            QCoreApplication::processEvents();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            const ssize_t r = ::read(fd_, buf, sizeof buf);
            if (r > 0)
                got.append(buf, r);
        }
        return got;
    }

  private:
    int fd_;
};

// Eight crops whose names make a frame of about 32 kB, as long as the monitor
// shows, and many times what the line's buffers hold: stored in the
// catalogue, then chosen with "Buscar".
QStringList storeLongCrops(StationFixture& station) {
    QStringList names;
    for (int k = 0; k < 8; ++k) {
        const QString name = QString(3990, QChar(u'A' + k));
        if (!execOnCatalogue(station.catalogue.path(),
                             QStringLiteral("INSERT INTO cultivo (nombre, tiempo, imagen) "
                                            "VALUES (?, 5, 'GENERAL')"),
                             {name}))
            return {};
        names << name;
    }
    return names;
}

void searchAll(StationFixture& station, const QStringList& crops) {
    for (const QString& crop : crops)
        station.search(crop);
}

// "&Enviar" with the wells of press i (0..7), each press its own wells; the
// frame it sends.
QByteArray pressEnviar(StationFixture& station, const QStringList& crops, int i) {
    const std::array<int, 4> wells{(i + 1) & 1, (i + 1) >> 1 & 1, (i + 1) >> 2 & 1,
                                   (i + 1) >> 3 & 1};
    station.setWells(wells);
    station.w().cmdEnviar_Click();
    QByteArray frame = crops.join(QLatin1Char('#')).toLatin1() + '#';
    for (int w = 0; w < 4; ++w)
        if (wells[size_t(w)])
            frame += "Pozo " + QByteArray::number(w + 1) + '#';
    return frame + '@';
}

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
    void stalledLineCarriesWholeFramesOnly();
    void lineCutMidFrameLeavesTheNextLineClean();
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

// The line's reader stops (socat under SIGSTOP) while "&Enviar" is pressed
// eight times with other wells, then goes on: the monitor's end gets the frame
// that was started, whole, and then the newest, whole, and nothing more.
void TestSerialLineFaults::stalledLineCarriesWholeFramesOnly() {
    SocatLine line;
    QVERIFY(line.start());
    RawEnd monitorEnd(line.monitorEnd);
    QVERIFY(monitorEnd.isOpen());
    StationFixture station(line.stationEnd);
    QVERIFY(station.loaded);
    const QStringList crops = storeLongCrops(station);
    QCOMPARE(crops.size(), 8);
    searchAll(station, crops);

    line.pause();
    QSignalSpy dropped(station.w().Comm1, &StatusLine::framesDropped);
    QByteArray first;
    QByteArray newest;
    for (int i = 0; i < 8; ++i) {
        newest = pressEnviar(station, crops, i);
        if (i == 0)
            first = newest;
        QCoreApplication::processEvents();
        // What some kernels do on their own: a write to the full line fails
        // with EAGAIN, and the port reports it as it reports a hang-up.
        station.w().Comm1->port()->flush();
    }
    QVERIFY(first.size() > 31000);
    QVERIFY(station.w().Comm1->port()->bytesToWrite() > 0);  // the line is full
    QVERIFY(eventLoopComesToRest());

    QElapsedTimer resumed;
    resumed.start();
    line.resume();
    const QByteArray got = monitorEnd.waitForBytes(first.size() + newest.size());
    qInfo("socat stopped and let go on: the newest frame complete %lld us after",
          resumed.nsecsElapsed() / 1000);
    QCOMPARE(got.size(), first.size() + newest.size());
    QVERIFY(got == first + newest);
    QCOMPARE(station.w().Comm1->queuedBytes(), 0);
    QCOMPARE(dropped.count(), 0);
    QVERIFY(station.dialogs.boxes().empty());
}

// The cable is pulled while a frame is half on it: the station drops the rest
// quietly, and once the cable is back and the station window opened again,
// the first frame reaches the monitor's end whole, with nothing of the old one
// before it.
void TestSerialLineFaults::lineCutMidFrameLeavesTheNextLineClean() {
    SocatLine line;
    QVERIFY(line.start());
    StationFixture station(line.stationEnd);
    QVERIFY(station.loaded);
    const QStringList crops = storeLongCrops(station);
    QCOMPARE(crops.size(), 8);
    searchAll(station, crops);

    line.pause();
    pressEnviar(station, crops, 0);
    pressEnviar(station, crops, 1);
    QVERIFY(station.w().Comm1->queuedBytes() > 0);
    QSignalSpy dropped(station.w().Comm1, &StatusLine::framesDropped);
    line.cut();
    QVERIFY(dropped.wait(5000));
    QCOMPARE(station.w().Comm1->queuedBytes(), 0);
    QVERIFY(eventLoopComesToRest());
    QVERIFY(station.dialogs.boxes().empty());

    QVERIFY(line.start());
    RawEnd monitorEnd(line.monitorEnd);
    QVERIFY(monitorEnd.isOpen());
    QVERIFY(station.load());
    searchAll(station, crops);
    const QByteArray frame = pressEnviar(station, crops, 2);
    QVERIFY(monitorEnd.waitForBytes(frame.size()) == frame);
    QVERIFY(station.dialogs.boxes().empty());
    QVERIFY(station.endCodes.empty());
}

QTEST_MAIN(TestSerialLineFaults)
#include "test_serial_line_faults.moc"
