// The station's options (Tormelo): apart, since --allow reads addresses with
// Qt Network, which the monitor has no use for.
#include "command_line_parts.h"

namespace platform {

using namespace options_detail;

namespace {

// Each program's options: declared on a parser, then read into its settings.
struct StationOptions {
    Parser p{QStringLiteral("Estación de riego Sarvelo.")};
    const QCommandLineOption serial = serialPortOption();
    const QCommandLineOption tcp{
        QStringLiteral("tcp-port"),
        QStringLiteral("Puerto TCP de la consola remota (por omisión 1007; 0 elige uno libre). "
                       "En Linux, un puerto menor que 1024 requiere privilegios."),
        QStringLiteral("N")};
    const QCommandLineOption catalogue{
        QStringLiteral("catalogue"),
        QStringLiteral("Catálogo de cultivos (por omisión cultivos.mdb en la carpeta del "
                       "programa)."),
        QStringLiteral("RUTA")};
    const QCommandLineOption allow{
        QStringLiteral("allow"),
        QStringLiteral("Permite además consolas desde una dirección o red (192.168.1.20, "
                       "203.0.113.0/24); \"any\" permite todas. Se puede repetir. Por omisión "
                       "solo la propia máquina y las redes privadas y de enlace local."),
        QStringLiteral("DIRECCION[/BITS]")};

    StationOptions() {
        // The order here is the order in --help, after the parser's own help and version. The list
        // holds copies, which is enough: the parser finds an option by its names.
        for (const auto& option : {serial, tcp, catalogue, allow})
            p.add(option);
    }

    // Needs a parser that has already run. On a refusal settings may be partly filled; parse then
    // discards it and returns nothing.
    bool read(StationSettings* settings, ParseOutcome* out) const {
        // The || stops at the first refusal, so out carries a single message. The lowest port is 0
        // here: "0" is accepted, "65536" refused.
        if (!readSerialPort(p, serial, &settings->serialPort, out) ||
            !readPort(p, tcp, 0, &settings->tcpPort, out))
            return false;
        if (p.parser.isSet(catalogue)) {
            const QString path = p.parser.value(catalogue);
            if (path.trimmed().isEmpty())
                return Parser::fail(out, QStringLiteral("La opción --catalogue necesita la ruta "
                                                        "del archivo del catálogo de cultivos."));
            // A relative path is taken from the current directory, even when it came from the
            // settings file: started in /srv, "datos/../cultivos.mdb" becomes /srv/cultivos.mdb.
            settings->cataloguePath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        } else {
            // The default depends on the program's own folder instead, wherever it is started
            // from.
            settings->cataloguePath = programFolder() + QStringLiteral("/cultivos.mdb");
        }
        // values gives every occurrence in order, and none when the option is absent, which leaves
        // allowed untouched. In parse's last pass the file's entries are among them only if the
        // command line has no --allow.
        for (const QString& entry : p.parser.values(allow)) {
            if (!settings->allowed.add(entry))
                return Parser::fail(out, QStringLiteral("Valor no válido para --allow: \"%1\". "
                                                        "Escriba una dirección (192.168.1.20), "
                                                        "una red con sus bits (192.168.1.0/24) "
                                                        "o any.")
                                             .arg(entry));
        }
        return true;
    }
};

}  // namespace

std::optional<StationSettings> parseStationArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile) {
    return parse<StationOptions, StationSettings>(args, out, settingsFile);
}

}  // namespace platform
