// SPDX-License-Identifier: GPL-3.0-or-later
// The status frame of a console's start, byte for byte, read from the other
// end of the serial line: the same bytes for every start of the same list and
// wells, however often it is repeated, and new bytes after each change of what
// the frame carries (the list's names in order, the wells that run).
#include "tests/support/station_fixture.h"

#include <QTcpSocket>
#include <QtTest>

#include <functional>

namespace {

using Wells = std::array<int, 4>;
// What a test does to the window before or between starts.
using Step = std::function<void(StationFixture&)>;

// The order matters: rows take the first n names with mid(0, n), so a row of four stays plain
// ASCII and a row of five or more includes PIÑA, whose Ñ tests the byte encoding.
const QStringList kEight{"MANZANA", "NARANJA", "UVA", "FRESA", "PIÑA", "DURAZNO", "LIMON", "CAFE"};

// The station's console, connected and served its list.
std::unique_ptr<QTcpSocket> connectConsole(StationFixture& fx) {
    // Returns null on either failure, and the callers' QVERIFY(socket) ends the test there. On
    // success the caller owns the socket and must keep it for as long as the console is to stay
    // connected.
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, fx.w().listeningPort());
    // Two waits are needed. The system can complete a TCP connection before the station has
    // accepted it, so the second wait runs the event loop until the station's message reports that
    // it has sent its data.
    if (!socket->waitForConnected(5000) || !QTest::qWaitFor([&] {
            return fx.w().lblMensaje->text() == QStringLiteral("Datos enviados...");
        }))
        return nullptr;
    return socket;
}

// A console's command, sent and read by the station.
bool send(StationFixture& fx, QTcpSocket& socket, const QByteArray& command) {
    // This is the station's own end of the connection, while socket is the console's end. Without
    // a connected console the function returns false and writes nothing.
    QTcpSocket* client = fx.w().Winsock1->console();
    if (!client)
        return false;
    // The spy must exist before the bytes are written, or an arrival could go uncounted and the
    // wait below would run out.
    QSignalSpy reads(client, &QIODevice::readyRead);
    socket.write(command);
    socket.flush();
    // Both halves are needed: bytesAvailable() is already 0 before the command arrives, and the
    // signal count alone does not show that the station has read it.
    return QTest::qWaitFor([&] { return reads.count() > 0 && client->bytesAvailable() == 0; });
}

}  // namespace

// QTest columns hold their values through the meta-type system, so the array and the function type
// must both be declared to it, outside the unnamed namespace.
Q_DECLARE_METATYPE(Wells)
Q_DECLARE_METATYPE(Step)

class TestStartFrame : public QObject {
    Q_OBJECT
  private slots:
    // QTest pairs each test with the function of the same name plus _data, which fills the table
    // first; the test then runs once per row.
    void sameBytesEveryStart_data();
    void sameBytesEveryStart();
    void changeBetweenStartsChangesTheFrame_data();
    void changeBetweenStartsChangesTheFrame();
};

