// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/options.h"

#include "platform/program/program_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

namespace platform {

namespace {

using namespace options;

// Declared on a parser, then read into the station's settings.
struct StationOptions {
    const QCommandLineOption serial = serialPortOption();
    const QCommandLineOption tcp{
        QStringLiteral("tcp-port"),
        QStringLiteral("Puerto TCP de la consola remota (por omisión 1007; 0 elige uno libre). "
                       "En Linux, un puerto menor que 1024 requiere privilegios."),
        QStringLiteral("N")};
    // The default is not set here but in readCatalogue(), which finds the option missing.
    const QCommandLineOption catalogue{
        QStringLiteral("catalogue"),
        QStringLiteral("Catálogo de cultivos (por omisión cultivos.mdb en la carpeta del "
                       "programa)."),
        QStringLiteral("RUTA")};
    // Repeatable, so readAllowed() goes through all its values instead of taking one.
    const QCommandLineOption allow{
        QStringLiteral("allow"),
        QStringLiteral("Permite además consolas desde una dirección o red (192.168.1.20, "
                       "203.0.113.0/24); \"any\" permite todas. Se puede repetir. Por omisión "
                       "solo la propia máquina y las redes privadas y de enlace local."),
        QStringLiteral("DIRECCIÓN[/BITS]")};
    // Leaving it out and giving 0 are different things: no web console, or one on a free port.
    const QCommandLineOption webPort{
        QStringLiteral("web-port"),
        QStringLiteral("Sirve la consola web en este puerto TCP (por omisión no la sirve; 0 elige "
                       "uno libre). "
                       "Solo para las consolas permitidas y con la clave de la estación."),
        QStringLiteral("N")};
    const QCommandLineOption webAddress{
        QStringLiteral("web-address"),
        QStringLiteral("Muestra la dirección de la consola web con su clave y su código QR, "
                       "y termina.")};
    const QCommandLineOption webNewKey{
        QStringLiteral("web-new-key"),
        QStringLiteral("Crea una clave nueva para la consola web (los teléfonos emparejados "
                       "deben leer el código otra vez) y termina.")};
    const QCommandLineOption mqtt{
        QStringLiteral("mqtt"),
        QStringLiteral("Publica el estado en el broker MQTT de la granja y obedece sus órdenes: "
                       "mqtt://MÁQUINA[:PUERTO] (por omisión 1883) o mqtts://MÁQUINA[:PUERTO] "
                       "(TLS, por omisión 8883). Por omisión no usa MQTT."),
        QStringLiteral("URL")};
    const QCommandLineOption mqttId{
        QStringLiteral("mqtt-id"),
        QStringLiteral("Nombre de la estación en el broker, sarvelo/ID/ (letras minúsculas, "
                       "cifras, - y _; por omisión el nombre de la máquina)."),
        QStringLiteral("ID")};
    const QCommandLineOption mqttCa{
        QStringLiteral("mqtt-ca"),
        QStringLiteral("Certificado de la autoridad (CA) que firma el del broker, para mqtts:// "
                       "(por omisión las del sistema)."),
        QStringLiteral("ARCHIVO")};
    // The constructor body fills this after all the options above have been built.
    OptionList list{QStringLiteral("Estación de riego Sarvelo.")};

    StationOptions() {
        // An option must be listed here as well as declared above; the parser does not know one
        // left out, and isSet() on it gives false.
        for (const auto& option :
             {serial, tcp, catalogue, allow, webPort, webAddress, webNewKey, mqtt, mqttId, mqttCa})
            list.add(option);
    }

