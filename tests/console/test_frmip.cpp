// SPDX-License-Identifier: GPL-3.0-or-later
// The console window against a real loopback server that stands in for the
// station: the test accepts the console's connection and writes the station's
// side.
#include "console/frmIP.h"
#include "platform/core/cp1252_codec.h"
#include "platform/widgets/event_gate.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// Wells as four Values, then the crops in list order: "1100|[MANZANA][UVA]".
QString shown(const frmIP& form) {
    // Boxes are read in well order and entries by row, so the string shows the displayed order and
    // repeats a crop as often as it is listed. A window that has received nothing gives "0000|".
    QString wells;
    for (const QCheckBox* box : {form.chkPozo1, form.chkPozo2, form.chkPozo3, form.chkPozo4})
        wells += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    QString crops;
    for (int i = 0; i < form.lstCultivos->count(); ++i)
        crops += QLatin1Char('[') + form.lstCultivos->item(i)->text() + QLatin1Char(']');
    return wells + QLatin1Char('|') + crops;
}

// A port on which nothing listens, for as long as it lives: a socket bound
// there, not listening and not shared, so no other program can take it meanwhile.
struct ClosedPort {
    QTcpSocket holder;
    ClosedPort() {
        // Port 0 lets the system choose a free port. A failed bind ends the whole run through
        // qFatal, because the test that needs the port would prove nothing without it.
        if (!holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
            qFatal("cannot bind a loopback port: %s", qPrintable(holder.errorString()));
    }
    quint16 port() const { return holder.localPort(); }
};

}  // namespace

// Each test drives the window through its widgets and checks the label, the display and the
// socket, while station_ plays the other end. Both ends live in this one thread, so every wait has
// to keep the event loop turning.
class TestFrmIP : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls init before and cleanup after each test function, and again for each data row,
    // so no row sees the wells or crops left by another.
    void init();
    void cleanup();

    void controls();
    void statusListShown_data();
    void statusListShown();
    void displayAccumulatesAcrossConnections();
    void cropsInTheReadersOrder();
    void portText_data();
    void portText();
    void badPortWhileConnected();
    void labelFollowsTheLink();
    void commandsWhileConnected();
    void commandsWhileNotConnectedSendNothing();
    void floodingStationStaysBounded();

  private:
    // Presses "&Conectar" and returns the station's end of the new connection.
    QTcpSocket* connectConsole();
    // flush() returns true when it wrote something; the second condition accepts the case where
    // nothing was left to write. QVERIFY returns only from this helper: the test is marked failed,
    // but its caller runs on.
    void sendFromStation(QTcpSocket* peer, const QByteArray& bytes) {
        peer->write(bytes);
        QVERIFY(peer->flush() || peer->bytesToWrite() == 0);
    }

    // Declared ahead of form_, which is constructed with a reference to it, so that the gate is
    // also destroyed after the window.
    std::unique_ptr<platform::EventGate> gate_;
    std::unique_ptr<QTcpServer> station_;
    std::unique_ptr<frmIP> form_;
};

void TestFrmIP::init() {
    station_ = std::make_unique<QTcpServer>();
    // Port 0 again: the system picks the port, and the settings below take it from serverPort(),
    // so no fixed port has to be free.
    QVERIFY(station_->listen(QHostAddress::LocalHost, 0));
    gate_ = std::make_unique<platform::EventGate>();
    platform::IpSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = station_->serverPort();
    form_ = std::make_unique<frmIP>(settings, *gate_);
    form_->Form_Load();
}

void TestFrmIP::cleanup() {
    // Undoes the default locale that cropsInTheReadersOrder sets. It stands here because a failed
    // check returns early from the test, while cleanup still runs.
    QLocale::setDefault(QLocale::system());
    // The window goes first, while the station and the gate it was given still exist. Resetting
    // the station then also deletes the peer sockets, which are children of the server.
    form_.reset();
    station_.reset();
    gate_.reset();
}