// The lists and wells of the window tests' starts, with the bytes the
// station wrote for them before the frame was kept between starts.
void TestStartFrame::sameBytesEveryStart_data() {
    // Values are streamed into a row in the order of these columns and must have exactly the
    // column's type, which is why literals are wrapped in QByteArray(...) and lambdas in
    // Step(...).
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<Wells>("ticked");
    QTest::addColumn<QString>("focus");  // the control with the focus; as loaded if empty
    QTest::addColumn<Step>("before");
    QTest::addColumn<QByteArray>("frame");

    // A step that does nothing, rather than an empty Step: the test calls before(fx) without
    // checking, and calling an empty std::function throws.
    const Step nothing = [](StationFixture&) {};
    // "PIÑA#" in Latin-1, where Ñ is the single byte D1. In UTF-8 it would take two bytes and the
    // comparison would fail.
    const QByteArray pina = QByteArray::fromHex("50 49 D1 41 23");
    QTest::newRow("empty, nothing ticked")
        << QStringList{} << Wells{0, 0, 0, 0} << QString() << nothing << QByteArray("@");
    // With an empty list a start assigns no wells, so the operator's ticks go out as they are: 0,
    // 1, 0, 1 gives Pozo 2 and Pozo 4.
    QTest::newRow("empty, ticks kept") << QStringList{} << Wells{0, 1, 0, 1} << QString() << nothing
                                       << QByteArray("Pozo 2#Pozo 4#@");
    QTest::newRow("empty, grayed not sent")
        << QStringList{} << Wells{2, 1, 0, 0} << QString() << nothing << QByteArray("Pozo 2#@");
    // From one crop on, the start sets the wells itself, one for every two crops, rounded up: 1
    // crop gives 1 well, 3 give 2, 5 give 3, and 7 or 8 give 4.
    QTest::newRow("1") << kEight.mid(0, 1) << Wells{0, 0, 0, 0} << QString() << nothing
                       << QByteArray("MANZANA#Pozo 1#@");
    // Ticks 0, 1, 1, 1 go in and Pozo 1 alone comes out: two crops need one well, so the start
    // sets the first and clears the other three.
    QTest::newRow("2, ticks overwritten") << kEight.mid(0, 2) << Wells{0, 1, 1, 1} << QString()
                                          << nothing << QByteArray("MANZANA#NARANJA#Pozo 1#@");
    QTest::newRow("3, ticks 3 and 4 overwritten")
        << kEight.mid(0, 3) << Wells{0, 0, 1, 1} << QString() << nothing
        << QByteArray("MANZANA#NARANJA#UVA#Pozo 1#Pozo 2#@");
    QTest::newRow("4") << kEight.mid(0, 4) << Wells{0, 0, 0, 0} << QString() << nothing
                       << QByteArray("MANZANA#NARANJA#UVA#FRESA#Pozo 1#Pozo 2#@");
    QTest::newRow("5, PIÑA") << kEight.mid(0, 5) << Wells{0, 0, 0, 0} << QString() << nothing
                             << "MANZANA#NARANJA#UVA#FRESA#" + pina + "Pozo 1#Pozo 2#Pozo 3#@";
    QTest::newRow("6, grayed overwritten")
        << kEight.mid(0, 6) << Wells{0, 0, 0, 2} << QString() << nothing
        << "MANZANA#NARANJA#UVA#FRESA#" + pina + "DURAZNO#Pozo 1#Pozo 2#Pozo 3#@";
    QTest::newRow("7") << kEight.mid(0, 7) << Wells{0, 0, 0, 0} << QString() << nothing
                       << "MANZANA#NARANJA#UVA#FRESA#" + pina +
                              "DURAZNO#LIMON#Pozo 1#Pozo 2#Pozo 3#Pozo 4#@";
    QTest::newRow("8") << kEight << Wells{0, 0, 0, 0} << QString() << nothing
                       << "MANZANA#NARANJA#UVA#FRESA#" + pina +
                              "DURAZNO#LIMON#CAFE#Pozo 1#Pozo 2#Pozo 3#Pozo 4#@";
    QTest::newRow("8, focus outside the selection")
        << kEight << Wells{0, 0, 0, 0} << QStringLiteral("cmdEnviar") << nothing
        << "MANZANA#NARANJA#UVA#FRESA#" + pina + "DURAZNO#LIMON#CAFE#Pozo 1#Pozo 2#Pozo 3#Pozo 4#@";
    QTest::newRow("UVA, FRESA, CAFE")
        << QStringList{"UVA", "FRESA", "CAFE"} << Wells{0, 0, 0, 0} << QString() << nothing
        << QByteArray("UVA#FRESA#CAFE#Pozo 1#Pozo 2#@");
    QTest::newRow("the same crop twice") << QStringList{"UVA", "UVA"} << Wells{0, 0, 0, 0}
                                         << QString() << nothing << QByteArray("UVA#UVA#Pozo 1#@");
    // UVA is deleted from the catalogue after it was chosen. Its list entry remains, so the frame
    // still names it and it still counts towards the wells.
    QTest::newRow("a crop the catalogue lacks, told first")
        << QStringList{"MANZANA", "UVA"} << Wells{0, 0, 0, 0} << QString()
        << Step([](StationFixture& fx) { QVERIFY(fx.removeCrop(QStringLiteral("UVA"))); })
        << QByteArray("MANZANA#UVA#Pozo 1#@");
    // The search text has spaces around it and is in lower case, yet the frame carries TRIGO. The
    // found crop joins CAFE in the list, and two crops share one well.
    QTest::newRow("a searched crop") << QStringList{"CAFE"} << Wells{0, 0, 0, 0} << QString()
                                     << Step([](StationFixture& fx) { fx.search(" trigo "); })
                                     << QByteArray("CAFE#TRIGO#Pozo 1#@");
    QTest::newRow("ready by the button first")
        << QStringList{"UVA", "CAFE"} << Wells{1, 1, 1, 1} << QString()
        << Step([](StationFixture& fx) { fx.w().cmdListo_Click(); })
        << QByteArray("UVA#CAFE#Pozo 1#@");
}

