// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line and settings-file settings of the three programs and the
// allowed consoles.
#include "console/options.h"
#include "monitor/options.h"
#include "platform/program/peer_allow_list.h"
#include "platform/program/program_folder.h"
#include "platform/program/settings_file.h"
#include "station/options.h"

#include <QNetworkInterface>
#include <QtTest>

#include <unistd.h>

// Checks how peers are admitted and how options are read, by table: a slot ending in _data fills
// rows, and its namesake then runs once per row and pulls the columns back with QFETCH. The
// allow-list tests mostly build a PeerAllowList with a fixed source of own addresses, while the
// option tests go through the three parse functions, which return an empty optional on refusal or
// help and put the reason in a ParseOutcome. Tests that need a settings file write it into their
// own QTemporaryDir and pass the path as the last argument. The slots share no members, but
// settingsFileFolder changes the process-wide XDG_CONFIG_HOME.
class TestSettings : public QObject {
    Q_OBJECT
  private slots:
    void defaultAllowList_data();
    void defaultAllowList();
    void addedEntries_data();
    void addedEntries();
    void ownAddresses_data();
    void ownAddresses();
    void thisMachinesAddresses();

    void stationDefaults();
    void stationValues();
    void mqttBroker_data();
    void mqttBroker();
    void badValuesAreRefused_data();
    void badValuesAreRefused();
    void helpStopsWithoutError();
    void consoleAndMonitor();

    void settingsFile_data();
    void settingsFile();
    void badSettingsFile_data();
    void badSettingsFile();
    void unreadableSettingsFile();
    void settingsFileFolder();
};

namespace {

// The machine's own addresses as every row but thisMachinesAddresses sees
// them: a documentation address on a real interface changes no result.
// 192.0.2.44 stands for an own address outside the default networks.
QList<QHostAddress> ownAddressesHere() {
    return {QHostAddress::LocalHost, QHostAddress::LocalHostIPv6, QHostAddress("192.0.2.44")};
}

// Hands over the function itself, not its result: the list asks it again at each check, which
// ownAddresses relies on when it changes the answer after the list is built.
platform::PeerAllowList defaultsHere() {
    return platform::PeerAllowList::defaults(ownAddressesHere);
}

// Runs the parser that belongs to the program name and flattens its settings to text, keyed by
// option name without dashes, so that one table can cover three settings types. Any name but IP
// and Dorvex goes to the station parser. An empty result means refusal or help, and out tells
// which.
std::optional<QMap<QString, QString>> parsed(const QString& program, const QStringList& args,
                                             platform::ParseOutcome* out, const QString& file) {
    // What the settings say, one entry per option; allow as a few probes.
    const auto probes = [](platform::PeerAllowList list) {
        // Must come before the probes: a parsed list would otherwise ask the real interfaces, and
        // a machine that owns one of the probe addresses would turn a no into a yes. The list came
        // by value, so the parsed settings keep their own source.
        list.setOwnAddresses(ownAddressesHere);
        QStringList said;
        for (const char* peer : {"203.0.113.5", "198.51.100.7"})
            said << QStringLiteral("%1:%2").arg(peer,
                                                list.allows(QHostAddress(peer)) ? "yes" : "no");
        return said.join(',');
    };
    // The parsers take the list as argv is laid out, with the program name first and the options
    // after it.
    const QStringList all = QStringList{program} + args;
    if (program == "IP") {
        const auto s = platform::parseIpArguments(all, out, file);
        if (!s)
            return std::nullopt;
        return QMap<QString, QString>{{"server", s->server}, {"port", QString::number(s->port)}};
    }
    if (program == "Dorvex") {
        const auto s = platform::parseMonitorArguments(all, out, file);
        if (!s)
            return std::nullopt;
        return QMap<QString, QString>{{"serial-port", s->serialPort}};
    }
    const auto s = platform::parseStationArguments(all, out, file);
    if (!s)
        return std::nullopt;
    // webPort is an optional: unset reads "no" while a given 0 reads "0", so the rows can tell no
    // web console from a port the system picks.
    return QMap<QString, QString>{{"serial-port", s->serialPort},
                                  {"tcp-port", QString::number(s->tcpPort)},
                                  {"catalogue", s->cataloguePath},
                                  {"allow", probes(s->allowed)},
                                  {"web-port", s->webPort ? QString::number(*s->webPort) : "no"},
                                  {"web-address", s->webAddress ? "yes" : "no"}};
}

// Returns the full path for the parser. The file is closed, and so flushed, when this function
// returns, which means the parser reads the complete text. A failed write aborts the whole run,
// since every later result would be meaningless.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // The length is compared in UTF-8 bytes, not characters: an accented letter counts as one in
    // the QString but as two in the file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) != text.toUtf8().size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

}  // namespace

