// SPDX-License-Identifier: GPL-3.0-or-later
// The remote control server by itself, with no window: real sockets on the loopback
// address, the test playing the consoles.
#include "station/links/remote_control_server.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

std::unique_ptr<QTcpSocket> connectFrom(const QString& from, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(from));
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

// The default consoles, with this machine's own addresses given here: the
// real interfaces change no result.
platform::PeerAllowList defaultsHere() {
    return platform::PeerAllowList::defaults([] {
        return QList<QHostAddress>{QHostAddress::LocalHost, QHostAddress::LocalHostIPv6};
    });
}

platform::PeerAllowList only(const QString& address) {
    platform::PeerAllowList allowed;
    allowed.add(address);
    return allowed;
}

// The first console waiting becomes the console.
bool accepted(RemoteControlServer& server) {
    QSignalSpy requests(&server, &RemoteControlServer::connectionRequested);
    return (requests.count() > 0 || requests.wait(5000)) && server.acceptWaiting();
}

}  // namespace

class TestRemoteControlServer : public QObject {
    Q_OBJECT
  private slots:
    void strangerAndConsoleInOneRequest();
    void requestHeldPastTheAcceptIsNothing();
    void commands_data();
    void commands();
    void restOfAReadIsAnEventOfItsOwn();
    void commandAfterAFloodAndAPause_data();
    void commandAfterAFloodAndAPause();
};

