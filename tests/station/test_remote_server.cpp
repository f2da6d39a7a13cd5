// SPDX-License-Identifier: GPL-3.0-or-later
// The station's remote control server over real loopback TCP: the test plays
// the console with plain sockets and reads the serial line on its pty.
#include "tests/support/station_fixture.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <QTemporaryFile>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString kSent = QStringLiteral("Datos enviados...");
const QByteArray kThreeCropsFrame = "MANZANA#NARANJA#UVA#Pozo 1#Pozo 2#@";

// A console on the loopback address from (127.0.0.1 unless told), connected
// to the station or refused.
std::unique_ptr<QTcpSocket> console(quint16 port, const QString& from = QString()) {
    auto socket = std::make_unique<QTcpSocket>();
    if (!from.isEmpty())
        socket->bind(QHostAddress(from));
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

bool connects(QTcpSocket& socket) {
    return socket.waitForConnected(5000);
}

// The console as refused by the computer's stack: nothing listens.
bool refusedByStack(quint16 port) {
    auto socket = console(port);
    QSignalSpy failed(socket.get(), &QAbstractSocket::errorOccurred);
    if (!failed.wait(5000))
        return false;
    return socket->error() == QAbstractSocket::ConnectionRefusedError;
}

// Everything the station sends until it closes its end.
QByteArray receivedUntilClosed(QTcpSocket& socket) {
    if (!QTest::qWaitFor([&] { return socket.state() != QAbstractSocket::ConnectedState; }))
        return "(still connected)";
    return socket.readAll();
}

// Nothing waits for the station, neither in its socket nor in the kernel.
bool allRead(QTcpSocket& client) {
    int queued = -1;
    return client.bytesAvailable() == 0 &&
           ::ioctl(int(client.socketDescriptor()), FIONREAD, &queued) == 0 && queued == 0;
}

// The station has read what the console wrote (every piece its own event).
bool stationRead(StationFixture& fx, QTcpSocket& socket, const QByteArray& bytes) {
    QTcpSocket* client = fx.w().Winsock1->console();
    if (!client)
        return false;
    QSignalSpy reads(client, &QIODevice::readyRead);
    socket.write(bytes);
    socket.flush();
    return QTest::qWaitFor([&] { return reads.count() > 0 && client->bytesAvailable() == 0; });
}

// What a console's bytes make the station do.
enum class Acts { Nothing, Start, Stop };

}  // namespace

Q_DECLARE_METATYPE(Acts)

// "Ready" (MANZANA and UVA confirmed, not started), where both commands show:
// a start starts the countdown, a stop unlocks the selection. Then a console
// connected and served.
std::unique_ptr<QTcpSocket> readyWithConsole(StationFixture& fx) {
    fx.chooseAll({"MANZANA", "UVA"});
    fx.w().cmdListo_Click();
    auto socket = console(fx.w().listeningPort());
    if (!connects(*socket) || !QTest::qWaitFor([&] { return fx.w().lblMensaje->text() == kSent; }))
        return nullptr;
    return socket;
}

class TestRemoteServer : public QObject {
    Q_OBJECT
  private slots:
    void statusListOnAccept_data();
    void statusListOnAccept();
    void oneConsolePerLoad();
    void startDuringRunRestartsIt();
    void stopWithoutRun();
    void commandDuringACommandsBoxIsObeyedAfter();
    void missingCropIsToldBeforeTheFrame();
    void onlyExactCommandsAct_data();
    void onlyExactCommandsAct();
    void refusedPeerDoesNotUseUpTheConsole();
    void floodAndStallsAreShrugged();
    void floodEndingInACommandIsNoCommand();
    void portChosenBySystemIsShown();
};