// Each start and each "Enviar" after it writes the same bytes: what is kept
// between starts is never stale.
void TestStartFrame::sameBytesEveryStart() {
    QFETCH(QStringList, chosen);
    QFETCH(Wells, ticked);
    QFETCH(QString, focus);
    QFETCH(Step, before);
    QFETCH(QByteArray, frame);

    StationFixture fx;
    QVERIFY(fx.loaded);
    fx.chooseAll(chosen);
    fx.setWells(ticked);
    // Runs once the list and wells are set, so a step can act on both, and before the console
    // connects.
    before(fx);
    if (!focus.isEmpty())
        fx.w().findChild<QWidget*>(focus)->setFocus();
    auto socket = connectConsole(fx);
    QVERIFY(socket);
    // No stop comes between the three starts: "inicio" is sent again while the session runs, and
    // each time one whole frame must follow.
    for (int start = 0; start < 3; ++start) {
        QVERIFY(send(fx, *socket, "inicio"));
        QCOMPARE(fx.readFrame(), frame);
        QCOMPARE(fx.controls(), kRunning);
    }
    fx.w().cmdEnviar_Click();
    QCOMPARE(fx.readFrame(), frame);
    // Nothing may be left over, which shows that three starts and one "Enviar" wrote exactly four
    // frames.
    QCOMPARE(fx.unreadBytes(), QByteArray());
}

// Each row gives three frames, because wells are reassigned at a start and not when the list
// changes. "enviar" therefore has the new names with the old wells, and "second" has both new.
void TestStartFrame::changeBetweenStartsChangesTheFrame_data() {
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<Wells>("ticked");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<Step>("change");        // after the first start
    QTest::addColumn<QByteArray>("enviar");  // "Enviar" then: the wells as the start left them
    QTest::addColumn<QByteArray>("second");

    // Presses stop before the step, for rows that add or remove crops through the window's
    // controls. The step is captured by value because the returned function outlives this call.
    const auto stopThen = [](Step step) {
        return Step([step](StationFixture& fx) {
            fx.w().cmdDetener_Click();
            step(fx);
        });
    };
    // Two crops ran on one well. FRESA makes three, so "Enviar" still says Pozo 1, and the next
    // start adds Pozo 2.
    QTest::newRow("a crop added") << QStringList{"UVA", "CAFE"} << Wells{0, 0, 0, 0}
                                  << QByteArray("UVA#CAFE#Pozo 1#@")
                                  << stopThen([](StationFixture& fx) {
                                         fx.choose(QStringLiteral("FRESA"));
                                     })
                                  << QByteArray("UVA#CAFE#FRESA#Pozo 1#@")
                                  << QByteArray("UVA#CAFE#FRESA#Pozo 1#Pozo 2#@");
    QTest::newRow("a crop found by search")
        << QStringList{"UVA"} << Wells{0, 0, 0, 0} << QByteArray("UVA#Pozo 1#@")
        << Step([](StationFixture& fx) { fx.search(QStringLiteral("PERA")); })
        << QByteArray("UVA#PERA#Pozo 1#@") << QByteArray("UVA#PERA#Pozo 1#@");
    // The reverse case: three crops used two wells, and with two left Pozo 2 stays in the frame
    // until the next start clears it.
    QTest::newRow("the last crop removed")
        << QStringList{"UVA", "FRESA", "CAFE"} << Wells{0, 0, 0, 0}
        << QByteArray("UVA#FRESA#CAFE#Pozo 1#Pozo 2#@") << stopThen([](StationFixture& fx) {
               fx.select(2);
               fx.w().cmdQuitar_Click();
           })
        << QByteArray("UVA#FRESA#Pozo 1#Pozo 2#@") << QByteArray("UVA#FRESA#Pozo 1#@");
    QTest::newRow("the first crop removed, same wells")
        << QStringList{"UVA", "FRESA"} << Wells{0, 0, 0, 0} << QByteArray("UVA#FRESA#Pozo 1#@")
        << stopThen([](StationFixture& fx) {
               fx.select(0);
               fx.w().cmdQuitar_Click();
           })
        << QByteArray("FRESA#Pozo 1#@") << QByteArray("FRESA#Pozo 1#@");
    // Index 0 is removed three times because the remaining entries move up. The list is then
    // empty, so the next start leaves both wells ticked.
    QTest::newRow("every crop removed: the wells stay")
        << QStringList{"UVA", "FRESA", "CAFE"} << Wells{0, 0, 0, 0}
        << QByteArray("UVA#FRESA#CAFE#Pozo 1#Pozo 2#@") << stopThen([](StationFixture& fx) {
               for (int i = 0; i < 3; ++i) {
                   fx.select(0);
                   fx.w().cmdQuitar_Click();
               }
           })
        << QByteArray("Pozo 1#Pozo 2#@") << QByteArray("Pozo 1#Pozo 2#@");
    // Same names, same count and same wells: the order alone tells the two frames apart.
    QTest::newRow("the same crops in another order")
        << QStringList{"UVA", "FRESA"} << Wells{0, 0, 0, 0} << QByteArray("UVA#FRESA#Pozo 1#@")
        << stopThen([](StationFixture& fx) {
               fx.select(0);
               fx.w().cmdQuitar_Click();
               fx.choose(QStringLiteral("UVA"));
           })
        << QByteArray("FRESA#UVA#Pozo 1#@") << QByteArray("FRESA#UVA#Pozo 1#@");
    // FRESA and LIMON both have five letters, so the frame keeps its length and only its content
    // shows the change.
    QTest::newRow("one crop for another of its length")
        << QStringList{"UVA", "FRESA"} << Wells{0, 0, 0, 0} << QByteArray("UVA#FRESA#Pozo 1#@")
        << stopThen([](StationFixture& fx) {
               fx.select(1);
               fx.w().cmdQuitar_Click();
               fx.choose(QStringLiteral("LIMON"));
           })
        << QByteArray("UVA#LIMON#Pozo 1#@") << QByteArray("UVA#LIMON#Pozo 1#@");
    // The item is edited directly, without choosing or removing, so the number of entries stays
    // the same and just the text differs.
    QTest::newRow("an entry's text changed in place")
        << QStringList{"UVA"} << Wells{0, 0, 0, 0} << QByteArray("UVA#Pozo 1#@")
        << Step([](StationFixture& fx) { fx.w().lstRegar->item(0)->setText("CAFE"); })
        << QByteArray("CAFE#Pozo 1#@") << QByteArray("CAFE#Pozo 1#@");
    // The list is empty in this and the next two rows, since with crops in it the start would
    // overwrite the wells set here.
    QTest::newRow("a well ticked, empty list")
        << QStringList{} << Wells{0, 0, 0, 0} << QByteArray("@") << Step([](StationFixture& fx) {
               fx.setWells({0, 0, 1, 0});
           })
        << QByteArray("Pozo 3#@") << QByteArray("Pozo 3#@");
    QTest::newRow("a well cleared, empty list")
        << QStringList{} << Wells{1, 1, 0, 0} << QByteArray("Pozo 1#Pozo 2#@")
        << Step([](StationFixture& fx) {
               fx.setWells({1, 0, 0, 0});
           })
        << QByteArray("Pozo 1#@") << QByteArray("Pozo 1#@");
    QTest::newRow("a ticked well grayed, empty list")
        << QStringList{} << Wells{1, 0, 0, 0} << QByteArray("Pozo 1#@")
        << Step([](StationFixture& fx) {
               fx.setWells({2, 0, 0, 0});
           })
        << QByteArray("@") << QByteArray("@");
    // What the frame does not carry changes nothing in it.
    QTest::newRow("a crop's hours changed")
        << QStringList{"UVA", "CAFE"} << Wells{0, 0, 0, 0} << QByteArray("UVA#CAFE#Pozo 1#@")
        << Step([](StationFixture& fx) {
               QVERIFY(fx.setTiempo(QStringLiteral("UVA"), 9));
               fx.w().lblTCul[0]->setText(QStringLiteral("1"));
           })
        << QByteArray("UVA#CAFE#Pozo 1#@") << QByteArray("UVA#CAFE#Pozo 1#@");
}