void TestSettings::defaultAllowList_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("loopback network") << "127.0.0.2" << true;
    QTest::newRow("loopback v6") << "::1" << true;
    // An IPv4 peer that reaches a dual-stack IPv6 socket shows up in this mapped form, so it has
    // to get the same verdict as the plain IPv4 address.
    QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << true;
    QTest::newRow("10/8") << "10.200.3.4" << true;
    // The 12-bit prefix fixes the first octet and the top four bits of the second, which leaves 16
    // to 31 for the second octet. These rows take both ends of that range, and the next takes 32,
    // the first value past it.
    QTest::newRow("172.16/12 low") << "172.16.0.1" << true;
    QTest::newRow("172.16/12 high") << "172.31.255.254" << true;
    QTest::newRow("172.32 outside") << "172.32.0.1" << false;
    QTest::newRow("192.168/16") << "192.168.1.10" << true;
    QTest::newRow("mapped private") << "::ffff:192.168.1.10" << true;
    QTest::newRow("link-local") << "169.254.9.9" << true;
    // The scope after the percent sign names an interface and is no part of the network, so it
    // must not keep the address from matching the link-local range.
    QTest::newRow("v6 link-local with scope") << "fe80::1%eth0" << true;
    // Unique-local addresses share their top seven bits, so those that begin with fd and those
    // that begin with fc both belong; one row for each half.
    QTest::newRow("v6 unique-local") << "fd12:3456::1" << true;
    QTest::newRow("v6 unique-local fc00") << "fc00::1" << true;
    QTest::newRow("public") << "8.8.8.8" << false;
    QTest::newRow("mapped public") << "::ffff:8.8.8.8" << false;
    QTest::newRow("public v6") << "2001:db8::1" << false;
    QTest::newRow("documentation address") << "203.0.113.1" << false;
    QTest::newRow("none") << "" << false;
    QTest::newRow("own address, outside every network") << "192.0.2.44" << true;
    QTest::newRow("neighbour of the own address") << "192.0.2.45" << false;
}

void TestSettings::defaultAllowList() {
    QFETCH(QString, peer);
    QFETCH(bool, allowed);
    QCOMPARE(defaultsHere().allows(QHostAddress(peer)), allowed);
}

// accepted is what add must return, and allowed is the verdict on peer afterwards. In the refused
// rows the peer lies in or near the malformed entry, so a half-read entry that still opened the
// list would show.
void TestSettings::addedEntries_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("address") << "203.0.113.5" << true << "203.0.113.5" << true;
    QTest::newRow("address, neighbour") << "203.0.113.5" << true << "203.0.113.6" << false;
    QTest::newRow("network") << "203.0.113.0/24" << true << "203.0.113.77" << true;
    QTest::newRow("network, outside") << "203.0.113.0/24" << true << "203.0.114.1" << false;
    QTest::newRow("network reaches mapped peer")
        << "203.0.113.0/24" << true << "::ffff:203.0.113.9" << true;
    QTest::newRow("host bits set") << "203.0.113.9/24" << true << "203.0.113.1" << true;
    QTest::newRow("mapped network") << "::ffff:203.0.113.0/120" << true << "203.0.113.9" << true;
    QTest::newRow("mapped network, outside")
        << "::ffff:203.0.113.0/120" << true << "203.0.114.1" << false;
    QTest::newRow("mapped network reaches mapped peer")
        << "::ffff:203.0.113.0/120" << true << "::ffff:203.0.113.9" << true;
    // A /32 fixes the first two groups, 2001:db8, and leaves the third free, so 2001:db8:1::5 is
    // inside.
    QTest::newRow("v6 network") << "2001:db8::/32" << true << "2001:db8:1::5" << true;
    // The word any opens the list to both address families and is read without regard to case: one
    // row tries an IPv4 peer, the other an IPv6 peer.
    QTest::newRow("any") << "any" << true << "8.8.8.8" << true;
    QTest::newRow("ANY") << "ANY" << true << "2001:db8::1" << true;
    // An IPv4 prefix has at most 32 bits, so 33 is refused outright rather than cut down to 32.
    QTest::newRow("bits too many") << "203.0.113.0/33" << false << "203.0.113.1" << false;
    // QHostAddress::parseSubnet by itself accepts a dotted netmask, so code that builds on it
    // needs a check of its own to keep this form out.
    QTest::newRow("netmask form") << "203.0.113.0/255.255.255.0" << false << "203.0.113.1" << false;
    QTest::newRow("no bits") << "203.0.113.0/" << false << "203.0.113.0" << false;
    QTest::newRow("negative bits") << "203.0.113.0/-1" << false << "203.0.113.0" << false;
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
    // A new list for each row, because an entry such as any would otherwise decide all the rows
    // after it.
    platform::PeerAllowList list = defaultsHere();
    QCOMPARE(list.add(entry), accepted);
    QCOMPARE(list.allows(QHostAddress(peer)), allowed);
    QVERIFY(list.allows(QHostAddress::LocalHost));
}