void TestRemoteServer::statusListOnAccept_data() {
    QTest::addColumn<QStringList>("crops");
    QTest::addColumn<bool>("start");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty station") << QStringList{} << false << QByteArray();
    QTest::newRow("three crops running") << QStringList{"MANZANA", "NARANJA", "UVA"} << true
                                         << QByteArray("Pozo 1#Pozo 2#MANZANA#NARANJA#UVA#");
    QTest::newRow("cp1252 name") << QStringList{QStringLiteral("PI\u00d1A")} << true
                                 << QByteArray::fromHex("506f7a6f20312350 49 D1 41 23");
}

void TestRemoteServer::statusListOnAccept() {
    QFETCH(QStringList, crops);
    QFETCH(bool, start);
    QFETCH(QByteArray, expected);

    StationFixture fx;
    QVERIFY(fx.loaded);
    QVERIFY(fx.w().lblMensaje->text().isEmpty());
    fx.chooseAll(crops);
    if (start) {
        fx.confirmAndStart();
        fx.readFrame();
    }
    auto socket = console(fx.w().listeningPort());
    QVERIFY(connects(*socket));
    QTRY_COMPARE(fx.w().lblMensaje->text(), kSent);
    QVERIFY(!fx.w().Winsock1->isListening());

    // The station closing its end shows that nothing more was on its way.
    fx.w().Form_Unload();
    QCOMPARE(receivedUntilClosed(*socket), expected);
}

void TestRemoteServer::oneConsolePerLoad() {
    StationFixture fx;
    const quint16 port = fx.w().listeningPort();
    auto first = console(port);
    QVERIFY(connects(*first));
    QTRY_COMPARE(fx.w().lblMensaje->text(), kSent);

    QVERIFY2(refusedByStack(port), "second console while the first is connected");
    first->disconnectFromHost();
    QTRY_COMPARE(fx.w().Winsock1->console()->state(), QAbstractSocket::UnconnectedState);
    QVERIFY2(refusedByStack(port), "a console after the first has gone");
    QCOMPARE(fx.w().lblMensaje->text(), kSent);

    // Closing and opening the window again listens anew, with a fresh list.
    QVERIFY(fx.load());
    fx.setWells({0, 0, 1, 0});
    auto again = console(fx.w().listeningPort());
    QVERIFY(connects(*again));
    QTRY_COMPARE(fx.w().lblMensaje->text(), kSent);
    fx.w().Form_Unload();
    QCOMPARE(receivedUntilClosed(*again), QByteArray("Pozo 3#"));
}

void TestRemoteServer::startDuringRunRestartsIt() {
    StationFixture fx;
    fx.chooseAll({"MANZANA", "NARANJA", "UVA"});
    fx.confirmAndStart();
    QCOMPARE(fx.readFrame(), kThreeCropsFrame);
    for (int i = 0; i < 2; ++i)
        fx.w().tmrTCult_Timer();
    const QString full = QString::number(fx.tiempo(QStringLiteral("MANZANA")));
    QVERIFY(fx.hours(0) != full);

    auto socket = console(fx.w().listeningPort());
    QVERIFY(connects(*socket));
    QTRY_COMPARE(fx.w().lblMensaje->text(), kSent);
    QVERIFY(stationRead(fx, *socket, "inicio"));

    QCOMPARE(fx.readFrame(), kThreeCropsFrame);
    QCOMPARE(fx.hours(0), full);
    for (int slot = 0; slot < 3; ++slot)
        QVERIFY(fx.wateringLook(slot));
    QCOMPARE(fx.controls(), kRunning);
    QCOMPARE(fx.w().lblMensaje->text(), kSent);

    fx.w().Form_Unload();
    QCOMPARE(receivedUntilClosed(*socket), QByteArray("Pozo 1#Pozo 2#MANZANA#NARANJA#UVA#"));
}