// Returns null when either wait times out, so callers check the pointer before using it. The
// server owns the returned socket, so callers must not delete it.
QTcpSocket* TestFrmIP::connectConsole() {
    form_->cmdConectar->click();
    if (!QTest::qWaitFor([this] { return station_->hasPendingConnections(); }))
        return nullptr;
    QTcpSocket* peer = station_->nextPendingConnection();
    // The station can see the connection before the console has handled its own side. Waiting for
    // the label ensures that the window counts itself connected before a test sends or clicks
    // anything.
    if (!QTest::qWaitFor(
            [this] { return form_->lblMensaje->text() == QStringLiteral("[Conectado!!]"); }))
        return nullptr;
    return peer;
}

void TestFrmIP::controls() {
    frmIP& f = *form_;
    QCOMPARE(f.objectName(), QStringLiteral("frmIP"));
    QCOMPARE(f.windowTitle(), QStringLiteral("IP"));
    QCOMPARE(f.size(), QSize(666, 328));

    struct Control {
        QWidget* widget;
        const char* name;
        QString text;
        QRect geometry;  // empty: sized to its text, only the position is fixed
    };
    const Control controls[] = {
        {f.Label1, "Label1", QStringLiteral("IP"), QRect(104, 16, 0, 0)},
        {f.txtIPServidor, "txtIPServidor", QStringLiteral("127.0.0.1"), {128, 16, 185, 19}},
        {f.Label2, "Label2", QStringLiteral("Puerto"), QRect(80, 48, 0, 0)},
        {f.txtPuerto, "txtPuerto", QString::number(station_->serverPort()), {128, 48, 185, 19}},
        {f.cmdConectar, "cmdConectar", QStringLiteral("&Conectar"), {352, 24, 89, 25}},
        {f.chkPozo1, "chkPozo1", QStringLiteral("Pozo1"), {112, 96, 57, 17}},
        {f.chkPozo2, "chkPozo2", QStringLiteral("Pozo2"), {112, 136, 57, 17}},
        {f.chkPozo3, "chkPozo3", QStringLiteral("Pozo3"), {112, 176, 57, 17}},
        {f.chkPozo4, "chkPozo4", QStringLiteral("Pozo4"), {112, 216, 57, 17}},
        {f.lstCultivos, "lstCultivos", QString(), {216, 96, 257, 134}},
        {f.lblMensaje, "lblMensaje", QString(), QRect(496, 96, 0, 0)},
        {f.cmdInicio, "cmdInicio", QStringLiteral("&Iniciar Riego"), {136, 264, 113, 25}},
        {f.cmdDetener, "cmdDetener", QStringLiteral("&Detener Riego"), {376, 264, 129, 25}},
    };
    for (const Control& c : controls) {
        QCOMPARE(c.widget->objectName(), QLatin1String(c.name));
        // Stays null for the list, which is none of the three kinds below; its expected text is a
        // null QString too. QAbstractButton covers both the check boxes and the push buttons.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(c.widget))
            text = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(c.widget))
            text = edit->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(c.widget))
            text = button->text();
        QCOMPARE(text, c.text);
        // A QRect of zero width and height is empty, so such labels are compared by position alone
        // and their size may vary with the font.
        if (c.geometry.isEmpty())
            QCOMPARE(c.widget->pos(), c.geometry.topLeft());
        else
            QCOMPARE(c.widget->geometry(), c.geometry);
        QVERIFY2(c.widget->isEnabled(), c.name);
    }
    for (QCheckBox* box : {f.chkPozo1, f.chkPozo2, f.chkPozo3, f.chkPozo4})
        QVERIFY(!box->isChecked());
    QVERIFY(f.lstCultivos->isSortingEnabled());
    // Loading the window opens no connection by itself; that waits for the button.
    QCOMPARE(f.Winsock2->socket()->state(), QAbstractSocket::UnconnectedState);

    // Tab order: wells, list, commands, address, port, connect, and round.
    const QWidget* chain[] = {f.chkPozo1,    f.chkPozo2,    f.chkPozo3,   f.chkPozo4,
                              f.lstCultivos, f.cmdInicio,   f.cmdDetener, f.txtIPServidor,
                              f.txtPuerto,   f.cmdConectar, f.chkPozo1};
    // The first box is repeated at the end of the chain, so the last step checks that the order
    // closes into a ring.
    for (std::size_t i = 1; i < std::size(chain); ++i) {
        const QWidget* next = chain[i - 1]->nextInFocusChain();
        // The focus chain also runs through widgets that Tab passes over, such as labels, so these
        // are skipped before comparing.
        while (next->focusPolicy() == Qt::NoFocus || !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next->objectName(), chain[i]->objectName());
    }
}