// The machine's own addresses, whatever their network, as the interfaces
// report them at the time of the check.
void TestSettings::ownAddresses_data() {
    QTest::addColumn<QStringList>("own");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");
    // The first two addresses lie outside the default networks and pass only by being the
    // machine's own; the other two lie in ranges that are allowed anyway.
    const QStringList own{"203.0.113.7", "2001:db8::7", "fe80::7%eth0", "192.168.1.2"};
    QTest::newRow("own public v4") << own << "203.0.113.7" << true;
    QTest::newRow("own, mapped peer") << own << "::ffff:203.0.113.7" << true;
    QTest::newRow("own public v6") << own << "2001:db8::7" << true;
    QTest::newRow("neighbour of own") << own << "203.0.113.8" << false;
    QTest::newRow("neighbour of own v6") << own << "2001:db8::8" << false;
    QTest::newRow("private stays") << own << "10.1.2.3" << true;
    QTest::newRow("no interfaces") << QStringList{} << "203.0.113.7" << false;
    // Here it is the interface that reports the mapped form and the peer that is plain, the
    // reverse of the mapped peer row. The comparison must work in both directions.
    QTest::newRow("own mapped") << QStringList{"::ffff:198.51.100.4"} << "198.51.100.4" << true;
}

void TestSettings::ownAddresses() {
    QFETCH(QStringList, own);
    QFETCH(QString, peer);
    QFETCH(bool, allowed);
    QList<QHostAddress> addresses;
    for (const QString& a : own)
        addresses << QHostAddress(a);
    // The lambda captures by reference, so flipping this flag changes what an already built list
    // is told. The flag, the addresses and the peer are declared before the list and so outlive
    // it.
    bool changed = false;
    const auto interfaces = [&] {
        return changed ? QList<QHostAddress>{QHostAddress(peer)} : addresses;
    };
    const platform::PeerAllowList list = platform::PeerAllowList::defaults(interfaces);
    QCOMPARE(list.allows(QHostAddress(peer)), allowed);
    // An address the machine gets after start-up counts from then on.
    changed = true;
    QVERIFY(list.allows(QHostAddress(peer)));
    // An empty list is empty: not even the machine's own.
    QVERIFY(!platform::PeerAllowList().allows(QHostAddress(peer)));
}

// Unless told otherwise, the list reads the real interfaces: every address
// they have, and no documentation address they do not have.
void TestSettings::thisMachinesAddresses() {
    const platform::PeerAllowList list = platform::PeerAllowList::defaults();
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    // Without any address the loop below would run zero times and pass without having checked
    // anything.
    QVERIFY(!own.isEmpty());
    // Set where the run put an address on an interface for this check.
    const QString expected = qEnvironmentVariable("SARVELO_EXPECTED_OWN_ADDRESS");
    // When the variable is set, a missing address fails the test here, instead of letting it pass
    // on the ordinary interfaces alone.
    if (!expected.isEmpty())
        QVERIFY2(own.contains(QHostAddress(expected)), qPrintable(expected));
    for (const QHostAddress& address : own)
        QVERIFY2(list.allows(address), qPrintable(address.toString()));
    for (const char* text : {"192.0.2.1", "203.0.113.1", "2001:db8::1"}) {
        const QHostAddress stranger{QString::fromLatin1(text)};
        // These addresses lie outside the default networks, but a machine may really have one of
        // them, and then the list rightly allows it. Such an address is skipped.
        if (!own.contains(stranger))
            QVERIFY2(!list.allows(stranger), text);
    }
}

void TestSettings::stationDefaults() {
    platform::ParseOutcome out;
    auto s = platform::parseStationArguments({"Tormelo"}, &out);
    // QVERIFY leaves the slot when it fails, so the optional is never dereferenced while empty.
    // The same guard stands before most uses of parsed settings below.
    QVERIFY(s);
    s->allowed.setOwnAddresses(ownAddressesHere);
    QCOMPARE(s->serialPort, QStringLiteral("ttyS0"));
    QCOMPARE(s->tcpPort, quint16(1007));
    QCOMPARE(s->cataloguePath, QCoreApplication::applicationDirPath() + "/cultivos.mdb");
    QCOMPARE(platform::programFolder(), QCoreApplication::applicationDirPath());
    // Paths are built by adding "/" and a name to the folder, as in the catalogue default above,
    // so a trailing slash here would double it.
    QVERIFY(!platform::programFolder().endsWith('/'));
    QVERIFY(!s->allowed.allows(QHostAddress("8.8.8.8")));
}