void TestRemoteServer::stopWithoutRun() {
    StationFixture fx;
    auto socket = console(fx.w().listeningPort());
    QVERIFY(connects(*socket));
    QTRY_COMPARE(fx.w().lblMensaje->text(), kSent);
    QVERIFY(!fx.w().cmdListo->isEnabled());
    QVERIFY(stationRead(fx, *socket, "detener"));
    // The stop's own mark: the confirmation is offered again.
    QVERIFY(fx.w().cmdListo->isEnabled());
}

// "inicio" for a crop the catalogue lacks opens a box; a "detener" that comes
// meanwhile is held and obeyed once the start has ended: the run ends stopped.
void TestRemoteServer::commandDuringACommandsBoxIsObeyedAfter() {
    StationFixture fx;
    QVERIFY(fx.removeCrop(QStringLiteral("UVA")));
    fx.chooseAll({"MANZANA", "UVA"});
    auto socket = console(fx.w().listeningPort());
    QVERIFY(connects(*socket));
    QTRY_COMPARE(fx.w().lblMensaje->text(), kSent);
    QTcpSocket* client = fx.w().Winsock1->console();
    bool sent = false;
    fx.dialogs.whileOpen([&](const platform::ScriptedDialogs::Box&) {
        if (sent)
            return;
        sent = true;
        socket->write("detener");
        socket->flush();
        QTRY_COMPARE(client->bytesAvailable(), 7);
    });
    socket->write("inicio");
    socket->flush();
    QTRY_VERIFY(sent);
    QTRY_VERIFY(allRead(*client));
    QTRY_VERIFY(!fx.w().tmrTCult->isActive());
    QVERIFY(fx.w().cboCultivos->isEnabled());
    QCOMPARE(boxTexts(fx.dialogs).size(), 1);
}

// A console's start with a crop the catalogue lacks: its box is up while
// nothing has gone on the serial line yet, and the frame follows the box.
void TestRemoteServer::missingCropIsToldBeforeTheFrame() {
    StationFixture fx;
    QVERIFY(fx.removeCrop(QStringLiteral("UVA")));
    fx.chooseAll({"MANZANA", "UVA"});
    auto socket = console(fx.w().listeningPort());
    QVERIFY(connects(*socket));
    QTRY_COMPARE(fx.w().lblMensaje->text(), kSent);
    QByteArrayList onTheLine;
    fx.dialogs.whileOpen(
        [&](const platform::ScriptedDialogs::Box&) { onTheLine << fx.pty.readAvailable(); });
    QVERIFY(stationRead(fx, *socket, "inicio"));
    QCOMPARE(onTheLine, QByteArrayList{QByteArray()});
    QCOMPARE(boxTexts(fx.dialogs).size(), 1);
    QCOMPARE(fx.readFrame(), QByteArray("MANZANA#UVA#Pozo 1#@"));
    QCOMPARE(fx.controls(), kRunning);
}

void TestRemoteServer::onlyExactCommandsAct_data() {
    QTest::addColumn<QByteArrayList>("events");  // each read by the station by itself
    QTest::addColumn<Acts>("acts");

    QTest::newRow("inicio") << QByteArrayList{"inicio"} << Acts::Start;
    QTest::newRow("detener") << QByteArrayList{"detener"} << Acts::Stop;
    QTest::newRow("upper case") << QByteArrayList{"INICIO"} << Acts::Nothing;
    QTest::newRow("capital") << QByteArrayList{"Inicio"} << Acts::Nothing;
    QTest::newRow("with CR LF") << QByteArrayList{"inicio\r\n"} << Acts::Nothing;
    QTest::newRow("two in one read") << QByteArrayList{"inicioinicio"} << Acts::Nothing;
    QTest::newRow("start and stop") << QByteArrayList{"iniciodetener"} << Acts::Nothing;
    QTest::newRow("cut in two") << QByteArrayList{"ini", "cio"} << Acts::Nothing;
    QTest::newRow("trailing space") << QByteArrayList{"detener "} << Acts::Nothing;
    QTest::newRow("empty token") << QByteArrayList{"#"} << Acts::Nothing;
}

