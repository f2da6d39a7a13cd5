// Command-line settings of the three programs and the allowed consoles.
#include "command_line.h"
#include "peer_allow_list.h"

#include <QtTest>

// Checks how the command lines of the station, the console and the monitor are parsed, and which
// peer addresses an allow list lets in. Each parser returns an optional of settings and reports
// through a ParseOutcome: an empty result comes with exit code 2 and a message for a bad value, or
// with 0 when help or version was asked for. The station's settings carry a PeerAllowList that
// starts from the defaults and grows with each --allow, so the list is tested first by itself and
// then through the arguments.
class TestSettings : public QObject {
    Q_OBJECT
  private slots:
    void defaultAllowList_data();
    void defaultAllowList();
    void addedEntries_data();
    void addedEntries();

    void stationDefaults();
    void stationValues();
    void badValuesAreRefused_data();
    void badValuesAreRefused();
    void helpStopsWithoutError();
    void consoleAndMonitor();
};

void TestSettings::defaultAllowList_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("loopback") << "127.0.0.1" << true;
    // The whole 127 network counts as loopback, not just 127.0.0.1.
    QTest::newRow("loopback network") << "127.0.0.2" << true;
    QTest::newRow("loopback v6") << "::1" << true;
    QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << true;
    QTest::newRow("10/8") << "10.200.3.4" << true;
    QTest::newRow("172.16/12 low") << "172.16.0.1" << true;
    // Twelve bits fix the first octet and the upper half of the second, so the network runs from
    // 172.16 to 172.31 and 172.32 falls outside.
    QTest::newRow("172.16/12 high") << "172.31.255.254" << true;
    QTest::newRow("172.32 outside") << "172.32.0.1" << false;
    QTest::newRow("192.168/16") << "192.168.1.10" << true;
    QTest::newRow("mapped private") << "::ffff:192.168.1.10" << true;
    QTest::newRow("link-local") << "169.254.9.9" << true;
    // The scope after the percent sign belongs to the local interface and must not keep the
    // address from matching.
    QTest::newRow("v6 link-local with scope") << "fe80::1%eth0" << true;
    QTest::newRow("v6 unique-local") << "fd12:3456::1" << true;
    // The unique-local range is seven bits long, so it takes in both the fc and the fd addresses.
    QTest::newRow("v6 unique-local fc00") << "fc00::1" << true;
    QTest::newRow("public") << "8.8.8.8" << false;
    QTest::newRow("mapped public") << "::ffff:8.8.8.8" << false;
    QTest::newRow("public v6") << "2001:db8::1" << false;
    // An empty text makes a null QHostAddress, which must match no entry.
    QTest::newRow("none") << "" << false;
}

void TestSettings::defaultAllowList() {
    QFETCH(QString, peer);
    QFETCH(bool, allowed);
    QCOMPARE(platform::PeerAllowList::defaults().allows(QHostAddress(peer)), allowed);
}

void TestSettings::addedEntries_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");
    // The 203.0.113 addresses are reserved for documentation and lie outside the private ranges,
    // so where a row allows one, the added entry is the reason.
    QTest::newRow("address") << "203.0.113.5" << true << "203.0.113.5" << true;
    QTest::newRow("address, neighbour") << "203.0.113.5" << true << "203.0.113.6" << false;
    QTest::newRow("network") << "203.0.113.0/24" << true << "203.0.113.77" << true;
    QTest::newRow("network, outside") << "203.0.113.0/24" << true << "203.0.114.1" << false;
    QTest::newRow("network reaches mapped peer")
        << "203.0.113.0/24" << true << "::ffff:203.0.113.9" << true;
    QTest::newRow("host bits set") << "203.0.113.9/24" << true << "203.0.113.1" << true;
    // The mapped form puts 96 bits in front of the IPv4 address, so /120 here is /24 in IPv4
    // terms.
    QTest::newRow("mapped network") << "::ffff:203.0.113.0/120" << true << "203.0.113.9" << true;
    QTest::newRow("mapped network, outside")
        << "::ffff:203.0.113.0/120" << true << "203.0.114.1" << false;
    QTest::newRow("mapped network reaches mapped peer")
        << "::ffff:203.0.113.0/120" << true << "::ffff:203.0.113.9" << true;
    QTest::newRow("v6 network") << "2001:db8::/32" << true << "2001:db8:1::5" << true;
    // The word opens the list to both address families, in any mix of case tested here: this row
    // tries an IPv4 peer, the next an IPv6 one.
    QTest::newRow("any") << "any" << true << "8.8.8.8" << true;
    QTest::newRow("ANY") << "ANY" << true << "2001:db8::1" << true;
    // An IPv4 prefix has at most 32 bits.
    QTest::newRow("bits too many") << "203.0.113.0/33" << false << "203.0.113.1" << false;
    // Qt's own parseSubnet reads this form; the list takes only a number of bits.
    QTest::newRow("netmask form") << "203.0.113.0/255.255.255.0" << false << "203.0.113.1" << false;
    QTest::newRow("no bits") << "203.0.113.0/" << false << "203.0.113.0" << false;
    QTest::newRow("negative bits") << "203.0.113.0/-1" << false << "203.0.113.0" << false;
    // Entries are addresses or networks; a host name is refused rather than looked up.
    QTest::newRow("host name") << "estacion" << false << "203.0.113.1" << false;
    QTest::newRow("empty") << "" << false << "203.0.113.1" << false;
    QTest::newRow("bad octet") << "203.0.113.256" << false << "203.0.113.1" << false;
}