void TestSettings::stationValues() {
    platform::ParseOutcome out;
    // Mixes the two ways to give a value, as the next argument and after an equals sign, and
    // repeats --allow to show that its values add up instead of the last one winning.
    auto s = platform::parseStationArguments(
        {"Tormelo", "--serial-port", "/dev/pts/7", "--tcp-port=0", "--catalogue",
         "/tmp/x/../cultivos.mdb", "--allow", "203.0.113.0/24", "--allow", "198.51.100.7"},
        &out);
    QVERIFY2(s, qPrintable(out.error));
    s->allowed.setOwnAddresses(ownAddressesHere);
    QCOMPARE(s->serialPort, QStringLiteral("/dev/pts/7"));
    // The station takes port 0, which lets the system pick a free port on listening. The console
    // refuses 0, since it has to connect to a known port.
    QCOMPARE(s->tcpPort, quint16(0));
    // The ".." is resolved in the text alone: /tmp/x/../cultivos.mdb becomes /tmp/cultivos.mdb
    // whether or not /tmp/x exists.
    QCOMPARE(s->cataloguePath, QStringLiteral("/tmp/cultivos.mdb"));
    QVERIFY(s->allowed.allows(QHostAddress("203.0.113.200")));
    QVERIFY(s->allowed.allows(QHostAddress("198.51.100.7")));
    // Not covered by either --allow value, so it passes only because those values are added to the
    // default networks.
    QVERIFY(s->allowed.allows(QHostAddress("192.168.0.3")));
    QVERIFY(!s->allowed.allows(QHostAddress("198.51.100.8")));

    const auto highest = platform::parseStationArguments({"Tormelo", "--tcp-port", "65535"}, &out);
    QVERIFY(highest);
    QCOMPARE(highest->tcpPort, quint16(65535));
    // A relative path is taken from the working directory, whereas the default catalogue lies in
    // the program's folder. Starting the program elsewhere therefore changes the first and not the
    // second.
    const auto relative =
        platform::parseStationArguments({"Tormelo", "--catalogue", "cat.mdb"}, &out);
    QVERIFY(relative);
    QCOMPARE(relative->cataloguePath, QDir::current().absoluteFilePath("cat.mdb"));
}

void TestSettings::mqttBroker_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");      // the settings file's text
    QTest::addColumn<QString>("expected");  // host port tls id ca, or "none"
    QTest::newRow("absent") << QStringList{} << ""
                            << "none";
    // Without a port in the URL the scheme decides: mqtt gives 1883 and mqtts gives 8883.
    QTest::newRow("plain, default port")
        << QStringList{"--mqtt", "mqtt://192.168.1.10", "--mqtt-id", "norte"} << ""
        << "192.168.1.10 1883 no norte -";
    QTest::newRow("tls, default port")
        << QStringList{"--mqtt", "mqtts://broker.granja", "--mqtt-id", "n_2-b"} << ""
        << "broker.granja 8883 yes n_2-b -";
    QTest::newRow("tls with a CA and a port")
        << QStringList{"--mqtt",    "mqtts://10.0.0.5:9883/", "--mqtt-id", "s",
                       "--mqtt-ca", "/etc/granja/ca.pem"}
        << ""
        << "10.0.0.5 9883 yes s /etc/granja/ca.pem";
    // The brackets only keep the colons of the address apart from the port, so they must not end
    // up in the host.
    QTest::newRow("IPv6 in brackets")
        << QStringList{"--mqtt", "mqtt://[::1]:1884", "--mqtt-id", "s"} << ""
        << "::1 1884 no s -";
    QTest::newRow("from the settings file")
        << QStringList{} << "mqtt = mqtt://10.0.0.5:1900\nmqtt-id = sur\n"
        << "10.0.0.5 1900 no sur -";
    // The two sources are merged option by option: the URL still comes from the file, with the
    // default port 1883, and only the id is replaced by este.
    QTest::newRow("the command line wins")
        << QStringList{"--mqtt-id", "este"} << "mqtt = mqtt://10.0.0.5\nmqtt-id = sur\n"
        << "10.0.0.5 1883 no este -";
}

void TestSettings::mqttBroker() {
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "tormelo.conf", file);
    platform::ParseOutcome out;
    const auto s = platform::parseStationArguments(QStringList{"Tormelo"} + args, &out, path);
    QVERIFY2(s, qPrintable(out.error));
    // A row that expects a broker fails here, because its text is not "none". The return keeps the
    // code below from reading an empty optional.
    if (!s->mqtt) {
        QCOMPARE(QStringLiteral("none"), expected);
        return;
    }
    const auto& b = *s->mqtt;
    // Each arg call fills the lowest markers still open: the host takes %1, the port %2, and the
    // last call %3 to %5 together.
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(b.host)
                 .arg(b.port)
                 .arg(b.tls ? "yes" : "no", b.id, b.caFile.isEmpty() ? "-" : b.caFile),
             expected);
}

