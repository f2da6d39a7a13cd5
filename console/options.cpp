// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/options.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace platform {

namespace {

using namespace options;

constexpr char kDefaultServer[] = "192.168.1.10";

struct IpOptions {
    const QCommandLineOption server{
        QStringLiteral("server"),
        QStringLiteral("Dirección de la estación que se propone al conectar (por omisión %1).")
            .arg(QLatin1String(kDefaultServer)),
        QStringLiteral("DIRECCIÓN")};
    const QCommandLineOption port{
        QStringLiteral("port"),
        QStringLiteral("Puerto TCP de la estación que se propone al conectar (por omisión 1007)."),
        QStringLiteral("N")};
    OptionList list{QStringLiteral("Consola remota de la estación de riego Sarvelo.")};

    IpOptions() {
        list.add(server);
        list.add(port);
    }

    bool read(const Parser& p, IpSettings* settings, ParseOutcome* out) const {
        settings->server = QLatin1String(kDefaultServer);
        if (p.parser.isSet(server)) {
            const QString value = p.parser.value(server).trimmed();
            // An IP address or a host name.
            static const QRegularExpression hostName(QStringLiteral(
                "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*"
                "[A-Za-z0-9])?)*$"));
            if (QHostAddress(value).isNull() && !hostName.match(value).hasMatch())
                return Parser::fail(out, QStringLiteral("Valor no válido para %1: \"%2\". "
                                                        "Escriba una dirección IP "
                                                        "(192.168.1.10) o un nombre de equipo.")
                                             .arg(p.named(QStringLiteral("server")), value));
            settings->server = value;
        }
        return readPort(p, port, 1, &settings->port, out);
    }
};

}  // namespace

std::optional<IpSettings> parseIpArguments(const QStringList& args, ParseOutcome* out,
                                           const QString& settingsFile) {
    return options::parse<IpSettings>(IpOptions(), args, out, settingsFile);
}

}  // namespace platform