// Entries add to the defaults: loopback stays allowed.
void TestSettings::addedEntries() {
    QFETCH(QString, entry);
    QFETCH(bool, accepted);
    QFETCH(QString, peer);
    QFETCH(bool, allowed);
    platform::PeerAllowList list = platform::PeerAllowList::defaults();
    QCOMPARE(list.add(entry), accepted);
    // After a refused entry the peer must still be kept out, so a bad text may not leave a
    // half-read network in the list.
    QCOMPARE(list.allows(QHostAddress(peer)), allowed);
    QVERIFY(list.allows(QHostAddress::LocalHost));
}

void TestSettings::stationDefaults() {
    platform::ParseOutcome out;
    const auto s = platform::parseStationArguments({"Tormelo"}, &out);
    QVERIFY(s);
    QCOMPARE(s->serialPort, QStringLiteral("ttyS0"));
    QCOMPARE(s->tcpPort, quint16(1007));
    // The default catalogue lies beside the program, whatever the working directory is.
    QCOMPARE(s->cataloguePath, QCoreApplication::applicationDirPath() + "/cultivos.mdb");
    QCOMPARE(platform::programFolder(), QCoreApplication::applicationDirPath());
    // Paths are made by adding a slash and a name, so a slash at the end would be doubled.
    QVERIFY(!platform::programFolder().endsWith('/'));
    QVERIFY(!s->allowed.allows(QHostAddress("8.8.8.8")));
}

void TestSettings::stationValues() {
    platform::ParseOutcome out;
    // Mixes the two ways of giving a value, after a space and after an equals sign, and repeats
    // --allow, whose values must add up rather than replace one another.
    const auto s = platform::parseStationArguments(
        {"Tormelo", "--serial-port", "/dev/pts/7", "--tcp-port=0", "--catalogue",
         "/tmp/x/../cultivos.mdb", "--allow", "203.0.113.0/24", "--allow", "198.51.100.7"},
        &out);
    QVERIFY2(s, qPrintable(out.error));
    QCOMPARE(s->serialPort, QStringLiteral("/dev/pts/7"));
    // The station takes port 0, while the console refuses it in badValuesAreRefused.
    QCOMPARE(s->tcpPort, quint16(0));
    // The path comes back tidied: x/.. is folded away.
    QCOMPARE(s->cataloguePath, QStringLiteral("/tmp/cultivos.mdb"));
    QVERIFY(s->allowed.allows(QHostAddress("203.0.113.200")));
    QVERIFY(s->allowed.allows(QHostAddress("198.51.100.7")));
    // Private networks stay allowed beside the two entries given.
    QVERIFY(s->allowed.allows(QHostAddress("192.168.0.3")));
    QVERIFY(!s->allowed.allows(QHostAddress("198.51.100.8")));

    const auto highest = platform::parseStationArguments({"Tormelo", "--tcp-port", "65535"}, &out);
    QVERIFY(highest);
    QCOMPARE(highest->tcpPort, quint16(65535));
    // A relative path given by the user is resolved against the working directory, unlike the
    // default, which starts from the program's folder.
    const auto relative =
        platform::parseStationArguments({"Tormelo", "--catalogue", "cat.mdb"}, &out);
    QVERIFY(relative);
    QCOMPARE(relative->cataloguePath, QDir::current().absoluteFilePath("cat.mdb"));
}