void TestSettings::badValuesAreRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named");  // the option the message must name
    const QString t = QStringLiteral("Tormelo");
    // 65536 is one more than 16 bits hold and would wrap to 0, which is a valid station port, so
    // the range has to be checked before the value is narrowed.
    QTest::newRow("port too high") << QStringList{t, "--tcp-port", "65536"} << "--tcp-port";
    QTest::newRow("mqtt other scheme") << QStringList{t, "--mqtt", "http://10.0.0.5"} << "--mqtt";
    QTest::newRow("mqtt no host") << QStringList{t, "--mqtt", "mqtt://"} << "--mqtt";
    QTest::newRow("mqtt port 0") << QStringList{t, "--mqtt", "mqtt://h:0"} << "--mqtt";
    QTest::newRow("mqtt port too high") << QStringList{t, "--mqtt", "mqtt://h:65536"} << "--mqtt";
    QTest::newRow("mqtt path") << QStringList{t, "--mqtt", "mqtt://h/x"} << "--mqtt";
    QTest::newRow("mqtt user in url") << QStringList{t, "--mqtt", "mqtt://u:p@h"} << "--mqtt";
    // MQTT gives "/" and "+" a meaning in topics, as level separator and as wildcard, so neither
    // may appear in an id. Lower-case letters, digits, "_" and "-" are accepted, as n_2-b shows in
    // mqttBroker_data.
    QTest::newRow("mqtt id with a slash")
        << QStringList{t, "--mqtt", "mqtt://h", "--mqtt-id", "a/b"} << "--mqtt-id";
    QTest::newRow("mqtt id with a wildcard")
        << QStringList{t, "--mqtt", "mqtt://h", "--mqtt-id", "a+"} << "--mqtt-id";
    QTest::newRow("mqtt id upper case")
        << QStringList{t, "--mqtt", "mqtt://h", "--mqtt-id", "Norte"} << "--mqtt-id";
    // A CA file serves to check the broker's certificate, and a plain mqtt URL has none to check.
    // The setting is refused instead of being silently ignored.
    QTest::newRow("mqtt ca without tls")
        << QStringList{t, "--mqtt", "mqtt://h", "--mqtt-ca", "/ca.pem"} << "--mqtt-ca";
    QTest::newRow("web port too high") << QStringList{t, "--web-port", "65536"} << "--web-port";
    QTest::newRow("web port not a number") << QStringList{t, "--web-port=web"} << "--web-port";
    QTest::newRow("web address with a value")
        << QStringList{t, "--web-address=1"} << "--web-address";
    QTest::newRow("port negative") << QStringList{t, "--tcp-port", "-1"} << "--tcp-port";
    QTest::newRow("port not a number") << QStringList{t, "--tcp-port", "mil"} << "--tcp-port";
    // Read as a floating-point number this would be 1000; a port must be written as a whole number
    // in digits.
    QTest::newRow("port with exponent") << QStringList{t, "--tcp-port", "1e3"} << "--tcp-port";
    QTest::newRow("port empty") << QStringList{t, "--tcp-port="} << "--tcp-port";
    QTest::newRow("port missing") << QStringList{t, "--tcp-port"} << "--tcp-port";
    QTest::newRow("bad allow") << QStringList{t, "--allow", "10.0.0.0/40"} << "--allow";
    // The first value is good, so this row fails if only the first or the combined result of the
    // --allow values is looked at.
    QTest::newRow("second allow bad")
        << QStringList{t, "--allow", "any", "--allow", "x/8"} << "--allow";
    QTest::newRow("empty serial port") << QStringList{t, "--serial-port", ""} << "--serial-port";
    QTest::newRow("empty catalogue") << QStringList{t, "--catalogue="} << "--catalogue";
    QTest::newRow("unknown option") << QStringList{t, "--puerto", "5"} << "--puerto";
    QTest::newRow("stray argument") << QStringList{t, "cultivos.mdb"} << "cultivos.mdb";
    QTest::newRow("help with a value") << QStringList{t, "--help=1"} << "--help";
    QTest::newRow("console port 0") << QStringList{"IP", "--port", "0"} << "--port";
    QTest::newRow("console port text") << QStringList{"IP", "--port", "x"} << "--port";
    QTest::newRow("console bad server")
        << QStringList{"IP", "--server", "no es una direccion"} << "--server";
    QTest::newRow("console empty server") << QStringList{"IP", "--server", ""} << "--server";
    QTest::newRow("monitor empty port")
        << QStringList{"Dorvex", "--serial-port="} << "--serial-port";
    // Each program knows only its own options: --tcp-port is valid for the station and unknown to
    // the monitor.
    QTest::newRow("monitor station option")
        << QStringList{"Dorvex", "--tcp-port", "5"} << "--tcp-port";
}

void TestSettings::badValuesAreRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    platform::ParseOutcome out;
    // This local hides the helper function of the same name, so the slot calls the parsers
    // directly. Only success or failure matters here, and has_value reduces the three settings
    // types to that.
    bool parsed = false;
    if (args.first() == "IP")
        parsed = platform::parseIpArguments(args, &out).has_value();
    else if (args.first() == "Dorvex")
        parsed = platform::parseMonitorArguments(args, &out).has_value();
    else
        parsed = platform::parseStationArguments(args, &out).has_value();
    QVERIFY(!parsed);
    // The exit code separates the two reasons for an empty result: 2 for a refusal, 0 for --help
    // and --version.
    QCOMPARE(out.exitCode, 2);
    QVERIFY2(out.error.contains(named), qPrintable(out.error));
    // Spanish, not the parser's own English.
    QVERIFY2(!out.error.contains("Unknown") && !out.error.contains("Missing") &&
                 !out.error.contains("Unexpected"),
             qPrintable(out.error));
}

void TestSettings::helpStopsWithoutError() {
    platform::ParseOutcome out;
    // A value no parser result uses here, so that the 0 checked below must have been written by
    // the parser and is not a leftover.
    out.exitCode = 99;
    QVERIFY(!platform::parseStationArguments({"Tormelo", "--help"}, &out));
    QCOMPARE(out.exitCode, 0);
    QVERIFY(out.error.isEmpty());
    out.exitCode = 99;
    QVERIFY(!platform::parseMonitorArguments({"Dorvex", "--version"}, &out));
    QCOMPARE(out.exitCode, 0);
}

