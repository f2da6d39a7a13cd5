// SPDX-License-Identifier: GPL-3.0-or-later
// The station's serial line against a slow far end: a console sends "inicio"
// every 3 ms, each start hands the line a status frame, and the far end reads
// 960 bytes a second (a tenth of the line's 9600 baud). Prints what the
// station holds for the line (peak and over time), its resident memory, how
// far behind the far end the line's state is, and whether every frame it read
// was whole. Prints figures; not a test.
// Argument: seconds (default 60).
#include "station/frmriego.h"
#include "tests/support/pty_pair.h"
#include "tests/support/resident_memory.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_catalogue.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QTcpSocket>
#include <QTimer>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    TempCatalogue catalogue;
    PtyPair pty;
    if (!catalogue.isValid() || !pty.isOpen()) {
        std::fprintf(stderr, "no catalogue copy or no pseudo-terminal\n");
        return 1;
    }
    platform::EventGate gate;
    platform::ScriptedDialogs dialogs(gate);
    platform::StationSettings settings;
    settings.serialPort = pty.slavePath();
    settings.tcpPort = 0;
    settings.cataloguePath = catalogue.path();
    frmriego station(settings, dialogs);
    if (!station.Form_Load()) {
        std::fprintf(stderr, "%s\n", qPrintable(dialogs.messageTexts().join(QLatin1Char('\n'))));
        return 1;
    }
    // Eight crops: the longest frame a start writes.
    for (const char* crop :
         {"MANZANA", "NARANJA", "UVA", "FRESA", "PIÑA", "DURAZNO", "LIMON", "CAFE"}) {
        station.cboCultivos->setCurrentIndex(
            station.cboCultivos->findText(QString::fromUtf8(crop)));
        station.cboCultivos_Click();
    }

    // The far end: 96 bytes every 100 ms.
    std::atomic<bool> stop{false};
    std::atomic<long long> readBytes{0};
    QByteArray received;
    QMutex receivedLock;
    std::thread reader([&] {
        auto next = std::chrono::steady_clock::now();
        char buf[96];
        while (!stop) {
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
            const ssize_t n = ::read(pty.masterFd(), buf, sizeof buf);
            if (n > 0) {
                readBytes += n;
                QMutexLocker hold(&receivedLock);
                received.append(buf, n);
            }
        }
    });
    auto waitingOnLine = [&] {
        int n = 0;
        return ::ioctl(pty.masterFd(), FIONREAD, &n) == 0 ? n : -1;
    };

    QTcpSocket console;
    console.connectToHost(QHostAddress::LocalHost, station.listeningPort());
    if (!console.waitForConnected(5000)) {
        std::fprintf(stderr, "the console did not connect\n");
        return 1;
    }
    long long starts = 0;
    qint64 peakQueued = 0;
    long peakRss = 0;
    QObject::connect(station.Winsock1, &RemoteControlServer::startRequested, &station, [&] {
        ++starts;
        peakQueued = std::max(peakQueued, station.Comm1->queuedBytes());
    });
    QTimer send;
    send.setTimerType(Qt::PreciseTimer);
    QObject::connect(&send, &QTimer::timeout, &console, [&] {
        console.write("inicio");
        console.flush();
    });
    QElapsedTimer clock;
    qint64 sendingMs = 0;
    const long rssStart = residentKilobytes();
    std::printf("\"inicio\" every 3 ms for %d s; far end reads 960 B/s\n", seconds);
    // "readable" is what the far end could read at once: the kernel holds more.
    std::printf("%6s %8s %12s %10s %10s\n", "s", "starts", "queued B", "readable", "RSS kB");
    QTimer sample;
    int second = 0;
    QObject::connect(&sample, &QTimer::timeout, &station, [&] {
        ++second;
        const long rss = residentKilobytes();
        peakRss = std::max(peakRss, rss);
        const int onLine = waitingOnLine();
        const qint64 queued = station.Comm1->queuedBytes();
        if (second <= 3 || second % 10 == 0 || second == seconds)
            std::printf("%6d %8lld %12lld %10d %10ld\n", second, starts,
                        static_cast<long long>(queued), onLine, rss);
        std::fflush(stdout);
        if (second >= seconds)
            sample.stop();
    });
    // Then the far end reads all that is left as fast as it can: what was
    // still between the station and it. The port closes with the program, so
    // this is done before the loop ends.
    QByteArray behind;
    QTimer drain;
    int quiet = 0;
    QObject::connect(&drain, &QTimer::timeout, &station, [&] {
        const QByteArray got = pty.readAvailable();
        behind += got;
        quiet = got.isEmpty() && station.Comm1->queuedBytes() == 0 ? quiet + 1 : 0;
        if (quiet >= 20)
            app.quit();
    });
    QObject::connect(&sample, &QTimer::timeout, &station, [&] {
        if (second < seconds)
            return;
        send.stop();
        sendingMs = clock.elapsed();
        stop = true;
        reader.join();
        drain.start(5);
    });
    clock.start();
    send.start(3);
    sample.start(1000);
    app.exec();
    received += behind;

    // What the far end read: whole frames, but for the one it was reading.
    const QByteArray frame =
        "MANZANA#NARANJA#UVA#FRESA#PI\xD1"
        "A#DURAZNO#LIMON#CAFE#Pozo 1#Pozo 2#Pozo 3#Pozo 4#@";
    const qsizetype whole = received.lastIndexOf('@') + 1;  // all of it, once drained
    const bool allWhole =
        whole % frame.size() == 0 && received.left(whole) == frame.repeated(whole / frame.size());
    std::printf("starts obeyed      %lld in %.1f s (%.0f a second)\n", starts, sendingMs / 1000.0,
                starts * 1000.0 / std::max<qint64>(sendingMs, 1));
    std::printf("peak queued        %lld bytes (frame %lld bytes)\n",
                static_cast<long long>(peakQueued), static_cast<long long>(frame.size()));
    std::printf("far end read       %lld bytes, %lld frames, all whole: %s\n", readBytes.load(),
                static_cast<long long>(whole / frame.size()), allWhole ? "yes" : "no");
    std::printf("behind at the end  %lld bytes (%.1f s of the far end's reading)\n",
                static_cast<long long>(behind.size()), behind.size() / 960.0);
    std::printf("RSS                %ld kB at start, peak %ld kB\n", rssStart, peakRss);
    return 0;
}