void TestRemoteServer::onlyExactCommandsAct() {
    QFETCH(QByteArrayList, events);
    QFETCH(Acts, acts);

    StationFixture fx;
    auto socket = readyWithConsole(fx);
    QVERIFY(socket);
    const QStringList before = fx.snapshot();

    for (const QByteArray& bytes : events)
        QVERIFY(stationRead(fx, *socket, bytes));

    switch (acts) {
        case Acts::Start:
            QCOMPARE(fx.readFrame(), QByteArray("MANZANA#UVA#Pozo 1#@"));
            QVERIFY(fx.w().tmrTCult->isActive());
            break;
        case Acts::Stop:
            QVERIFY(fx.w().cboCultivos->isEnabled());
            QCOMPARE(fx.unreadBytes(), QByteArray());
            break;
        case Acts::Nothing:
            QCOMPARE(fx.snapshot(), before);
            QCOMPARE(fx.unreadBytes(), QByteArray());
            break;
    }
    QVERIFY(fx.dialogs.boxes().empty());
    QCOMPARE(fx.w().lblMensaje->text(), kSent);
    fx.w().Form_Unload();
    QCOMPARE(receivedUntilClosed(*socket), QByteArray("MANZANA#UVA#"));
}

void TestRemoteServer::refusedPeerDoesNotUseUpTheConsole() {
    // Only 127.0.0.2 may be the console: the usual 127.0.0.1 is a stranger.
    bool added = false;
    StationFixture fx([&](platform::StationSettings& settings) {
        settings.allowed = platform::PeerAllowList();
        added = settings.allowed.add(QStringLiteral("127.0.0.2"));
    });
    QVERIFY(added);
    QVERIFY(fx.loaded);
    fx.chooseAll({"UVA"});
    fx.confirmAndStart();
    QCOMPARE(fx.readFrame(), QByteArray("UVA#Pozo 1#@"));
    const QStringList before = fx.snapshot();
    const quint16 port = fx.w().listeningPort();

    // A stranger that sends a command at once gets nothing, runs nothing.
    auto stranger = console(port);
    QVERIFY(connects(*stranger));
    stranger->write("detener");
    QCOMPARE(receivedUntilClosed(*stranger), QByteArray());
    QTRY_COMPARE(fx.w().lblMensaje->text(),
                 QStringLiteral("Conexión rechazada: 127.0.0.1 (su dirección no es una de las "
                                "permitidas; véase --allow o la línea allow = … de "
                                "tormelo.conf)"));
    QVERIFY(fx.w().Winsock1->isListening());
    QCOMPARE(fx.snapshot(), before);

    // A thousand strangers opening and dropping connections, in bursts; the
    // station is through a burst when the stranger that came last is refused.
    for (int round = 0; round < 25; ++round) {
        std::vector<std::unique_ptr<QTcpSocket>> burst;
        for (int i = 0; i < 40; ++i)
            burst.push_back(console(port));
        for (auto& s : burst) {
            QVERIFY(connects(*s));
            s->abort();
        }
        auto last = console(port);
        QVERIFY(connects(*last));
        QSignalSpy closed(last.get(), &QAbstractSocket::disconnected);
        QVERIFY(closed.wait(5000));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(fx.w().findChildren<QTcpSocket*>().size(), 0);
    QVERIFY(fx.w().Winsock1->isListening());
    QCOMPARE(fx.snapshot(), before);

    // The allowed console still gets the station.
    auto allowed = console(port, QStringLiteral("127.0.0.2"));
    QVERIFY(connects(*allowed));
    QTRY_COMPARE(fx.w().lblMensaje->text(), kSent);
    QVERIFY(!fx.w().Winsock1->isListening());
    QVERIFY(stationRead(fx, *allowed, "detener"));
    QVERIFY(fx.w().cboCultivos->isEnabled());
    fx.w().Form_Unload();
    QCOMPARE(receivedUntilClosed(*allowed), QByteArray("Pozo 1#UVA#"));
}

// Megabytes of commands are a flood, not commands; a command begun and left
// hanging does not spoil the next one; the window keeps turning meanwhile.
void TestRemoteServer::floodAndStallsAreShrugged() {
    StationFixture fx;
    auto socket = readyWithConsole(fx);
    QVERIFY(socket);
    const QStringList before = fx.snapshot();

    QVERIFY(stationRead(fx, *socket, "inic"));
    QCOMPARE(fx.snapshot(), before);

    // Between the station's reads: how often the window turned, and the most
    // its socket held.
    QTcpSocket* client = fx.w().Winsock1->console();
    int turns = 0;
    qint64 mostHeld = 0;
    QTimer loop;
    connect(&loop, &QTimer::timeout, [&] {
        ++turns;
        mostHeld = std::max(mostHeld, client->bytesAvailable());
    });
    loop.start(0);
    QByteArray flood;
    while (flood.size() < 8 * 1024 * 1024)
        flood += "inicio";
    socket->write(flood);
    QTRY_VERIFY_WITH_TIMEOUT(socket->bytesToWrite() == 0, 60000);
    // The station reads to the end before it can see the console close.
    socket->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(client->state() == QAbstractSocket::UnconnectedState, 60000);
    QVERIFY2(mostHeld <= 4096, QByteArray::number(mostHeld));
    QVERIFY2(turns > 10, "the window did not turn while the flood was read");
    QCOMPARE(fx.snapshot(), before);
    QCOMPARE(fx.unreadBytes(), QByteArray());
    QVERIFY(fx.dialogs.boxes().empty());
}

// The station reads a flood a buffer at a time; the piece that ends it is the
// flood's too, even when it is exactly "inicio".
void TestRemoteServer::floodEndingInACommandIsNoCommand() {
    StationFixture fx;
    auto socket = readyWithConsole(fx);
    QVERIFY(socket);
    const QStringList before = fx.snapshot();
    QTcpSocket* client = fx.w().Winsock1->console();
    {
        // Held, as while a box is open: the whole flood waits in the kernel
        // and is then read in full buffers, down to its last six bytes.
        platform::EventGate::Hold hold(fx.gate);
        socket->write(QByteArray(16 * 4096, 'x') + "inicio");
        QTRY_VERIFY(socket->bytesToWrite() == 0 && client->bytesAvailable() == 4096);
    }
    QTRY_VERIFY(allRead(*client));
    QCOMPARE(fx.snapshot(), before);
    QCOMPARE(fx.unreadBytes(), QByteArray());

    // The next command on its own is obeyed.
    QVERIFY(stationRead(fx, *socket, "inicio"));
    QCOMPARE(fx.readFrame(), QByteArray("MANZANA#UVA#Pozo 1#@"));
}

// With port 0 the system chooses the port, and the console's user can only
// learn it from the station: beside the address, and on standard error.
void TestRemoteServer::portChosenBySystemIsShown() {
    StationFixture fx;
    QTemporaryFile err;
    QVERIFY(err.open());
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(err.handle(), STDERR_FILENO);
    const bool loaded = fx.load();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QVERIFY(loaded);
    const quint16 port = fx.w().listeningPort();
    QVERIFY(port != 0);
    QCOMPARE(fx.w().lblIP->text(),
             RemoteControlServer::ownAddress() + QLatin1Char(':') + QString::number(port));
    QVERIFY(err.seek(0));
    QVERIFY2(err.readAll().contains("puerto TCP " + QByteArray::number(port)),
             "the chosen port is not on standard error");
    auto socket = console(port);
    QVERIFY(connects(*socket));
    QTRY_COMPARE(fx.w().lblMensaje->text(), kSent);
}

QTEST_MAIN(TestRemoteServer)
#include "test_remote_server.moc"