// The first frame, then the change, seen by "Enviar" and by the next two starts.
void TestStartFrame::changeBetweenStartsChangesTheFrame() {
    QFETCH(QStringList, chosen);
    QFETCH(Wells, ticked);
    QFETCH(QByteArray, first);
    QFETCH(Step, change);
    QFETCH(QByteArray, enviar);
    QFETCH(QByteArray, second);

    StationFixture fx;
    QVERIFY(fx.loaded);
    fx.chooseAll(chosen);
    fx.setWells(ticked);
    auto socket = connectConsole(fx);
    QVERIFY(socket);
    QVERIFY(send(fx, *socket, "inicio"));
    QCOMPARE(fx.readFrame(), first);

    change(fx);
    // "Enviar" comes before the next start, while the wells are still those of the first one;
    // after "inicio" that state is gone.
    fx.w().cmdEnviar_Click();
    QCOMPARE(fx.readFrame(), enviar);
    QVERIFY(send(fx, *socket, "inicio"));
    QCOMPARE(fx.readFrame(), second);
    // The second start after the change shows that the new frame is repeated as faithfully as the
    // first one was.
    QVERIFY(send(fx, *socket, "inicio"));
    QCOMPARE(fx.readFrame(), second);
    QCOMPARE(fx.unreadBytes(), QByteArray());
}

QTEST_MAIN(TestStartFrame)
#include "test_start_frame.moc"