void TestFrmIP::statusListShown_data() {
    QTest::addColumn<QByteArrayList>("events");  // each its own receive event
    QTest::addColumn<QString>("expected");

    QTest::newRow("three crops") << QByteArrayList{"Pozo 1#Pozo 2#MANZANA#NARANJA#UVA#"}
                                 << QStringLiteral("1100|[MANZANA][NARANJA][UVA]");
    // UVA arrives first but is listed second: the list sorts, it does not keep arrival order.
    QTest::newRow("sorted") << QByteArrayList{"Pozo 1#UVA#FRESA#"}
                            << QStringLiteral("1000|[FRESA][UVA]");
    QTest::newRow("empty list") << QByteArrayList{} << QStringLiteral("0000|");
    // "MANZ" has no closing mark when its event ends, so it is dropped and not joined to the next
    // one. The second event starts afresh and yields "ANA".
    QTest::newRow("cut in two") << QByteArrayList{"Pozo 1#MANZ", "ANA#Pozo 2#UVA#"}
                                << QStringLiteral("1100|[ANA][UVA]");
    // "Po" is lost in the same way, and "zo 2" matches no well, so it is listed as a crop and box
    // 2 stays clear.
    QTest::newRow("well token cut")
        << QByteArrayList{"UVA#Po", "zo 2#"} << QStringLiteral("0000|[UVA][zo 2]");
    QTest::newRow("no closing mark") << QByteArrayList{"Pozo 1#UVA"} << QStringLiteral("1000|");
    // A lone mark closes a token of no characters, which still gets an entry, a blank one.
    QTest::newRow("empty token") << QByteArrayList{"#"} << QStringLiteral("0000|[]");
    // Only the exact texts for wells 1 to 4 tick a box. "Pozo 5" and the lower-case "pozo 1" go to
    // the list, where case is ignored and 1 sorts before 5.
    QTest::newRow("well 4 and not 5")
        << QByteArrayList{"Pozo 4#Pozo 5#pozo 1#"} << QStringLiteral("0001|[pozo 1][Pozo 5]");
    // Byte D1 must come out as the single character U+00D1; read as UTF-8, it would not be valid
    // before 41.
    QTest::newRow("cp1252") << QByteArrayList{QByteArray::fromHex("50 49 D1 41 23")}
                            << QStringLiteral("0000|[PI\u00d1A]");
}

void TestFrmIP::statusListShown() {
    QFETCH(QByteArrayList, events);
    QFETCH(QString, expected);

    QTcpSocket* peer = connectConsole();
    QVERIFY(peer);
    // Connected after the window's own handler, so it counts events read.
    QSignalSpy reads(form_->Winsock2->socket(), &QIODevice::readyRead);
    for (const QByteArray& bytes : events) {
        // Each piece must be read before the next is sent. Otherwise TCP could deliver both in one
        // event, and "MANZ" and "ANA" would arrive as one whole token.
        const int before = reads.count();
        sendFromStation(peer, bytes);
        QTRY_VERIFY(reads.count() > before && form_->Winsock2->socket()->bytesAvailable() == 0);
    }
    QTRY_COMPARE(shown(*form_), expected);
    QCOMPARE(form_->lblMensaje->text(), QStringLiteral("[Conectado!!]"));
}

