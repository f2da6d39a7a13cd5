// SPDX-License-Identifier: GPL-3.0-or-later
// The web console inside the station window: the page's commands run the
// remote console's handlers through the same gate, the refusals show in the
// window, and the state served is the window's. Real loopback sockets; the
// serial line read on its pty.
#include "station/web/link.h"
#include "tests/support/http_exchange.h"
#include "tests/support/station_fixture.h"

#include <QJsonArray>
#include <QWebSocket>
#include <QtTest>

namespace {

const QByteArray kThreeCropsFrame = "MANZANA#NARANJA#UVA#Pozo 1#Pozo 2#@";

// The port the window's web console was given by the system (web-port 0).
quint16 webPort(StationFixture& fx) {
    return fx.w().WebConsole1->port();
}

StationFixture::Settings withWebConsole(const QString& onlyFrom = QString()) {
    return [onlyFrom](platform::StationSettings& s) {
        s.webPort = 0;
        s.webKey = kKey;
        if (!onlyFrom.isEmpty()) {
            s.allowed = platform::PeerAllowList();
            s.allowed.add(onlyFrom);
        }
    };
}

QByteArray post(StationFixture& fx, const QByteArray& command) {
    const quint16 port = webPort(fx);
    return exchange(port, request("POST", "/api/" + command, port, withKey()));
}

QJsonObject crop(const QJsonObject& state, int slot) {
    return state.value("cultivos").toArray().at(slot).toObject();
}

QByteArray state(StationFixture& fx) {
    const quint16 port = webPort(fx);
    return body(exchange(port, request("GET", "/api/estado", port, withKey())));
}

}  // namespace

class TestWebStation : public QObject {
    Q_OBJECT
  private slots:
    void offUnlessAsked();
    void startAndStopFromThePage();
    void commandDuringABoxWaitsForIt();
    void refusalsShowInTheWindow();
    void fiftyPagesSeeEveryChange();
    void clockRunsDuringATimeChangeBox();
};

void TestWebStation::offUnlessAsked() {
    StationFixture fx;
    QVERIFY(fx.loaded);
    QVERIFY(!fx.w().WebConsole1);
}

void TestWebStation::startAndStopFromThePage() {
    StationFixture fx(withWebConsole());
    QVERIFY(fx.loaded);
    fx.chooseAll({"MANZANA", "NARANJA", "UVA"});
    // Away from the controls the confirmation turns off, so that the start
    // takes its one step: the page must still hear that the run goes on.
    fx.w().cmdSalir->setFocus();
    // What the operator chose is served without anyone asking the window.
    const QJsonObject before = json(state(fx));
    QCOMPARE(before.value("pozos").toArray(), QJsonArray({false, false, false, false}));
    QCOMPARE(crop(before, 0).value("nombre").toString(), QStringLiteral("MANZANA"));
    QVERIFY(crop(before, 0).value("horas").isNull());

    const QByteArray started = post(fx, "inicio");
    QCOMPARE(status(started), 200);
    const QJsonObject answer = json(body(started));
    QCOMPARE(answer.value("resultado").toString(), QStringLiteral("hecho"));
    QCOMPARE(fx.readFrame(), kThreeCropsFrame);
    QCOMPARE(fx.controls(), kRunning);
    const QString manzana = QString::number(fx.tiempo(QStringLiteral("MANZANA")));
    const QJsonObject run = answer.value("estado").toObject();
    QCOMPARE(run.value("pozos").toArray(), QJsonArray({true, true, false, false}));
    QCOMPARE(run.value("regando").toArray(), QJsonArray({true, true, false, false}));
    QCOMPARE(crop(run, 0).value("horas").toInt(), manzana.toInt());
    QCOMPARE(crop(run, 0).value("terminado").toBool(), false);
    QCOMPARE(run.value("riego").toString(), QStringLiteral("en curso"));

    // A tick is served at once: a request right after it sees it.
    fx.w().tmrTCult_Timer();
    QCOMPARE(crop(json(state(fx)), 0).value("horas").toInt(), manzana.toInt() - 1);

    const QByteArray stopped = post(fx, "detener");
    QCOMPARE(status(stopped), 200);
    QCOMPARE(fx.controls(), kStopped);
    const QJsonObject after = json(body(stopped)).value("estado").toObject();
    QCOMPARE(crop(after, 0).value("terminado").toBool(), true);
    QCOMPARE(after.value("riego").toString(), QStringLiteral("detenido"));
    // The wells stay assigned, as the window shows them; none waters.
    QCOMPARE(after.value("pozos").toArray(), QJsonArray({true, true, false, false}));
    QCOMPARE(after.value("regando").toArray(), QJsonArray({false, false, false, false}));
}

// "inicio" for a crop the catalogue lacks opens a box; a "detener" from the
// page meanwhile waits, is answered so, and is obeyed once the start ends.
void TestWebStation::commandDuringABoxWaitsForIt() {
    StationFixture fx(withWebConsole());
    QVERIFY(fx.removeCrop(QStringLiteral("UVA")));
    fx.chooseAll({"MANZANA", "UVA"});
    QByteArray duringBox;
    fx.dialogs.whileOpen([&](const platform::ScriptedDialogs::Box&) {
        if (duringBox.isEmpty())
            duringBox = post(fx, "detener");
    });
    const QByteArray started = post(fx, "inicio");
    QCOMPARE(status(started), 200);
    QCOMPARE(json(body(duringBox)).value("resultado").toString(), QStringLiteral("en espera"));
    QTRY_VERIFY(!fx.w().tmrTCult->isActive());
    QCOMPARE(fx.controls(), kStopped);
}