void TestSettings::badValuesAreRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named");  // the option the message must name
    const QString t = QStringLiteral("Tormelo");
    // One past the largest 16-bit value; stored without a check it would wrap round to 0, a port
    // the station accepts.
    QTest::newRow("port too high") << QStringList{t, "--tcp-port", "65536"} << "--tcp-port";
    QTest::newRow("port negative") << QStringList{t, "--tcp-port", "-1"} << "--tcp-port";
    QTest::newRow("port not a number") << QStringList{t, "--tcp-port", "mil"} << "--tcp-port";
    // A port is written in plain digits, although the conversion of typed numbers accepts an
    // exponent.
    QTest::newRow("port with exponent") << QStringList{t, "--tcp-port", "1e3"} << "--tcp-port";
    // A value that is present but empty and, in the next row, an option with no value at all are
    // separate cases, and both must name the option.
    QTest::newRow("port empty") << QStringList{t, "--tcp-port="} << "--tcp-port";
    QTest::newRow("port missing") << QStringList{t, "--tcp-port"} << "--tcp-port";
    QTest::newRow("bad allow") << QStringList{t, "--allow", "10.0.0.0/40"} << "--allow";
    // The valid any in front must not hide the bad entry after it.
    QTest::newRow("second allow bad")
        << QStringList{t, "--allow", "any", "--allow", "x/8"} << "--allow";
    QTest::newRow("empty serial port") << QStringList{t, "--serial-port", ""} << "--serial-port";
    QTest::newRow("empty catalogue") << QStringList{t, "--catalogue="} << "--catalogue";
    QTest::newRow("unknown option") << QStringList{t, "--puerto", "5"} << "--puerto";
    QTest::newRow("stray argument") << QStringList{t, "cultivos.mdb"} << "cultivos.mdb";
    // Help takes no value, so this is an error with exit code 2 and not a request for help.
    QTest::newRow("help with a value") << QStringList{t, "--help=1"} << "--help";
    QTest::newRow("console port 0") << QStringList{"IP", "--port", "0"} << "--port";
    QTest::newRow("console port text") << QStringList{"IP", "--port", "x"} << "--port";
    QTest::newRow("console bad server")
        << QStringList{"IP", "--server", "no es una direccion"} << "--server";
    QTest::newRow("console empty server") << QStringList{"IP", "--server", ""} << "--server";
    QTest::newRow("monitor empty port")
        << QStringList{"Dorvex", "--serial-port="} << "--serial-port";
    // Each program knows its own options only: the station accepts --tcp-port, the monitor must
    // refuse it.
    QTest::newRow("monitor station option")
        << QStringList{"Dorvex", "--tcp-port", "5"} << "--tcp-port";
}

void TestSettings::badValuesAreRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    platform::ParseOutcome out;
    bool parsed = false;
    // The first argument, the program's name, picks the parser, so a new row chooses the program
    // under test by how its list begins.
    if (args.first() == "IP")
        parsed = platform::parseConsoleArguments(args, &out).has_value();
    else if (args.first() == "Dorvex")
        parsed = platform::parseMonitorArguments(args, &out).has_value();
    else
        parsed = platform::parseStationArguments(args, &out).has_value();
    QVERIFY(!parsed);
    QCOMPARE(out.exitCode, 2);
    // The user must be able to tell from the message which option or argument was at fault.
    QVERIFY2(out.error.contains(named), qPrintable(out.error));
    // Spanish, not the parser's own English.
    QVERIFY2(!out.error.contains("Unknown") && !out.error.contains("Missing") &&
                 !out.error.contains("Unexpected"),
             qPrintable(out.error));
}

void TestSettings::helpStopsWithoutError() {
    platform::ParseOutcome out;
    // 99 is a value the parser has no reason to give, so the 0 checked below must have been
    // written by the call.
    out.exitCode = 99;
    QVERIFY(!platform::parseStationArguments({"Tormelo", "--help"}, &out));
    QCOMPARE(out.exitCode, 0);
    QVERIFY(out.error.isEmpty());
    // Set again because the call before left 0 there, which would let a parser that writes nothing
    // pass.
    out.exitCode = 99;
    QVERIFY(!platform::parseMonitorArguments({"Dorvex", "--version"}, &out));
    QCOMPARE(out.exitCode, 0);
}

void TestSettings::consoleAndMonitor() {
    platform::ParseOutcome out;
    const auto console = platform::parseConsoleArguments({"IP"}, &out);
    QVERIFY(console);
    QCOMPARE(console->port, quint16(1007));
    // The default server's address is not written out here; it is only required to be an IPv4
    // address in one of the three private networks.
    const QHostAddress server(console->server);
    QVERIFY(server.protocol() == QAbstractSocket::IPv4Protocol);
    QVERIFY(server.isInSubnet(QHostAddress::parseSubnet("10.0.0.0/8")) ||
            server.isInSubnet(QHostAddress::parseSubnet("172.16.0.0/12")) ||
            server.isInSubnet(QHostAddress::parseSubnet("192.168.0.0/16")));

    // Here a host name is welcome, while the allow list refuses one.
    const auto chosen = platform::parseConsoleArguments(
        {"IP", "--server", "estacion.local", "--port", "2007"}, &out);
    QVERIFY(chosen);
    QCOMPARE(chosen->server, QStringLiteral("estacion.local"));
    QCOMPARE(chosen->port, quint16(2007));
    const auto byAddress = platform::parseConsoleArguments({"IP", "--server", "::1"}, &out);
    QVERIFY(byAddress);
    QCOMPARE(byAddress->server, QStringLiteral("::1"));

    const auto monitor =
        platform::parseMonitorArguments({"Dorvex", "--serial-port", "ttyUSB0"}, &out);
    QVERIFY(monitor);
    QCOMPARE(monitor->serialPort, QStringLiteral("ttyUSB0"));
    // With no option the monitor falls back to the same port name as the station.
    QCOMPARE(platform::parseMonitorArguments({"Dorvex"}, &out)->serialPort,
             QStringLiteral("ttyS0"));
}

// The application object this creates is needed by applicationDirPath, on which the default
// catalogue path rests.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