void TestFrmIP::displayAccumulatesAcrossConnections() {
    QTcpSocket* first = connectConsole();
    QVERIFY(first);
    sendFromStation(first, "Pozo 1#UVA#");
    first->disconnectFromHost();
    QTRY_COMPARE(form_->lblMensaje->text(), QStringLiteral("[Sin Conexión]"));
    // Losing the connection changes the label but clears neither boxes nor list.
    QCOMPARE(shown(*form_), QStringLiteral("1000|[UVA]"));

    QTcpSocket* second = connectConsole();
    QVERIFY(second);
    sendFromStation(second, "Pozo 3#FRESA#UVA#");
    // Well 1 stays ticked from the first connection, and UVA is listed twice: new entries are
    // added without looking for duplicates.
    QTRY_COMPARE(shown(*form_), QStringLiteral("1010|[FRESA][UVA][UVA]"));
}

// On a system that names no language the list reads as Spanish: letter case
// aside, accented letters by their base letter, Ñ after N.
void TestFrmIP::cropsInTheReadersOrder() {
    // init has already built the window; the change is made before any crop arrives to be sorted.
    QLocale::setDefault(QLocale::c());
    QTcpSocket* peer = connectConsole();
    QVERIFY(peer);
    sendFromStation(peer, platform::encodeCp1252(QStringLiteral(
                              "apio#ZANAHORIA#PI\u00d1A#PINO#PIOJO#\u00c1RBOL#\u00e9LITE#")));
    // PINO, PIÑA, PIOJO is the telling part. With Ñ taken as N, PIÑA would precede PINO, since A
    // comes before O; by character code it would follow PIOJO.
    QTRY_COMPARE(shown(*form_),
                 QStringLiteral("0000|[apio][\u00c1RBOL][\u00e9LITE][PINO][PI\u00d1A][PIOJO]"
                                "[ZANAHORIA]"));
}

void TestFrmIP::portText_data() {
    QTest::addColumn<QString>("text");  // %1 is the station's port
    QTest::addColumn<bool>("connects");

    QTest::newRow("whole") << QStringLiteral("%1") << true;
    QTest::newRow("fraction floored") << QStringLiteral("%1.5") << true;
    // Tells flooring from rounding: 50000.9 must reach port 50000, not 50001.
    QTest::newRow("fraction .9") << QStringLiteral("%1.9") << true;
    QTest::newRow("not a number") << QStringLiteral("uno") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("number then text") << QStringLiteral("%1x") << false;
    QTest::newRow("negative") << QStringLiteral("-1") << false;
    // Flooring gives -1, which is refused; cutting off the fraction would give 0 instead.
    QTest::newRow("below zero after floor") << QStringLiteral("-0.5") << false;
    QTest::newRow("highest") << QStringLiteral("65535") << true;
    QTest::newRow("above 65535") << QStringLiteral("65536") << false;
    // A valid floating-point number, but far beyond any integer type, so it has to be refused by
    // its size.
    QTest::newRow("huge") << QStringLiteral("1e300") << false;
}

