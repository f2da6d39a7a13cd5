// SPDX-License-Identifier: GPL-3.0-or-later
// The station under abuse of its console port: how far countdown ticks stray
// from their schedule and how much memory the station holds while peers on
// loopback open and drop connections by the thousand, the console sends "inic"
// and then nothing, or floods it with bytes. Prints figures; not a test.
// Argument: ticks per phase (default 4; 20 runs each abuse for a minute).
#include "tests/support/resident_memory.h"
#include "tests/support/station_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// A blocking loopback socket from source to the port, or -1.
int dial(const char* source, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Never block long: the station's thread may be waiting for this one.
    timeval limit{0, 200 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Phase {
    const char* name;
    std::vector<double> errorsMs;  // tick time minus its scheduled time
    long rssBeforeKb = 0;
    long rssAfterKb = 0;
    long long work = 0;  // connections made or bytes sent
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int ticksPerPhase = argc > 1 ? std::max(2, std::atoi(argv[1])) : 4;

    // 127.0.0.1 is a stranger here, so its connections reach the station and
    // are refused by it; the console comes from 127.0.0.2.
    StationFixture f([](platform::StationSettings& settings) {
        settings.allowed = platform::PeerAllowList();
        settings.allowed.add(QStringLiteral("127.0.0.2"));
    });
    if (!f.loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(f.dialogs.messageTexts().join(QLatin1Char('\n'))));
        return 1;
    }
    f.countdownBlocker.pass = true;  // real ticks, through the window's wiring
    // Long enough that the run outlasts every phase.
    execOnCatalogue(f.catalogue.path(), QStringLiteral("UPDATE cultivo SET tiempo = 30000"));
    frmriego& station = f.w();
    const quint16 port = station.listeningPort();
    f.chooseAll({"MANZANA", "NARANJA", "UVA"});
    f.confirmAndStart();

    QElapsedTimer clock;
    clock.start();
    qint64 firstTick = -1;
    int ticks = 0;
    std::vector<Phase> phases = {
        {"idle", {}}, {"connection storm", {}}, {"inic and stall", {}}, {"flood", {}}};
    int console = -1;  // the allowed console's connection, from the stall on
    std::size_t current = 0;
    std::atomic<bool> stop{false};
    std::atomic<long long> work{0};
    std::atomic<long long> failed{0};
    std::thread attacker;

    const auto startAttack = [&](std::size_t phase) {
        stop = false;
        work = 0;
        if (phase == 1) {
            attacker = std::thread([&] {
                while (!stop) {
                    const int fd = dial("127.0.0.1", port);
                    if (fd >= 0) {
                        // Dropped with a reset: no TIME_WAIT left to run out of ports.
                        const linger drop{1, 0};
                        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
                        ::close(fd);
                        ++work;
                    } else {
                        ++failed;
                    }
                }
            });
        } else if (phase == 2) {
            // A command begun and never finished: the console holds its
            // connection and says nothing more.
            console = dial("127.0.0.2", port);
            if (console >= 0 && ::send(console, "inic", 4, MSG_NOSIGNAL) == 4)
                work = 4;
        } else if (phase == 3) {
            attacker = std::thread([&] {
                const int fd = console >= 0 ? console : dial("127.0.0.2", port);
                console = -1;
                if (fd < 0)
                    return;
                const std::vector<char> chunk(64 * 1024, 'x');
                while (!stop) {
                    const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    work += n;
                }
                ::close(fd);
            });
        }
    };
    const auto endAttack = [&] {
        stop = true;
        if (attacker.joinable())
            attacker.join();
    };

    QObject::connect(station.tmrTCult, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (firstTick < 0) {
            firstTick = now;
            phases[0].rssBeforeKb = residentKilobytes();
            return;
        }
        ++ticks;
        const double error = double(now - firstTick) - ticks * 3000.0;
        phases[current].errorsMs.push_back(error);
        if (int(phases[current].errorsMs.size()) < ticksPerPhase)
            return;
        endAttack();
        phases[current].work = work;
        phases[current].rssAfterKb = residentKilobytes();
        if (++current == phases.size()) {
            QCoreApplication::quit();
            return;
        }
        phases[current].rssBeforeKb = residentKilobytes();
        startAttack(current);
    });
    QApplication::exec();
    endAttack();

    std::printf("countdown under abuse of the console port (%d ticks of 3000 ms per phase)\n",
                ticksPerPhase);
    std::printf("%-18s %14s %14s %12s %12s %16s\n", "phase", "max |error| ms", "mean error ms",
                "RSS start kB", "RSS end kB", "work");
    for (const Phase& p : phases) {
        double worst = 0;
        double sum = 0;
        for (double e : p.errorsMs) {
            worst = std::max(worst, std::abs(e));
            sum += e;
        }
        const double mean = p.errorsMs.empty() ? 0 : sum / double(p.errorsMs.size());
        char work[64] = "-";
        if (&p == &phases[1])
            std::snprintf(work, sizeof work, "%lld connections", p.work);
        else if (&p == &phases[2])
            std::snprintf(work, sizeof work, "%lld bytes sent", p.work);
        else if (&p == &phases[3])
            std::snprintf(work, sizeof work, "%.1f MB sent", double(p.work) / 1e6);
        std::printf("%-18s %14.1f %14.1f %12ld %12ld %16s\n", p.name, worst, mean, p.rssBeforeKb,
                    p.rssAfterKb, work);
    }
    std::printf("connections that did not get through: %lld\n", failed.load());
    std::printf("station message: %s\n", qPrintable(station.lblMensaje->text()));
    return 0;
}