// A stranger and the console waiting together: one call refuses the one and
// accepts the other, whichever came first, and stops listening.
void TestRemoteControlServer::strangerAndConsoleInOneRequest() {
    RemoteControlServer server(only(QStringLiteral("127.0.0.2")));
    QVERIFY(server.listen(0, nullptr));
    QSignalSpy requests(&server, &RemoteControlServer::connectionRequested);
    QSignalSpy refused(&server, &RemoteControlServer::peerRefused);
    auto stranger = connectFrom(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(stranger->waitForConnected(5000));
    auto console = connectFrom(QStringLiteral("127.0.0.2"), server.port());
    QVERIFY(console->waitForConnected(5000));
    QTRY_VERIFY(requests.count() >= 2);

    QVERIFY(server.acceptWaiting());
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
    QVERIFY(!server.isListening());
    QVERIFY(server.console());
    QCOMPARE(server.console()->peerAddress().toIPv4Address(),
             QHostAddress("127.0.0.2").toIPv4Address());
    QTRY_COMPARE(stranger->state(), QAbstractSocket::UnconnectedState);

    server.sendStatusList({QStringLiteral("UVA")}, {0, 1, 0, 0});
    QTRY_COMPARE(console->bytesAvailable(), 11);
    QCOMPARE(console->readAll(), QByteArray("Pozo 2#UVA#"));
    server.close();
    QTRY_COMPARE(console->state(), QAbstractSocket::UnconnectedState);
}

// A request whose handler ran only after a box finds the console accepted and
// the server closed: nothing more is accepted or refused.
void TestRemoteControlServer::requestHeldPastTheAcceptIsNothing() {
    RemoteControlServer server(defaultsHere());
    QVERIFY(server.listen(0, nullptr));
    auto console = connectFrom(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(console->waitForConnected(5000));
    QSignalSpy requests(&server, &RemoteControlServer::connectionRequested);
    QVERIFY(requests.wait(5000));
    QVERIFY(server.acceptWaiting());
    QTcpSocket* accepted = server.console();
    QSignalSpy refused(&server, &RemoteControlServer::peerRefused);
    QVERIFY(!server.acceptWaiting());
    QCOMPARE(server.console(), accepted);
    QCOMPARE(refused.count(), 0);
    // Nothing with no list to send either.
    server.sendStatusList({}, {0, 0, 0, 0});
    console->waitForReadyRead(100);
    QCOMPARE(console->bytesAvailable(), 0);
}

void TestRemoteControlServer::commands_data() {
    QTest::addColumn<QByteArrayList>("reads");  // each read by the server by itself
    QTest::addColumn<QString>("asked");         // one letter per request: s start, t stop

    QTest::newRow("inicio") << QByteArrayList{"inicio"} << QStringLiteral("s");
    QTest::newRow("detener") << QByteArrayList{"detener"} << QStringLiteral("t");
    QTest::newRow("both, each by itself")
        << QByteArrayList{"detener", "inicio"} << QStringLiteral("ts");
    QTest::newRow("not exact") << QByteArrayList{"inicio\n", "Detener"} << QString();
    QTest::newRow("a full buffer and its tail")
        << QByteArrayList{QByteArray(RemoteControlServer::kReadBuffer, 'x'), "inicio"} << QString();
    QTest::newRow("a flood's tail, then a command")
        << QByteArrayList{QByteArray(RemoteControlServer::kReadBuffer, 'x'), "x", "inicio"}
        << QStringLiteral("s");
}

void TestRemoteControlServer::commands() {
    QFETCH(QByteArrayList, reads);
    QFETCH(QString, asked);
    RemoteControlServer server(defaultsHere());
    // No time passes: every read is part of what came before it.
    server.setClock([] { return qint64(0); });
    QVERIFY(server.listen(0, nullptr));
    auto console = connectFrom(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(console->waitForConnected(5000));
    QVERIFY(accepted(server));
    QString got;
    connect(&server, &RemoteControlServer::startRequested, this, [&] { got += u's'; });
    connect(&server, &RemoteControlServer::stopRequested, this, [&] { got += u't'; });
    QTcpSocket* client = server.console();
    for (const QByteArray& bytes : reads) {
        console->write(bytes);
        console->flush();
        QTRY_COMPARE(client->bytesAvailable(), qint64(bytes.size()));
        server.readCommand();
        QCOMPARE(client->bytesAvailable(), 0);
    }
    QCOMPARE(got, asked);
}

// What comes while a request is being obeyed (a box of it open) is read by a
// receive event of its own, once the one that read has ended.
void TestRemoteControlServer::restOfAReadIsAnEventOfItsOwn() {
    RemoteControlServer server(defaultsHere());
    QVERIFY(server.listen(0, nullptr));
    auto console = connectFrom(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(console->waitForConnected(5000));
    QVERIFY(accepted(server));
    QTcpSocket* client = server.console();
    // Counted once "detener" is there: its arrival itself is no leftover.
    std::optional<QSignalSpy> more;
    QSignalSpy stop(&server, &RemoteControlServer::stopRequested);
    connect(&server, &RemoteControlServer::startRequested, this, [&] {
        console->write("detener");
        console->flush();
        QTRY_COMPARE(client->bytesAvailable(), 7);
        more.emplace(&server, &RemoteControlServer::dataArrived);
    });
    console->write("inicio");
    QTRY_COMPARE(client->bytesAvailable(), 6);
    server.readCommand();
    QCOMPARE(stop.count(), 0);
    QVERIFY(more);
    QCOMPARE(more->count(), 0);  // not from inside the read that left it
    QVERIFY(more->wait(5000));
    QCOMPARE(more->count(), 1);
    server.readCommand();
    QCOMPARE(stop.count(), 1);
}

void TestRemoteControlServer::commandAfterAFloodAndAPause_data() {
    QTest::addColumn<int>("flood");     // bytes, read a buffer at a time
    QTest::addColumn<qint64>("pause");  // ms of quiet before "inicio" comes
    QTest::addColumn<bool>("obeyed");

    for (const int bytes : {4095, 4096, 8192, 5000})
        QTest::addRow("%d, a second", bytes) << bytes << qint64(1000) << true;
    QTest::newRow("4096, just quiet enough") << 4096 << RemoteControlServer::kQuietMs << true;
    // Right behind the flood, a command is still its last piece.
    QTest::newRow("4096, at once") << 4096 << qint64(0) << false;
    QTest::newRow("8192, not quite quiet") << 8192 << RemoteControlServer::kQuietMs - 1 << false;
}

// A flood that ends on a full buffer leaves no short piece to end it: the
// command sent on its own after a quiet spell is a receive event of its own.
void TestRemoteControlServer::commandAfterAFloodAndAPause() {
    QFETCH(int, flood);
    QFETCH(qint64, pause);
    QFETCH(bool, obeyed);
    qint64 now = 5000;
    RemoteControlServer server(defaultsHere());
    server.setClock([&now] { return now; });
    QVERIFY(server.listen(0, nullptr));
    auto console = connectFrom(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(console->waitForConnected(5000));
    QVERIFY(accepted(server));
    QSignalSpy start(&server, &RemoteControlServer::startRequested);
    QTcpSocket* client = server.console();

    console->write(QByteArray(flood, 'x'));
    console->flush();
    for (qint64 left = flood; left > 0;) {
        const qint64 piece = qMin(left, RemoteControlServer::kReadBuffer);
        QTRY_COMPARE(client->bytesAvailable(), piece);
        server.readCommand();
        left -= piece;
    }
    QCOMPARE(start.count(), 0);

    now += pause;
    console->write("inicio");
    console->flush();
    QTRY_COMPARE(client->bytesAvailable(), 6);
    server.readCommand();
    QCOMPARE(start.count(), obeyed ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestRemoteControlServer)
#include "test_remote_control_server.moc"
