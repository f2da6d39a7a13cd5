// SPDX-License-Identifier: GPL-3.0-or-later
// A floor for the remote start that pays what any Qt program pays: Qt's event
// loop wakes for the console's bytes on a QTcpSocket, and one "@" is written
// to the pseudo-terminal named on the command line. It prints the port it
// listens on, then relays until its standard input closes.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: floor_qt_relay PSEUDOTERMINAL\n");
        return 2;
    }
    const int line = ::open(argv[1], O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (line < 0) {
        std::perror(argv[1]);
        return 1;
    }
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "floor_qt_relay: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, line] {
        QTcpSocket* console = server.nextPendingConnection();
        QObject::connect(console, &QTcpSocket::readyRead, console, [console, line] {
            console->readAll();
            [[maybe_unused]] const ssize_t n = ::write(line, "@", 1);
        });
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::printf("%u\n", server.serverPort());
    std::fflush(stdout);
    return app.exec();
}
