// SPDX-License-Identifier: GPL-3.0-or-later
// Every smuggler's row sent to the station over real loopback sockets: either
// the console refuses it and nothing is obeyed, or it serves exactly one
// request, the one its plain functions read in those bytes (method, target,
// Host, key), and obeys that one alone.
#include "station/web/link.h"
#include "tests/fuzz/web_request_check.h"
#include "tests/support/http_exchange.h"
#include "tests/support/request_heads.h"
#include "tests/support/station_fixture.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Sent as a phone or a smuggler would, a byte a write if asked; all that
// comes back until the station closes.
QByteArray send(quint16 port, const QByteArray& bytes, bool byteByByte, const QString& from) {
    QTcpSocket socket;
    socket.bind(QHostAddress(from));
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "not connected";
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (byteByByte) {
        for (const char c : bytes) {
            socket.write(&c, 1);
            socket.flush();
            QCoreApplication::processEvents();
        }
    } else {
        socket.write(bytes);
    }
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            got += socket.readAll();
            // An upgraded connection stays open for its key: its answer's head is all.
            return socket.state() == QAbstractSocket::UnconnectedState ||
                   (got.startsWith("HTTP/1.1 101 ") && got.contains("\r\n\r\n"));
        },
        5000);
    return socket.isOpen() ? got + socket.readAll() : got;
}

}  // namespace

class TestWebDifferential : public QObject {
    Q_OBJECT
  private slots:
    void everyRowServedAsReadOrNotAtAll();
};

void TestWebDifferential::everyRowServedAsReadOrNotAtAll() {
    StationFixture fx([](platform::StationSettings& s) {
        s.webPort = 0;  // a free one, which the console says
        s.webKey = kKey;
    });
    QVERIFY(fx.loaded);
    fx.chooseAll({"MANZANA", "NARANJA", "UVA"});
    web::ServerLink* console = fx.w().WebConsole1;
    QVERIFY(console);
    const quint16 port = console->port();
    web::Identity self;
    self.port = port;
    self.hostName = QHostInfo::localHostName();
    self.addresses = QNetworkInterface::allAddresses();
    QSignalSpy starts(console, &web::ServerLink::startRequested);
    QSignalSpy stops(console, &web::ServerLink::stopRequested);

    const QList<heads::Row> rows = heads::rows();
    QVERIFY(rows.size() >= 200);
    int served = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const heads::Row& row = rows[i];
        const QByteArray bytes = QByteArray(row.bytes).replace("PORT", QByteArray::number(port));
        const auto reading = webcheck::read(bytes, self, kKey);
        QVERIFY2(reading, qPrintable(row.name));
        // An address of its own for each: wrong keys block nothing here.
        const QString from = QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
        const qsizetype startsBefore = starts.size();
        const qsizetype stopsBefore = stops.size();
        const QByteArray got = send(port, bytes, row.byteByByte, from);
        const QString what = row.name + QStringLiteral(": ") + QString::fromLatin1(got.left(60));
        const int code = status(got);
        // One answer at most: no second request was read.
        QVERIFY2(got.count("HTTP/1.1 ") <= 1, qPrintable(what));
        QCOMPARE(bool(reading->route),
                 row.wellFormed && (row.keyed || !heads::needsKey(row.target)));
        if (!reading->route) {
            // A refusal, which a sender still writing when it came reads too.
            QVERIFY2(code >= 400, qPrintable(what));
            QCOMPARE(starts.size(), startsBefore);
            QCOMPARE(stops.size(), stopsBefore);
            continue;
        }
        ++served;
        QVERIFY2(code == (*reading->route == web::Route::Events ? 101 : 200), qPrintable(what));
        QCOMPARE(starts.size() - startsBefore, qsizetype(*reading->route == web::Route::Start));
        QCOMPARE(stops.size() - stopsBefore, qsizetype(*reading->route == web::Route::Stop));
        if (*reading->route == web::Route::Events)
            QVERIFY(header(got, "Upgrade").compare("websocket", Qt::CaseInsensitive) == 0);
        else if (*reading->route == web::Route::Page)
            QVERIFY(body(got).contains("<html"));
        else if (*reading->route == web::Route::State)
            QVERIFY(json(body(got)).contains("cultivos"));
        else
            QVERIFY(json(body(got)).contains("resultado"));
    }
    // The four well-formed ways, each for three requests with the key, and
    // the page and its WebSocket with and without it.
    QCOMPARE(served, 4 * 7);
}

QTEST_MAIN(TestWebDifferential)
#include "test_web_differential.moc"