void TestSettings::consoleAndMonitor() {
    platform::ParseOutcome out;
    const auto console = platform::parseIpArguments({"IP"}, &out);
    QVERIFY(console);
    QCOMPARE(console->port, quint16(1007));
    const QHostAddress server(console->server);
    // The default server must be a literal IPv4 address: a host name would give a null
    // QHostAddress, whose protocol is not IPv4. The test accepts any of the three private networks
    // and does not fix the address itself.
    QVERIFY(server.protocol() == QAbstractSocket::IPv4Protocol);
    QVERIFY(server.isInSubnet(QHostAddress::parseSubnet("10.0.0.0/8")) ||
            server.isInSubnet(QHostAddress::parseSubnet("172.16.0.0/12")) ||
            server.isInSubnet(QHostAddress::parseSubnet("192.168.0.0/16")));

    const auto chosen =
        platform::parseIpArguments({"IP", "--server", "estacion.local", "--port", "2007"}, &out);
    QVERIFY(chosen);
    // A host name comes back exactly as given, which is why server is text and not a QHostAddress.
    QCOMPARE(chosen->server, QStringLiteral("estacion.local"));
    QCOMPARE(chosen->port, quint16(2007));
    const auto byAddress = platform::parseIpArguments({"IP", "--server", "::1"}, &out);
    QVERIFY(byAddress);
    QCOMPARE(byAddress->server, QStringLiteral("::1"));

    const auto monitor =
        platform::parseMonitorArguments({"Dorvex", "--serial-port", "ttyUSB0"}, &out);
    QVERIFY(monitor);
    QCOMPARE(monitor->serialPort, QStringLiteral("ttyUSB0"));
    QCOMPARE(platform::parseMonitorArguments({"Dorvex"}, &out)->serialPort,
             QStringLiteral("ttyS0"));
}

void TestSettings::settingsFile_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("file");  // null: no file at all
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    // Stays null, which settingsFile takes as no file at all. The empty file row uses "" instead,
    // which is empty but not null, so a file of zero bytes gets written.
    const QString none;
    QTest::newRow("absent file") << "Tormelo" << none << QStringList{} << "tcp-port"
                                 << "1007";
    QTest::newRow("no web console unless asked") << "Tormelo" << none << QStringList{} << "web-port"
                                                 << "no";
    QTest::newRow("web port the system picks") << "Tormelo"
                                               << "web-port = 0\n"
                                               << QStringList{} << "web-port"
                                               << "0";
    QTest::newRow("web port from the file") << "Tormelo"
                                            << "web-port = 8080\n"
                                            << QStringList{} << "web-port"
                                            << "8080";
    QTest::newRow("web address on the command line")
        << "Tormelo"
        << "web-port = 8080\n"
        << QStringList{"--web-address"} << "web-address"
        << "yes";
    QTest::newRow("empty file") << "Tormelo"
                                << "" << QStringList{} << "serial-port"
                                << "ttyS0";
    QTest::newRow("file value") << "Tormelo"
                                << "tcp-port = 10007\n"
                                << QStringList{} << "tcp-port"
                                << "10007";
    // The text ends in spaces without a line break, so the last line must count even when
    // unfinished, and the blanks around the name and the value must go.
    QTest::newRow("comments, blanks, spaces, no final newline")
        << "Tormelo"
        << "# puerto de la estacion\n\n   serial-port=ttyUSB0  " << QStringList{} << "serial-port"
        << "ttyUSB0";
    QTest::newRow("command line wins") << "Tormelo"
                                       << "tcp-port = 10007\n"
                                       << QStringList{"--tcp-port", "2007"} << "tcp-port"
                                       << "2007";
    QTest::newRow("command line wins, other options kept")
        << "Tormelo"
        << "tcp-port = 10007\nserial-port = ttyUSB1\n"
        << QStringList{"--tcp-port=2007"} << "serial-port"
        << "ttyUSB1";
    // An option that holds one value takes the last line that sets it, while allow lines gather,
    // as in the next row.
    QTest::newRow("last line wins in the file") << "Tormelo"
                                                << "tcp-port = 1\ntcp-port = 2\n"
                                                << QStringList{} << "tcp-port"
                                                << "2";
    QTest::newRow("allow lines add up") << "Tormelo"
                                        << "allow = 203.0.113.0/24\nallow = 198.51.100.7\n"
                                        << QStringList{} << "allow"
                                        << "203.0.113.5:yes,198.51.100.7:yes";
    QTest::newRow("command-line allow replaces the file's")
        << "Tormelo"
        << "allow = 203.0.113.0/24\n"
        << QStringList{"--allow", "198.51.100.7"} << "allow"
        << "203.0.113.5:no,198.51.100.7:yes";
    QTest::newRow("catalogue path") << "Tormelo"
                                    << "catalogue = /srv/riego/../cultivos.mdb\n"
                                    << QStringList{} << "catalogue"
                                    << "/srv/cultivos.mdb";
    // Only the first equals sign splits name from value; later ones belong to the value.
    QTest::newRow("value with an equals sign") << "Tormelo"
                                               << "catalogue = /srv/a=b.mdb\n"
                                               << QStringList{} << "catalogue"
                                               << "/srv/a=b.mdb";
    QTest::newRow("dashes tolerated") << "IP"
                                      << "--port = 2007\n"
                                      << QStringList{} << "port"
                                      << "2007";
    QTest::newRow("console server") << "IP"
                                    << "server = estacion.local\n"
                                    << QStringList{} << "server"
                                    << "estacion.local";
    // A file saved with Windows line ends leaves a carriage return after the value. It has to be
    // trimmed, or the port name would be "ttyACM0\r" and match no device.
    QTest::newRow("monitor port") << "Dorvex"
                                  << "serial-port = ttyACM0\r\n"
                                  << QStringList{} << "serial-port"
                                  << "ttyACM0";
}