void TestWebStation::refusalsShowInTheWindow() {
    StationFixture fx(withWebConsole(QStringLiteral("127.0.0.2")));
    const quint16 port = webPort(fx);
    QCOMPARE(exchange(port, request("POST", "/api/inicio", port, withKey())), QByteArray());
    QCOMPARE(fx.w().lblMensaje->text(),
             QStringLiteral("Conexión rechazada: 127.0.0.1 (su dirección no es una de las "
                            "permitidas; véase --allow o la línea allow = … de tormelo.conf)"));
    QCOMPARE(
        status(exchange(
            port, request("POST", "/api/inicio", port, withKey("ffeeddccbbaa99887766554433221100")),
            QStringLiteral("127.0.0.2"))),
        401);
    QCOMPARE(fx.w().lblMensaje->text(),
             QStringLiteral("Consola web: clave incorrecta o ausente desde 127.0.0.2"));
    QVERIFY(!fx.w().tmrTCult->isActive());
    QCOMPARE(fx.controls(), kSelecting);
}

// Fifty pages follow a run: each sees every state the window showed at the
// end of a turn, in order, none missed, while the countdown ticks through its
// handler; changes of one turn reach them as one message, its last state.
void TestWebStation::fiftyPagesSeeEveryChange() {
    StationFixture fx(withWebConsole());
    // The time of day stands still: on a loaded machine the clock's own
    // seconds would otherwise send pages states this test never recorded.
    fx.w().clock = [] { return QTime(10, 0, 0); };
    fx.chooseAll({"MANZANA", "NARANJA", "UVA"});
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/api/eventos").arg(webPort(fx)));
    std::vector<std::unique_ptr<QWebSocket>> pages;
    std::vector<QStringList> seen(50);
    for (int i = 0; i < 50; ++i) {
        pages.push_back(std::make_unique<QWebSocket>());
        QWebSocket* page = pages.back().get();
        connect(page, &QWebSocket::connected, page,
                [page] { page->sendTextMessage(QString::fromLatin1(kKeyText)); });
        connect(page, &QWebSocket::textMessageReceived, this,
                [&seen, i](const QString& m) { seen[size_t(i)] << m; });
        page->open(url);
        // Pages come a few at a time: more than eight from one address
        // that have not shown the key yet would be refused.
        if (i % 8 == 7)
            QTRY_COMPARE(fx.w().WebConsole1->followers(), i + 1);
    }
    QTRY_COMPARE(fx.w().WebConsole1->followers(), 50);
    QStringList served{QString::fromUtf8(web::stateJson(fx.w().WebConsole1->state()))};
    auto allSeen = [&] {
        for (const QStringList& s : seen)
            if (s != served)
                return false;
        return true;
    };
    QTRY_VERIFY(allSeen());
    // What the window shows now, as the pages must get it without anyone
    // asking the window.
    auto shown = [&] {
        const QString now = QString::fromUtf8(web::stateJson(fx.w().webState()));
        if (now != served.last())
            served << now;
    };
    QCOMPARE(status(post(fx, "inicio")), 200);
    served << QString::fromUtf8(web::stateJson(fx.w().WebConsole1->state()));
    for (int tick = 0; tick < 5; ++tick) {
        fx.w().tmrTCult_Timer();
        // Two ticks in one turn: the pages get the second alone.
        if (tick == 3)
            fx.w().tmrTCult_Timer();
        shown();
        QTRY_VERIFY2(allSeen(), qPrintable(QStringLiteral("tick %1").arg(tick)));
    }
    // A well ticked by hand is news too.
    fx.w().chkp3->setChecked(true);
    shown();
    QTRY_VERIFY(allSeen());
    QCOMPARE(status(post(fx, "detener")), 200);
    served << QString::fromUtf8(web::stateJson(fx.w().WebConsole1->state()));
    QTRY_VERIFY(allSeen());
    QCOMPARE(json(served.last().toUtf8()).value("riego").toString(), QStringLiteral("detenido"));
    QVERIFY(served.size() >= 8);
}

// The clock only shows the time: with a box of the time change open it goes
// on every second, on the label and in the state the pages get, while the
// countdown waits for the box. Real timeouts of both timers, through the
// window's own wiring.
void TestWebStation::clockRunsDuringATimeChangeBox() {
    StationFixture fx(withWebConsole());
    QTime now(9, 59, 58, 10);
    fx.w().clock = [&now] { return now; };
    fx.chooseAll({"MANZANA"});
    fx.confirmAndStart();
    const QString hours = fx.hours(0);
    const QString labelBefore = fx.w().lblHora->text();
    QStringList labels;
    QStringList served;
    fx.dialogs.whileOpen([&](const platform::ScriptedDialogs::Box&) {
        if (!labels.isEmpty())
            return;
        for (int second = 0; second < 3; ++second) {
            now = now.addSecs(1);
            fx.realCountdownTick();
            QTimerEvent tick(fx.w().tmrControlTiempo->timerId());
            QCoreApplication::sendEvent(fx.w().tmrControlTiempo, &tick);
            labels << fx.w().lblHora->text();
            served << json(state(fx)).value("hora").toString();
        }
    });
    fx.w().cmdModifica_Click();  // no slot typed: a second box says so
    QCOMPARE(fx.dialogs.boxes().size(), size_t(2));
    QCOMPARE(served, (QStringList{"09:59:59", "10:00:00", "10:00:01"}));
    QCOMPARE(labels.size(), 3);
    QVERIFY(labels[0] != labelBefore);
    QCOMPARE(labels.removeDuplicates(), 0);
    QVERIFY(fx.w().tmrControlTiempo->isActive());
    QCOMPARE(fx.hours(0), hours);
}

QTEST_MAIN(TestWebStation)
#include "test_web_station.moc"
