// SPDX-License-Identifier: GPL-3.0-or-later
// The console fed far more than a status list: a station stand-in on loopback
// sends megabytes of tokens as fast as it can. Prints how long the console
// took to read them, the longest the window went without turning (a 10 ms
// timer's worst lateness), and its memory. Not a test.
// Arguments: megabytes to send (default 64); "long" for tokens of 30000
// characters instead of short crop names.
#include "console/frmIP.h"
#include "tests/support/resident_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long long megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 64;

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "no loopback listener\n");
        return 1;
    }

    // Tokens that would each be a new list entry, with a well among them.
    const bool longTokens = argc > 2 && qstrcmp(argv[2], "long") == 0;
    QByteArray chunk;
    for (int i = 0; chunk.size() < 64 * 1024; ++i)
        chunk += "Pozo 1#" +
                 (longTokens ? QByteArray(30000, 'A' + char(i % 26))
                             : "CULTIVO" + QByteArray::number(i)) +
                 '#';
    const long long total = megabytes * 1024 * 1024;
    std::atomic<long long> sent{0};
    std::thread station([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        while (fd >= 0 && sent < total) {
            const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    });

    platform::IpSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = ntohs(address.sin_port);
    frmIP console(settings);
    console.Form_Load();
    console.show();
    const long rssBefore = residentKilobytes();

    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 worstGap = 0;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - lastTurn);
        lastTurn = now;
    });
    QObject::connect(console.Winsock2->socket(), &QTcpSocket::disconnected, &app,
                     &QCoreApplication::quit);
    clock.start();
    turns.start(10);
    console.cmdConectar->click();
    QApplication::exec();
    const qint64 elapsed = clock.elapsed();
    station.join();
    ::close(listener);

    std::printf("console fed %.1f MB of %s tokens by the station\n", double(sent) / 1e6,
                longTokens ? "30000-character" : "short");
    std::printf("read in            %lld ms (%.0f MB/s)\n", static_cast<long long>(elapsed),
                double(sent) / 1e3 / double(std::max<qint64>(elapsed, 1)));
    std::printf("worst turn gap     %lld ms (10 ms timer)\n", static_cast<long long>(worstGap));
    std::printf("list entries       %d (cap %d)\n", console.lstCultivos->count(),
                frmIP::kMaxListedCrops);
    std::printf("RSS                %ld kB before, %ld kB after\n", rssBefore, residentKilobytes());
    return 0;
}