void TestSettings::settingsFile() {
    QFETCH(QString, program);
    QFETCH(QString, file);
    QFETCH(QStringList, args);
    QFETCH(QString, option);
    QFETCH(QString, value);
    QTemporaryDir dir;
    // The directory is new and empty, so ausente.conf surely does not exist. An absent file must
    // parse as if nothing had been set.
    const QString path =
        file.isNull() ? dir.filePath("ausente.conf") : writeFile(dir, "opciones.conf", file);
    platform::ParseOutcome out;
    const auto settings = parsed(program, args, &out, path);
    QVERIFY2(settings, qPrintable(out.error));
    // An option name that parsed does not fill gives an empty string here, so a misspelt row shows
    // up as a mismatch.
    QCOMPARE(settings->value(option), value);
}

// Each refusal as the file writes it: its names without dashes, and the
// file's own fix rather than --help, which no one sees from the menu.
void TestSettings::badSettingsFile_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("says");  // after "PATH, línea N: "
    const QString tcp = QStringLiteral("Debe ser un número de puerto TCP entre 0 y 65535.");
    QTest::newRow("bad port") << "Tormelo"
                              << "tcp-port = mil\n"
                              << QStringList{} << 1
                              << "Valor no válido para tcp-port: \"mil\". " + tcp;
    QTest::newRow("bad port after good lines")
        << "Tormelo"
        << "# x\nserial-port = ttyUSB0\n\ntcp-port = 70000\n"
        << QStringList{} << 4 << "Valor no válido para tcp-port: \"70000\". " + tcp;
    QTest::newRow("empty value") << "Tormelo"
                                 << "tcp-port =\n"
                                 << QStringList{} << 1
                                 << "Valor no válido para tcp-port: \"\". " + tcp;
    QTest::newRow("bad allow") << "Tormelo"
                               << "allow = any\nallow = 10.0.0.0/40\n"
                               << QStringList{} << 2
                               << "Valor no válido para allow: \"10.0.0.0/40\". Escriba una "
                                  "dirección (192.168.1.20), una red con sus bits "
                                  "(192.168.1.0/24) o any.";
    // The file is checked in full even where the command line overrides it, so a mistake shows at
    // once and not only on the first start without the option.
    QTest::newRow("refused even when the command line gives it")
        << "Tormelo"
        << "tcp-port = mil\n"
        << QStringList{"--tcp-port", "5"} << 1 << "Valor no válido para tcp-port: \"mil\". " + tcp;
    QTest::newRow("empty serial port")
        << "Dorvex"
        << "serial-port =\n"
        << QStringList{} << 1
        << "La opción serial-port necesita el nombre de un puerto serie, por ejemplo "
           "serial-port = ttyUSB0.";
    QTest::newRow("empty catalogue") << "Tormelo"
                                     << "catalogue = \n"
                                     << QStringList{} << 1
                                     << "La opción catalogue necesita la ruta del archivo del "
                                        "catálogo de cultivos.";
    // A name that differs from a known one only by underscores or capitals gets that one option as
    // a suggestion; a name that resembles none gets the whole list, as puerto does.
    QTest::newRow("underscore for a dash")
        << "Tormelo"
        << "serial-port = ttyS1\nweb_port = 8080\n"
        << QStringList{} << 2 << "Opción desconocida: web_port. Escriba web-port = N.";
    QTest::newRow("capitals and no dash") << "IP"
                                          << "Server = 10.0.0.2\n"
                                          << QStringList{} << 1
                                          << "Opción desconocida: Server. Escriba server = "
                                             "DIRECCIÓN.";
    // The list holds what this program accepts in a file. web-address and help are missing from it
    // because they are given at start only, and they have a message of their own in the last rows.
    QTest::newRow("unknown option")
        << "Tormelo"
        << "puerto = 5\n"
        << QStringList{} << 1
        << "Opción desconocida: puerto. Este archivo admite: serial-port = NOMBRE, "
           "tcp-port = N, catalogue = RUTA, allow = DIRECCIÓN[/BITS], web-port = N, "
           "mqtt = URL, mqtt-id = ID, mqtt-ca = ARCHIVO.";
    QTest::newRow("another program's option")
        << "Dorvex"
        << "tcp-port = 5\n"
        << QStringList{} << 1
        << "Opción desconocida: tcp-port. Este archivo admite: serial-port = NOMBRE.";
    QTest::newRow("console bad server")
        << "IP"
        << "server = no es\n"
        << QStringList{} << 1
        << "Valor no válido para server: \"no es\". Escriba una dirección IP (192.168.1.10) o "
           "un nombre de equipo.";
    QTest::newRow("no equals sign") << "Tormelo"
                                    << "tcp-port 10007\n"
                                    << QStringList{} << 1
                                    << "se esperaba \"opción = valor\", por ejemplo "
                                       "\"serial-port = NOMBRE\".";
    QTest::newRow("no name") << "IP"
                             << "\n = 5\n"
                             << QStringList{} << 2
                             << "se esperaba \"opción = valor\", por ejemplo "
                                "\"server = DIRECCIÓN\".";
    QTest::newRow("help") << "Tormelo"
                          << "help = 1\n"
                          << QStringList{} << 1
                          << "La opción help no va en el archivo de opciones: se da al arrancar, "
                             "Tormelo --help.";
    // The message repeats the name as written, h, but points to the long form --help. The value is
    // empty and still draws no complaint, so the name is judged before the value.
    QTest::newRow("short help") << "IP"
                                << "h =\n"
                                << QStringList{} << 1
                                << "La opción h no va en el archivo de opciones: se da al "
                                   "arrancar, IP --help.";
    QTest::newRow("an order for one start")
        << "Tormelo"
        << "web-address = 1\n"
        << QStringList{} << 1
        << "La opción web-address no va en el archivo de opciones: se da al arrancar, "
           "Tormelo --web-address.";
}

