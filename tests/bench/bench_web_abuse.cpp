// SPDX-License-Identifier: GPL-3.0-or-later
// The station with its web console under the refusals' abuse: how far
// countdown ticks stray from their schedule and how much memory the station
// holds while a peer on loopback hammers it with requests it must refuse (no
// key, a wrong key, the key in the query, a stranger, a foreign Origin or
// Host, a 10 MB body, a 20 KiB header, a thousand connections, slow senders),
// one kind at a time. Prints figures; not a test.
//
//   bench_web_abuse [TICKS [PHASE...]]
//                               TICKS per phase (default 4), idle first, then
//                               every abuse or those whose names are given
//   bench_web_abuse --pages     serves the page for an outside browser: prints
//                               its address, then each line read on standard
//                               input names a new phase, until its end; every
//                               tick is printed as "tictac PHASE WALL_MS HOURS"
#include "station/web/link.h"
#include "station/web/server.h"
#include "tests/support/http_exchange.h"
#include "tests/support/resident_memory.h"
#include "tests/support/station_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Allowed: 127.0.0.0/9. A stranger comes from above it.
const char* const kAllowed = "127.0.0.0/9";
const char* const kStranger = "127.200.0.1";

double wallMs() {
    using namespace std::chrono;
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) /
           1000.0;
}