void TestFrmIP::portText() {
    QFETCH(QString, text);
    QFETCH(bool, connects);

    // A literal port that must connect: the station listens there instead.
    if (connects && !text.contains(QLatin1String("%1"))) {
        // A QTcpServer that is already listening cannot listen again, so it is closed before
        // moving to the literal port.
        station_->close();
        QVERIFY2(station_->listen(QHostAddress::LocalHost, text.toUShort()),
                 qPrintable(QStringLiteral("port %1 is taken on this computer").arg(text)));
    }
    form_->txtPuerto->setText(text.contains(QLatin1String("%1")) ? text.arg(station_->serverPort())
                                                                 : text);
    form_->cmdConectar->click();
    if (connects) {
        QTRY_VERIFY(station_->hasPendingConnections());
        QTRY_COMPARE(form_->lblMensaje->text(), QStringLiteral("[Conectado!!]"));
    } else {
        // Compared without waiting: the refusal must be on the label by the time click() returns.
        QCOMPARE(form_->lblMensaje->text(), QStringLiteral("[Puerto no válido]"));
        QCOMPARE(form_->Winsock2->socket()->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(!station_->waitForNewConnection(50));
    }
}

// The press lets go of the open connection before it reads the port: the
// label never says the port is bad while a connection still stands, and the
// commands then send nothing. The display stays.
void TestFrmIP::badPortWhileConnected() {
    QTcpSocket* peer = connectConsole();
    QVERIFY(peer);
    sendFromStation(peer, "Pozo 2#UVA#");
    QTRY_COMPARE(shown(*form_), QStringLiteral("0100|[UVA]"));
    // Watches the station's end, to show that the console really closed the link and did not
    // merely change its own state.
    QSignalSpy gone(peer, &QTcpSocket::disconnected);

    form_->txtPuerto->setText(QStringLiteral("uno"));
    form_->cmdConectar->click();
    QCOMPARE(form_->lblMensaje->text(), QStringLiteral("[Puerto no válido]"));
    QCOMPARE(form_->Winsock2->socket()->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(gone.count(), 1);
    // Checked again after the event loop has run, so that a late disconnect notice replacing the
    // port message would be caught.
    QCOMPARE(form_->lblMensaje->text(), QStringLiteral("[Puerto no válido]"));
    QVERIFY(!station_->hasPendingConnections());

    form_->cmdInicio->click();
    QCOMPARE(form_->lblMensaje->text(), QStringLiteral("[Sin Conexión]"));
    QCOMPARE(peer->bytesAvailable(), 0);
    QCOMPARE(shown(*form_), QStringLiteral("0100|[UVA]"));
}

void TestFrmIP::labelFollowsTheLink() {
    QCOMPARE(form_->lblMensaje->text(), QString());

    // Nothing listens: the attempt fails and the label stays.
    const ClosedPort closed;
    form_->txtPuerto->setText(QString::number(closed.port()));
    form_->cmdConectar->click();
    QCOMPARE(form_->lblMensaje->text(), QStringLiteral("[Conectando..]"));
    QTRY_COMPARE(form_->Winsock2->socket()->state(), QAbstractSocket::UnconnectedState);
    // Lets events still queued after the failure run, so a late change of the label would show in
    // the next check.
    QTest::qWait(0);
    QCOMPARE(form_->lblMensaje->text(), QStringLiteral("[Conectando..]"));

    // Pressing again after the failure tries again.
    form_->txtPuerto->setText(QString::number(station_->serverPort()));
    QTcpSocket* first = connectConsole();
    QVERIFY(first);
    QCOMPARE(form_->lblMensaje->text(), QStringLiteral("[Conectado!!]"));

    // While connected: the old connection closes and a new one opens, and the
    // console's own close is not reported as the station's.
    QSignalSpy firstGone(first, &QTcpSocket::disconnected);
    QTcpSocket* second = connectConsole();
    QVERIFY(second);
    QTRY_COMPARE(firstGone.count(), 1);
    QCOMPARE(form_->lblMensaje->text(), QStringLiteral("[Conectado!!]"));

    second->disconnectFromHost();
    QTRY_COMPARE(form_->lblMensaje->text(), QStringLiteral("[Sin Conexión]"));
}

void TestFrmIP::commandsWhileConnected() {
    QTcpSocket* peer = connectConsole();
    QVERIFY(peer);
    sendFromStation(peer, "Pozo 1#UVA#");
    QTRY_COMPARE(shown(*form_), QStringLiteral("1000|[UVA]"));

    QByteArray received;
    // The command may arrive in pieces, and QTRY_COMPARE calls this repeatedly, so bytes are
    // accumulated: "ini" and then "cio" still make "inicio".
    const auto take = [&] {
        received += peer->readAll();
        return received;
    };
    form_->cmdInicio->click();
    QTRY_COMPARE(take(), QByteArray("inicio"));
    // Without this the second comparison would see "iniciodetener".
    received.clear();
    form_->cmdDetener->click();
    QTRY_COMPARE(take(), QByteArray("detener"));
    QCOMPARE(shown(*form_), QStringLiteral("1000|[UVA]"));
    QCOMPARE(form_->lblMensaje->text(), QStringLiteral("[Conectado!!]"));
}

void TestFrmIP::commandsWhileNotConnectedSendNothing() {
    // Never connected, then after the station has closed.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            QTcpSocket* peer = connectConsole();
            QVERIFY(peer);
            peer->disconnectFromHost();
            QTRY_COMPARE(form_->lblMensaje->text(), QStringLiteral("[Sin Conexión]"));
        }
        for (QPushButton* command : {form_->cmdInicio, form_->cmdDetener}) {
            // Cleared before each press, so the text found afterwards must come from that press
            // and not from an earlier one or the station's close.
            form_->lblMensaje->clear();
            command->click();
            QCOMPARE(form_->lblMensaje->text(), QStringLiteral("[Sin Conexión]"));
            QCOMPARE(form_->Winsock2->socket()->bytesToWrite(), 0);
        }
    }
    QVERIFY(!station_->hasPendingConnections());
}