void TestSettings::badSettingsFile() {
    QFETCH(QString, program);
    QFETCH(QString, file);
    QFETCH(QStringList, args);
    QFETCH(int, line);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "opciones.conf", file);
    platform::ParseOutcome out;
    QVERIFY(!parsed(program, args, &out, path));
    QCOMPARE(out.exitCode, 2);
    // Compares the whole message, path and line number included, so any change to its wording has
    // to be made in the table as well.
    QCOMPARE(out.error, QStringLiteral("%1, línea %2: %3").arg(path).arg(line).arg(says));
}

// The command line is read first: its own refusal and --help answer whatever
// the file holds; a file that cannot be read is a refusal, not an empty file.
void TestSettings::unreadableSettingsFile() {
    QTemporaryDir dir;
    const QString broken = writeFile(dir, "mal.conf", "tcp-port = mil\n");
    platform::ParseOutcome out;
    // Both sources are wrong here, and the error must concern the command line alone, so it may
    // not mention the file's path.
    QVERIFY(!platform::parseStationArguments({"Tormelo", "--tcp-port", "x"}, &out, broken));
    QVERIFY2(!out.error.contains(broken), qPrintable(out.error));
    QVERIFY(!platform::parseStationArguments({"Tormelo", "--version"}, &out, broken));
    // out is reused from the refusal above, so the parser has to set the exit code back to 0
    // itself.
    QCOMPARE(out.exitCode, 0);

    // A directory under the file's name exists but cannot be read as a file. It must not be taken
    // for an absent file, which would quietly start the monitor with its defaults.
    QVERIFY(QDir(dir.path()).mkdir("carpeta.conf"));
    QVERIFY(!platform::parseMonitorArguments({"Dorvex"}, &out, dir.filePath("carpeta.conf")));
    QCOMPARE(out.exitCode, 2);
    QVERIFY2(out.error.contains(dir.filePath("carpeta.conf")), qPrintable(out.error));

    if (::geteuid() != 0) {  // root reads any file
        const QString locked = writeFile(dir, "cerrado.conf", "port = 2007\n");
        // Leaves only the owner's write permission, so opening for reading fails. The temporary
        // directory can still be removed, since deleting a file depends on the rights of its
        // folder.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        QVERIFY(!platform::parseIpArguments({"IP"}, &out, locked));
        QVERIFY2(out.error.contains(locked + ": no hay permiso."), qPrintable(out.error));
    }
}

void TestSettings::settingsFileFolder() {
    // Kept so that it can be put back: the variable belongs to the whole process and decides where
    // settings files are looked for. A null array means it was not set, and then it is left unset
    // at the end.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/otra-config");
    // The program name is put in lower case for the file name: Tormelo gives tormelo.conf, and IP
    // gives ip.conf.
    QCOMPARE(platform::settingsFilePath("Tormelo"),
             QStringLiteral("/tmp/otra-config/sarvelo/tormelo.conf"));
    qunsetenv("XDG_CONFIG_HOME");
    // With the variable unset the path falls back to .config in the home directory, the usual
    // default for XDG_CONFIG_HOME.
    QCOMPARE(platform::settingsFilePath("IP"), QDir::homePath() + "/.config/sarvelo/ip.conf");
    if (!saved.isNull())
        qputenv("XDG_CONFIG_HOME", saved);
}

// Creates a QCoreApplication before the tests run, which applicationDirPath needs, and no GUI
// application, so the tests also run without a display.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