// A blocking loopback socket from source to the port, or -1; no wait of
// more than timeoutMs on any send or receive, and closed with a reset (no
// TIME_WAIT left to run out of ports).
int dial(const std::string& source, quint16 port, int timeoutMs = 2000) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const linger drop{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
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

// What an attack phase did: requests made, bytes sent, answers by status
// (0: closed with no answer).
struct Tally {
    std::atomic<long long> requests{0};
    std::atomic<long long> bytes{0};
    std::atomic<long long> failed{0};  // connections that did not get through
    std::mutex mutex;
    std::map<int, long long> statuses;
    void answer(int status) {
        const std::lock_guard<std::mutex> lock(mutex);
        ++statuses[status];
    }
};

// Sends head and then bodyBytes, reads to the end; the answer's status.
int once(const std::string& source, quint16 port, const std::string& head, Tally& tally,
         long long bodyBytes = 0) {
    const int fd = dial(source, port);
    if (fd < 0) {
        ++tally.failed;
        return -1;
    }
    ++tally.requests;
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0)
        tally.bytes += qint64(head.size());
    static const std::string chunk(64 * 1024, 'x');
    while (bodyBytes > 0) {
        const ssize_t n =
            ::send(fd, chunk.data(), size_t(std::min<long long>(bodyBytes, 65536)), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        tally.bytes += n;
        bodyBytes -= n;
    }
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        got.append(buffer, size_t(n));
    ::close(fd);
    const int status = got.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(got.c_str() + 9) : 0;
    tally.answer(status);
    return status;
}

// A new address of the allowed range for each request: every wrong key is
// then a first one, refused with its line in the window, never a block.
std::string rotating(long long n) {
    return "127.1." + std::to_string((n / 250) % 250) + "." + std::to_string(n % 250 + 1);
}

using Attack = std::function<void(const std::atomic<bool>& stop, Tally&)>;

struct Phase {
    Phase(std::string name, Attack attack = nullptr)
        : name(std::move(name)), attack(std::move(attack)) {}
    std::string name;
    Attack attack;                 // runs in the attacker's thread until stop; none: a quiet phase
    std::vector<double> errorsMs;  // tick time minus its scheduled time
    long rssBeforeKb = 0;
    long rssAfterKb = 0;
    std::unique_ptr<Tally> tally = std::make_unique<Tally>();
    std::unique_ptr<Tally> phone = std::make_unique<Tally>();  // a keyed phone meanwhile
    std::unique_ptr<std::atomic<double>> phoneWorstMs = std::make_unique<std::atomic<double>>(0);
};

std::vector<Phase> abuses(quint16 port) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string key = "Authorization: Bearer " + kKeyText.toStdString() + "\r\n";
    // Each attack with the port it hits.
    const auto at = [port](std::function<void(const std::atomic<bool>&, Tally&, quint16)> f) {
        return [f, port](const std::atomic<bool>& stop, Tally& t) { f(stop, t, port); };
    };
    const auto request = [&](const std::string& source, const std::string& head, long long body = 0,
                             bool rotate = false) {
        return at([source, head, body, rotate](const std::atomic<bool>& stop, Tally& t, quint16 p) {
            for (long long n = 0; !stop; ++n)
                once(rotate ? rotating(n) : source, p, head, t, body);
        });
    };
    std::vector<Phase> phases;
    const auto add = [&](const char* name, auto attack) { phases.emplace_back(name, attack); };
    add("idle", nullptr);
    add("no key", request("", "POST /api/inicio HTTP/1.1\r\n" + host + "\r\n", 0, true));
    add("wrong key", request("",
                             "POST /api/inicio HTTP/1.1\r\n" + host +
                                 "Authorization: Bearer ffeeddccbbaa99887766554433221100\r\n\r\n",
                             0, true));
    add("wrong key, blocked",
        request("127.0.0.1", "GET /api/estado HTTP/1.1\r\n" + host +
                                 "Authorization: Bearer ffeeddccbbaa99887766554433221100\r\n\r\n"));
    add("key in the query",
        request("127.0.0.2", "POST /api/inicio?clave=" + kKeyText.toStdString() + " HTTP/1.1\r\n" +
                                 host + key + "\r\n"));
    add("stranger", request(kStranger, "POST /api/inicio HTTP/1.1\r\n" + host + key + "\r\n"));
    add("foreign Origin", request("127.0.0.2", "POST /api/inicio HTTP/1.1\r\n" + host + key +
                                                   "Origin: http://granja.example\r\n\r\n"));
    add("foreign Host", request("127.0.0.2", "POST /api/inicio HTTP/1.1\r\nHost: granja.example:" +
                                                 std::to_string(port) + "\r\n" + key + "\r\n"));
    add("10 MB body",
        request("127.0.0.2",
                "POST /api/inicio HTTP/1.1\r\n" + host + key + "Content-Length: 10485760\r\n\r\n",
                10 * 1024 * 1024));
    add("20 KiB header",
        request("127.0.0.2", "POST /api/inicio HTTP/1.1\r\n" + host + key +
                                 "X-Relleno: " + std::string(20 * 1024, 'a') + "\r\n\r\n"));
    // count connections from one host, spread over spreadMs (0: at once),
    // each held until the station closes it or holdMs after the first; then
    // dropped, again and again.
    const auto burst = [&](int count, int spreadMs, int holdMs) {
        return at([=](const std::atomic<bool>& stop, Tally& t, quint16 p) {
            while (!stop) {
                const auto start = std::chrono::steady_clock::now();
                std::vector<int> held;
                for (int i = 0; i < count && !stop; ++i) {
                    const int fd = dial("127.0.0.3", p, 200);
                    if (fd < 0) {
                        ++t.failed;
                        continue;
                    }
                    ++t.requests;
                    held.push_back(fd);
                    if (spreadMs > 0 && i % 30 == 29)
                        std::this_thread::sleep_until(
                            start + std::chrono::milliseconds(spreadMs * (i + 1) / count));
                }
                std::this_thread::sleep_until(start + std::chrono::milliseconds(holdMs));
                for (const int fd : held) {
                    char c;
                    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
                    t.answer(n == 0 ? 0 : -2);  // -2: still held by the station
                    ::close(fd);
                }
            }
        });
    };
    add("1,000 connections", burst(1000, 0, 200));
    add("3,000 in 2 s", burst(3000, 2000, 2000));
    // Forty connections from one host, each sending its request a byte every
    // half second; one closed is opened again.
    add("slow senders", at([](const std::atomic<bool>& stop, Tally& t, quint16 p) {
            const std::string head =
                "POST /api/inicio HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p) + "\r\n";
            struct Slow {
                int fd = -1;
                size_t sent = 0;
            };
            std::vector<Slow> slow(40);
            while (!stop) {
                for (Slow& s : slow) {
                    if (s.fd < 0) {
                        s.fd = dial("127.0.0.4", p, 200);
                        s.sent = 0;
                        if (s.fd < 0) {
                            ++t.failed;
                            continue;
                        }
                        ++t.requests;
                    }
                    const char c = head[s.sent % head.size()];
                    if (::send(s.fd, &c, 1, MSG_NOSIGNAL) != 1) {
                        t.answer(0);
                        ::close(s.fd);
                        s.fd = -1;
                        continue;
                    }
                    ++t.bytes;
                    ++s.sent;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            for (Slow& s : slow)
                if (s.fd >= 0)
                    ::close(s.fd);
        }));
    return phases;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool pages = argc > 1 && QByteArray(argv[1]) == "--pages";
    const int ticksPerPhase = !pages && argc > 1 ? std::max(2, std::atoi(argv[1])) : 4;

    StationFixture f([](platform::StationSettings& settings) {
        settings.allowed = platform::PeerAllowList();
        settings.allowed.add(QString::fromLatin1(kAllowed));
        settings.webPort = 0;  // the system picks it
        settings.webKey = kKey;
    });
    if (!f.loaded || !f.w().WebConsole1) {
        std::fprintf(stderr, "%s\n", qPrintable(f.dialogs.messageTexts().join(QLatin1Char('\n'))));
        return 1;
    }
    f.countdownBlocker.pass = true;  // real ticks, through the window's wiring
    // Long enough that the run outlasts every phase.
    execOnCatalogue(f.catalogue.path(), QStringLiteral("UPDATE cultivo SET tiempo = 30000"));
    frmriego& station = f.w();
    const quint16 port = station.WebConsole1->port();
    long long obeyed = 0;
    QObject::connect(station.WebConsole1, &web::ServerLink::startRequested, [&] { ++obeyed; });
    QObject::connect(station.WebConsole1, &web::ServerLink::stopRequested, [&] { ++obeyed; });
    f.chooseAll({"MANZANA", "NARANJA", "UVA"});
    f.confirmAndStart();

    std::vector<Phase> phases;
    if (pages)
        phases.emplace_back("(before the first line)");
    else
        phases = abuses(port);
    if (!pages && argc > 2) {
        std::vector<Phase> chosen;
        chosen.push_back(std::move(phases.front()));
        for (Phase& p : phases)
            for (int i = 2; i < argc; ++i)
                if (p.attack && p.name == argv[i])
                    chosen.push_back(std::move(p));
        phases = std::move(chosen);
    }
    std::size_t current = 0;
    // Each attacker is told to stop and joined only once the run is over:
    // joining it in a tick would hold the station's thread while the attacker
    // waits for the station's answer, and delay the next tick by that wait.
    std::vector<std::unique_ptr<std::atomic<bool>>> stops;
    std::vector<std::thread> attackers;
    // A phone with the key asks for the state fifty times in each phase,
    // from an address of its own.
    const std::string phoneHead =
        "GET /api/estado HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nAuthorization: Bearer " + kKeyText.toStdString() + "\r\n\r\n";
    const auto startAttack = [&](Phase& phase) {
        phase.rssBeforeKb = residentKilobytes();
        if (pages)
            return;
        stops.push_back(std::make_unique<std::atomic<bool>>(false));
        attackers.emplace_back([&phase, &phoneHead, port, stop = stops.back().get()] {
            for (int i = 0; i < 50 && !*stop; ++i) {
                const auto start = std::chrono::steady_clock::now();
                const int status = once("127.0.0.9", port, phoneHead, *phase.phone);
                const double ms = std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - start)
                                      .count();
                (void)status;
                if (ms > *phase.phoneWorstMs)
                    *phase.phoneWorstMs = ms;
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
        });
        if (!phase.attack)
            return;
        stops.push_back(std::make_unique<std::atomic<bool>>(false));
        attackers.emplace_back(
            [&phase, stop = stops.back().get()] { phase.attack(*stop, *phase.tally); });
    };
    const auto endAttack = [&] {
        for (auto& stop : stops)
            *stop = true;
    };
    const auto joinAttackers = [&] {
        for (auto& stop : stops)
            *stop = true;
        for (std::thread& t : attackers)
            t.join();
    };

    bool inputEnded = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    if (pages) {
        std::printf("http://127.0.0.1:%u/#%s\n", unsigned(port), kKeyText.constData());
        std::fflush(stdout);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char line[256];
            const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
            if (n <= 0) {
                input.setEnabled(false);
                inputEnded = true;
                return;
            }
            line[n] = 0;
            phases.back().rssAfterKb = residentKilobytes();
            phases.emplace_back(QByteArray(line).trimmed().toStdString());
            current = phases.size() - 1;
            startAttack(phases.back());
        });
    } else {
        input.setEnabled(false);
    }

    QElapsedTimer clock;
    clock.start();
    qint64 firstTick = -1;
    int ticks = 0;
    QObject::connect(station.tmrTCult, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (firstTick < 0) {
            firstTick = now;
            startAttack(phases[0]);
            return;
        }
        ++ticks;
        const double error = double(now - firstTick) / 1e6 - ticks * 3000.0;
        Phase& phase = phases[current];
        phase.errorsMs.push_back(error);
        if (pages) {
            std::printf("tictac %zu %.3f %s\n", current, wallMs(), qPrintable(f.hours(0)));
            std::fflush(stdout);
            if (inputEnded) {
                phase.rssAfterKb = residentKilobytes();
                QCoreApplication::quit();
            }
            return;
        }
        if (int(phase.errorsMs.size()) < ticksPerPhase)
            return;
        endAttack();
        phase.rssAfterKb = residentKilobytes();
        if (++current == phases.size()) {
            QCoreApplication::quit();
            return;
        }
        startAttack(phases[current]);
    });
    QApplication::exec();
    joinAttackers();

    if (pages)
        std::printf("countdown with the web console followed by pages (ticks of 3000 ms)\n");
    else
        std::printf("countdown with the web console under abuse (%d ticks of 3000 ms per phase)\n",
                    ticksPerPhase);
    std::printf("%-24s %8s %8s %9s %9s %9s %7s %9s  %s\n", "phase", "max|err|", "mean err",
                "RSS kB", "RSS end", "requests", "phone", "phone ms", "answers (status: count)");
    for (Phase& p : phases) {
        double worst = 0;
        double sum = 0;
        for (double e : p.errorsMs) {
            worst = std::max(worst, std::abs(e));
            sum += e;
        }
        const double mean = p.errorsMs.empty() ? 0 : sum / double(p.errorsMs.size());
        std::string answers;
        for (const auto& [status, count] : p.tally->statuses)
            answers += (status == 0    ? std::string("closed")
                        : status == -2 ? std::string("held")
                                       : std::to_string(status)) +
                       ": " + std::to_string(count) + "  ";
        if (p.tally->failed)
            answers += "not connected: " + std::to_string(p.tally->failed) + "  ";
        if (p.tally->bytes > 1'000'000)
            answers += std::to_string(p.tally->bytes / 1'000'000) + " MB sent";
        const long long phoneServed = p.phone->statuses[200];
        const long long phoneAsked = p.phone->requests + p.phone->failed;
        std::printf("%-24s %8.1f %8.1f %9ld %9ld %9lld %3lld/%-3lld %9.1f  %s\n", p.name.c_str(),
                    worst, mean, p.rssBeforeKb, p.rssAfterKb, p.tally->requests.load(), phoneServed,
                    phoneAsked, p.phoneWorstMs->load(), answers.c_str());
    }
    std::printf("commands obeyed: %lld; the run still on: %s\n", obeyed,
                station.tmrTCult->isActive() ? "yes" : "no");
    std::printf("station message: %s\n", qPrintable(station.lblMensaje->text()));
    return 0;
}
