// SPDX-License-Identifier: GPL-3.0-or-later
// The MQTT client with a broker that is not there: it never waits, says so
// once, and tries again after 1 s, doubling to a minute. The clock is the
// test's: each wait asked for is recorded and the attempt run at once.
#include "station/mqtt/client.h"
#include "station/mqtt/topics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>

namespace {

// A loopback port held, bound but never listening: a connection to it is
// refused, and nobody else can take it while the test runs.
class RefusingPort {
  public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            qFatal("cannot hold a port");
        port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    quint16 port() const { return port_; }

  private:
    int fd_ = -1;
    quint16 port_ = 0;
};

}  // namespace

class TestMqttClient : public QObject {
    Q_OBJECT
  private slots:
    void unreachableBrokerBacksOff();
    void discoveryNamesEveryEntity();
};

void TestMqttClient::unreachableBrokerBacksOff() {
    RefusingPort port;
    mqtt::BrokerSettings broker;
    broker.host = QStringLiteral("127.0.0.1");
    broker.port = port.port();
    broker.id = QStringLiteral("prueba");
    QStringList said;
    mqtt::StationRequests requests;
    requests.start = requests.stop = [] { QFAIL("no order without a broker"); };
    requests.refused = [](const QString&) { QFAIL("no order without a broker"); };
    requests.status = [&](const QString& line) { said << line; };
    std::vector<qint64> waits;
    std::deque<std::function<void()>> due;
    mqtt::Client client(broker, requests, [&](std::chrono::milliseconds wait, auto what) {
        waits.push_back(wait.count());
        due.push_back(std::move(what));
    });
    client.start();  // returns at once: the refusal comes by the event loop or at once
    const std::vector<qint64> expected{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    while (waits.size() < expected.size()) {
        QTRY_VERIFY(!due.empty());
        auto next = std::move(due.front());
        due.pop_front();
        next();
    }
    QCOMPARE(waits, expected);
    QVERIFY(!client.connected());
    // Once per change, not once per attempt.
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(QStringLiteral("127.0.0.1:%1").arg(port.port())) &&
                 said.first().contains(QStringLiteral("nadie escucha")),
             qPrintable(said.first()));
}

void TestMqttClient::discoveryNamesEveryEntity() {
    const auto doc = QJsonDocument::fromJson(mqtt::discoveryConfig(QStringLiteral("norte")));
    QVERIFY(doc.isObject());
    const QJsonObject c = doc.object();
    QCOMPARE(mqtt::discoveryTopic(QStringLiteral("norte")),
             QByteArray("homeassistant/device/sarvelo_norte/config"));
    // What Home Assistant's device discovery requires: a device with
    // identifiers, an origin with a name, each component's platform and
    // unique id; availability on the station's own topic.
    QCOMPARE(c["device"]["identifiers"].toArray().first().toString(),
             QStringLiteral("sarvelo_norte"));
    QVERIFY(!c["device"]["name"].toString().isEmpty());
    QVERIFY(!c["origin"]["name"].toString().isEmpty());
    QCOMPARE(c["availability_topic"].toString(), QStringLiteral("sarvelo/norte/disponible"));
    QMap<QString, int> platforms;
    QSet<QString> ids;
    const QJsonObject cmps = c["components"].toObject();
    for (auto it = cmps.begin(); it != cmps.end(); ++it) {
        const QJsonObject e = it.value().toObject();
        ++platforms[e["platform"].toString()];
        ids.insert(e["unique_id"].toString());
        QVERIFY2(e["unique_id"].toString().startsWith(QStringLiteral("sarvelo_norte_")),
                 qPrintable(it.key()));
        if (e["platform"] == QStringLiteral("button"))
            QCOMPARE(e["command_topic"].toString(), QStringLiteral("sarvelo/norte/orden"));
        else
            QCOMPARE(e["state_topic"].toString(), QStringLiteral("sarvelo/norte/estado"));
    }
    QCOMPARE(ids.size(), cmps.size());
    const QMap<QString, int> expected{{"binary_sensor", 4}, {"sensor", 17}, {"button", 2}};
    QCOMPARE(platforms, expected);
    QCOMPARE(cmps["inicio"]["name"].toString(), QStringLiteral("Iniciar riego"));
    QCOMPARE(cmps["detener"]["payload_press"].toString(), QStringLiteral("detener"));
    QCOMPARE(cmps["riego"]["options"].toArray().size(), 4);
}

QTEST_GUILESS_MAIN(TestMqttClient)
#include "test_mqtt_client.moc"