    // The readers share one contract: true means go on, and a refusal leaves its message in out.
    // Settings may be partly filled by then, so they are of use only after true.
    bool read(const Parser& p, StationSettings* settings, ParseOutcome* out) const;
    bool readCatalogue(const Parser& p, StationSettings* settings, ParseOutcome* out) const;
    bool readAllowed(const Parser& p, StationSettings* settings, ParseOutcome* out) const;
    bool readMqtt(const Parser& p, StationSettings* settings, ParseOutcome* out) const;
};

bool StationOptions::read(const Parser& p, StationSettings* settings, ParseOutcome* out) const {
    // Reading stops at the first refusal, so the user is told of one bad option at a time.
    if (!readSerialPort(p, serial, &settings->serialPort, out) ||
        !readPort(p, tcp, 0, &settings->tcpPort, out))
        return false;
    if (p.parser.isSet(webPort)) {
        // Read into a local first, so that the optional is set only by an accepted port. With
        // --web-port 0 it holds 0, which is not the same as empty: test whether it has a value,
        // not whether the value is nonzero.
        quint16 port = 0;
        if (!readPort(p, webPort, 0, &port, out))
            return false;
        settings->webPort = port;
    }
    settings->webAddress = p.parser.isSet(webAddress);
    settings->webNewKey = p.parser.isSet(webNewKey);
    return readMqtt(p, settings, out) && readCatalogue(p, settings, out) &&
           readAllowed(p, settings, out);
}

bool StationOptions::readCatalogue(const Parser& p, StationSettings* settings,
                                   ParseOutcome* out) const {
    if (!p.parser.isSet(catalogue)) {
        settings->cataloguePath = defaultCataloguePath();
        return true;
    }
    const QString path = p.parser.value(catalogue);
    // Trimming serves this test only; a path with spaces at its ends is used as typed.
    if (path.trimmed().isEmpty())
        return Parser::fail(out, QStringLiteral("La opción %1 necesita la ruta del archivo "
                                                "del catálogo de cultivos.")
                                     .arg(p.named(QStringLiteral("catalogue"))));
    // A relative path is taken from the current directory, unlike the default, which is in the
    // program's folder. Run from /home/a, "../b/c.mdb" becomes /home/b/c.mdb. Whether the file
    // exists is not checked here.
    settings->cataloguePath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return true;
}

bool StationOptions::readAllowed(const Parser& p, StationSettings* settings,
                                 ParseOutcome* out) const {
    // Entries are added to the defaults already in settings, never in place of them. Without the
    // option the loop does not run and the defaults stand.
    for (const QString& entry : p.parser.values(allow)) {
        if (!settings->allowed.add(entry))
            return Parser::fail(out, QStringLiteral("Valor no válido para %1: \"%2\". "
                                                    "Escriba una dirección (192.168.1.20), "
                                                    "una red con sus bits (192.168.1.0/24) "
                                                    "o any.")
                                         .arg(p.named(QStringLiteral("allow")), entry));
    }
    return true;
}

// The host name, reduced to what a topic level may hold.
QString defaultMqttId() {
    QString id = QSysInfo::machineHostName().toLower();
    // Lowering the case comes first, or capitals would be dropped here. "Finca-Norte.local"
    // becomes "finca-nortelocal".
    id.remove(QRegularExpression(QStringLiteral("[^a-z0-9_-]")));
    // A name with no usable character would leave an empty topic level, hence the fixed word.
    return id.isEmpty() ? QStringLiteral("estacion") : id;
}

// Works on a local broker and stores it only at the end, so a refusal at any step leaves
// settings->mqtt as it was.
bool StationOptions::readMqtt(const Parser& p, StationSettings* settings, ParseOutcome* out) const {
    // The settings file's lines are read each on its own: --mqtt-id and
    // --mqtt-ca without --mqtt are not refused, they wait for it.
    if (!p.parser.isSet(mqtt))
        return true;
    // Group 1 is the scheme, group 2 a host name, IPv4 address or bracketed IPv6 address, group 3
    // the port if given. The host admits no "@", so a user and password cannot be put in the URL.
    static const QRegularExpression form(
        QStringLiteral("^(mqtts?)://([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(?::([0-9]{1,5}))?/?$"));
    const QString text = p.parser.value(mqtt);
    const auto m = form.match(text);
    // A missing port becomes 1 just to pass the range test below; the real default is chosen
    // later, from the scheme. Five digits reach 99999, so ":70000" fits the form and is refused by
    // the range, as is ":0".
    const uint port = m.hasMatch() && m.capturedLength(3) ? m.captured(3).toUInt() : 1;
    if (!m.hasMatch() || port == 0 || port > 65535)
        return Parser::fail(out, QStringLiteral("Valor no válido para %1: \"%2\". Escriba "
                                                "mqtt://MÁQUINA[:PUERTO] o "
                                                "mqtts://MÁQUINA[:PUERTO], por ejemplo "
                                                "mqtt://192.168.1.10:1883.")
                                     .arg(p.named(QStringLiteral("mqtt")), text));
    StationSettings::MqttBroker broker;
    broker.tls = m.captured(1) == QLatin1String("mqtts");
    // The brackets only separate an IPv6 address from the port: "[::1]" is stored as "::1".
    broker.host = m.captured(2).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    broker.port = m.capturedLength(3) ? quint16(port) : (broker.tls ? 8883 : 1883);
    broker.id = p.parser.isSet(mqttId) ? p.parser.value(mqttId) : defaultMqttId();
    // The ID becomes one level of the station's topics, so "/", which would split it, and the
    // wildcards "+" and "#" are kept out. The default ID passes through the same test as a typed
    // one.
    static const QRegularExpression idForm(QStringLiteral("^[a-z0-9_-]{1,64}$"));
    if (!idForm.match(broker.id).hasMatch())
        return Parser::fail(out, QStringLiteral("Valor no válido para %1: \"%2\". Use de 1 a "
                                                "64 letras minúsculas, cifras, - o _.")
                                     .arg(p.named(QStringLiteral("mqtt-id")), broker.id));
    if (p.parser.isSet(mqttCa)) {
        const QString path = p.parser.value(mqttCa);
        if (!broker.tls || path.trimmed().isEmpty())
            return Parser::fail(out, QStringLiteral("La opción %1 necesita la ruta de un "
                                                    "certificado y una dirección mqtts://.")
                                         .arg(p.named(QStringLiteral("mqtt-ca"))));
        // Made absolute so that a later change of directory does not matter. Without the option
        // caFile stays empty.
        broker.caFile = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    settings->mqtt = broker;
    return true;
}

}  // namespace

QString defaultCataloguePath() {
    return programFolder() + QStringLiteral("/cultivos.mdb");
}

// Either flag alone is enough to do without a window; webPort has no say, since a station serving
// the web console still has its window.
bool needsDisplay(const StationSettings& settings) {
    return !settings.webAddress && !settings.webNewKey;
}

std::optional<StationSettings> parseStationArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile) {
    // StationOptions brings both the declared options and the read() that turns them into
    // settings. Each call makes a new one, so no parse sees values from an earlier one.
    return options::parse<StationSettings>(StationOptions(), args, out, settingsFile);
}

}  // namespace platform
