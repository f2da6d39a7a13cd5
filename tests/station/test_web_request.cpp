// SPDX-License-Identifier: GPL-3.0-or-later
// The web console's reading of a request and its count of wrong keys, as
// plain functions: every smuggler's row read as the row says, and the rules
// of the fuzz target kept; neighbours never locked out, guessing always held.
#include "station/web/key_guard.h"
#include "tests/fuzz/web_request_check.h"
#include "tests/support/request_heads.h"

#include <QtTest>

namespace {

web::Identity self() {
    web::Identity identity;
    identity.port = 8088;
    identity.hostName = QStringLiteral("granja");
    return identity;
}

const QByteArray kKey = QByteArray::fromHex(heads::kKeyText);

QHostAddress v4(int n) {
    return QHostAddress(quint32(0x0A000000u + quint32(n)));  // 10.0.0.0/8, never sent to
}

}  // namespace

class TestWebRequest : public QObject {
    Q_OBJECT
  private slots:
    void rows_data();
    void rows();
    void hosts_data();
    void hosts();
    void aNeighbourIsNeverLockedOut();
    void guessingPastTheTableIsThrottled();
};

void TestWebRequest::rows_data() {
    QTest::addColumn<int>("index");
    const QList<heads::Row> rows = heads::rows();
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(qPrintable(rows[i].name)) << i;
}

// Each row read as a strict server reads it: served exactly when it is
// well formed and carries the key where it needs one, as what it says.
void TestWebRequest::rows() {
    QFETCH(int, index);
    const heads::Row row = heads::rows().at(index);
    const QByteArray bytes = QByteArray(row.bytes).replace("PORT", "8088");
    const auto reading = webcheck::read(bytes, self(), kKey);
    QVERIFY2(reading, "a rule of the reading is broken");
    if (!row.wellFormed) {
        QVERIFY(!reading->route);
        QVERIFY(!reading->keyRefused);
        return;
    }
    const bool needsKey = heads::needsKey(row.target);
    QCOMPARE(reading->keyRefused, needsKey && !row.keyed);
    QCOMPARE(bool(reading->route), !needsKey || row.keyed);
    const auto request = web::parseHead(bytes);
    QVERIFY(request);
    QCOMPARE(request->method, row.method);
    QCOMPARE(request->target, row.target);
    QCOMPARE(request->header("host"), QByteArray("127.0.0.1:8088"));
}

void TestWebRequest::hosts_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("ours");
    QTest::newRow("loopback") << QByteArray("127.0.0.1:8088") << true;
    QTest::newRow("another loopback") << QByteArray("127.9.9.9:8088") << true;
    QTest::newRow("IPv6 loopback") << QByteArray("[::1]:8088") << true;
    QTest::newRow("the machine's name") << QByteArray("GRANJA:8088") << true;
    QTest::newRow("its .local name") << QByteArray("granja.local:8088") << true;
    QTest::newRow("localhost") << QByteArray("localhost:8088") << true;
    QTest::newRow("another port") << QByteArray("127.0.0.1:8089") << false;
    QTest::newRow("no port is 80") << QByteArray("127.0.0.1") << false;
    QTest::newRow("a port with a sign") << QByteArray("127.0.0.1:+8088") << false;
    QTest::newRow("a port too long") << QByteArray("127.0.0.1:0000008088") << false;
    QTest::newRow("another name") << QByteArray("granja.example:8088") << false;
    QTest::newRow("an address not ours") << QByteArray("192.0.2.1:8088") << false;
    QTest::newRow("unclosed bracket") << QByteArray("[::1:8088") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestWebRequest::hosts() {
    QFETCH(QByteArray, host);
    QFETCH(bool, ours);
    QCOMPARE(web::hostIsOurs(host, self()), ours);
}

// Five wrong keys block an IPv6 address by all its bits: another address of
// its /64 (the whole farm under SLAAC) is not blocked until the /64 has made
// far more, and even then a request with the key is served.
void TestWebRequest::aNeighbourIsNeverLockedOut() {
    web::KeyGuard guard;
    const QHostAddress guesser(QStringLiteral("2001:db8:1:2::bad"));
    const QHostAddress phone(QStringLiteral("2001:db8:1:2::1"));
    qint64 now = 1'000'000;
    for (int i = 1; i < web::KeyGuard::kWrongKeysToBlock; ++i)
        QCOMPARE(guard.wrongKey(guesser, now), web::KeyGuard::Outcome::Counted);
    QCOMPARE(guard.wrongKey(guesser, now), web::KeyGuard::Outcome::BlockedNow);
    QVERIFY(guard.blocked(guesser, now));
    QVERIFY(!guard.blocked(phone, now));
    QVERIFY(!guard.blocked(QHostAddress(QStringLiteral("2001:db8:1:3::bad")), now));
    // Address after address of the /64, each under its own limit, until the
    // /64's count blocks: then wrong keys from it are held, the phone is not.
    int outcomes[3] = {};
    for (int i = 0; i < web::KeyGuard::kNetworkWrongKeysToBlock; ++i) {
        const QHostAddress next(QStringLiteral("2001:db8:1:2::%1").arg(0x1000 + i, 0, 16));
        ++outcomes[int(guard.wrongKey(next, now))];
    }
    QCOMPARE(outcomes[int(web::KeyGuard::Outcome::BlockedNow)], 1);
    QVERIFY(outcomes[int(web::KeyGuard::Outcome::Throttled)] > 0);
    QVERIFY(!guard.blocked(phone, now));
    QCOMPARE(guard.wrongKey(QHostAddress(QStringLiteral("2001:db8:1:2::2000")), now),
             web::KeyGuard::Outcome::Throttled);
    // IPv4 addresses are hosts of their own, whatever their network.
    QVERIFY(!guard.blocked(QHostAddress(QStringLiteral("::ffff:10.0.0.1")), now));
    now += web::KeyGuard::kBlockMs;
    QVERIFY(!guard.blocked(guesser, now));
    QVERIFY(!guard.sweep(now + web::KeyGuard::kWindowMs));
}

// 1,100 addresses with a wrong key each fill the table; past it, wrong keys
// count together, so 30 more from a new address are held, while the table's
// own addresses keep their counts and none is blocked for another's sake.
void TestWebRequest::guessingPastTheTableIsThrottled() {
    web::KeyGuard guard;
    const qint64 now = 5'000'000;
    for (int i = 0; i < 1100; ++i)
        (void)guard.wrongKey(v4(i), now);
    QCOMPARE(guard.trackedAddresses(), web::KeyGuard::kTrackedAddresses);
    const QHostAddress newcomer = v4(5000);
    int throttled = 0;
    for (int i = 0; i < 30; ++i)
        throttled += guard.wrongKey(newcomer, now) == web::KeyGuard::Outcome::Throttled;
    QCOMPARE(throttled, 30);
    QVERIFY(!guard.blocked(newcomer, now));
    QVERIFY(!guard.blocked(v4(1), now));
    // The shared block runs out as any other.
    QVERIFY(guard.sweep(now + web::KeyGuard::kBlockMs - 1));
    QVERIFY(!guard.sweep(now + web::KeyGuard::kBlockMs + web::KeyGuard::kWindowMs));
    QCOMPARE(guard.wrongKey(newcomer, now + 3 * web::KeyGuard::kWindowMs),
             web::KeyGuard::Outcome::Counted);
}

QTEST_GUILESS_MAIN(TestWebRequest)
#include "test_web_request.moc"