// A station that sends far more than a status list: the console reads it in
// bounded pieces, its list stops growing at its cap, an entry shows a bounded
// part of its token, and it drains everything.
void TestFrmIP::floodingStationStaysBounded() {
    QTcpSocket* peer = connectConsole();
    QVERIFY(peer);
    // The first token is 10,000 characters long, to test the cut. The loop then adds well over
    // 200,000 distinct crops until the flood reaches 4 MiB.
    QByteArray flood = QByteArray(10000, 'Z') + '#';
    for (int i = 0; flood.size() < 4 * 1024 * 1024; ++i)
        flood += "Pozo 2#C" + QByteArray::number(i) + '#';
    const qint64 total = flood.size();

    qint64 largestRead = 0;
    qint64 drained = 0;
    int turns = 0;
    QTimer loopTurns;
    // A zero timer fires as the event loop turns, so the count shows whether the loop kept running
    // during the flood.
    connect(&loopTurns, &QTimer::timeout, [&] { ++turns; });
    loopTurns.start(0);
    // Runs after the window's own handler, which was connected earlier, so it samples what that
    // handler leaves in the socket.
    connect(form_->Winsock2->socket(), &QTcpSocket::readyRead, this, [&] {
        largestRead = std::max(largestRead, form_->Winsock2->socket()->bytesAvailable());
    });
    // The socket's own buffer never holds more than one receive event's worth.
    connect(peer, &QTcpSocket::bytesWritten, this, [&](qint64 n) { drained += n; });
    peer->write(flood);
    // bytesWritten only tells that the station's socket has passed the bytes on, so the console's
    // socket must also be empty. The long limit replaces the default of five seconds because of
    // the amount sent.
    QTRY_VERIFY_WITH_TIMEOUT(drained == total && form_->Winsock2->socket()->bytesAvailable() == 0,
                             60000);

    QVERIFY2(largestRead <= StationLink::kReceiveLimit, QByteArray::number(largestRead));
    QCOMPARE(form_->lstCultivos->count(), frmIP::kMaxListedCrops);
    // The long token must appear once, cut to exactly kMaxEntryLength. It sorts after every C
    // entry, so finding it also shows that a full list keeps what came first.
    const auto longest =
        form_->lstCultivos->findItems(QString(frmIP::kMaxEntryLength, u'Z'), Qt::MatchExactly);
    QCOMPARE(longest.size(), 1);
    for (int i = 0; i < form_->lstCultivos->count(); ++i)
        QVERIFY(form_->lstCultivos->item(i)->text().size() <= frmIP::kMaxEntryLength);
    QVERIFY(form_->chkPozo2->isChecked());
    QVERIFY2(turns > 10, "the event loop did not turn while the flood was read");
}

QTEST_MAIN(TestFrmIP)
#include "test_frmip.moc"
