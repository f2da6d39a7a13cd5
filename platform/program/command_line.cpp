// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/command_line.h"

#include "platform/core/system_error_text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifndef SARVELO_VERSION
#define SARVELO_VERSION "1.0.0"
#endif

namespace platform {

namespace {

constexpr char kDefaultServer[] = "192.168.1.10";

struct Parser {
    QCommandLineParser parser;
    QList<QCommandLineOption> options;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Muestra esta ayuda y termina.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Muestra la versión y termina.")};
    QString program;
    QString about;
    QString settingsFile;  // named in the help when the program reads one

    explicit Parser(const QString& what) : about(what) {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        add(help);
        add(version);
    }
    void add(const QCommandLineOption& option) {
        parser.addOption(option);
        options.append(option);
    }

    static constexpr int kLeft = 31;  // where descriptions start
    static constexpr int kWidth = 80;

    // Words broken into lines that fit the width, the first starting at
    // column indent and the others indented as far: a description beside the
    // options (kLeft), or a note under them across the whole width (0).
    static QString wrapped(const QString& text, int indent) {
        QString out;
        int column = indent;
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (column > indent && column + 1 + word.size() > kWidth) {
                out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
                column = indent;
            } else if (column > indent) {
                out += QLatin1Char(' ');
                ++column;
            }
            out += word;
            column += int(word.size());
        }
        return out;
    }

    // QCommandLineParser words its help and errors in English; these are ours.
    QString helpText() const {
        QString text = QStringLiteral("Uso: %1 [opciones]\n%2\n\nOpciones:\n").arg(program, about);
        for (const QCommandLineOption& option : options) {
            QStringList names;
            for (const QString& name : option.names())
                names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
            QString left = names.join(QStringLiteral(", "));
            if (!option.valueName().isEmpty())
                left += QLatin1Char(' ') + option.valueName();
            text += QStringLiteral("  ") + left.leftJustified(kLeft - 3) + QLatin1Char(' ') +
                    wrapped(option.description(), kLeft) + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
        if (!settingsFile.isEmpty())
            text += wrapped(QStringLiteral("Lee también las opciones de %1, una por línea, "
                                           "con los nombres de arriba sin los guiones "
                                           "(\"opción = valor\"); la línea de órdenes manda.")
                                .arg(settingsFile),
                            0) +
                    QLatin1Char('\n');
        text += wrapped(QStringLiteral("Acepta además las opciones de Qt, como -platform "
                                       "offscreen o -display :1."),
                        0) +
                QLatin1Char('\n');
        return text;
    }

    // Returns false when the program must stop here; *out says why.
    bool run(const QStringList& args, ParseOutcome* out) {
        program = args.isEmpty() ? QString() : QFileInfo(args.first()).fileName();
        if (!parser.parse(args))
            return fail(out, parseError(args));
        if (parser.isSet(help)) {
            std::fputs(helpText().toLocal8Bit().constData(), stdout);
            std::fflush(stdout);
            return stop(out, 0, QString());
        }
        if (parser.isSet(version)) {
            std::printf("%s %s\n", program.toLocal8Bit().constData(), SARVELO_VERSION);
            std::fflush(stdout);
            return stop(out, 0, QString());
        }
        if (!parser.positionalArguments().isEmpty())
            return fail(out, QStringLiteral("Argumento no esperado: \"%1\". Las opciones se "
                                            "escriben con dos guiones; vea --help.")
                                 .arg(parser.positionalArguments().first()));
        return true;
    }

    QString parseError(const QStringList& args) const {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString& name = unknown.first();
            return QStringLiteral("Opción desconocida: %1%2. Vea --help.")
                .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
        }
        // The other refusals of the parser: a value given to an option that takes
        // none, or an option that takes a value given last, without one.
        for (const QCommandLineOption& option : options) {
            for (const QString& name : option.names()) {
                const QString dashed = QStringLiteral("--") + name;
                if (!option.valueName().isEmpty() && !args.isEmpty() && args.size() > 1 &&
                    (args.last() == dashed || args.last() == QLatin1Char('-') + name))
                    return QStringLiteral("Falta el valor de la opción --%1. Vea --help.")
                        .arg(option.names().last());
                if (option.valueName().isEmpty())
                    for (const QString& arg : args.mid(1))
                        if (arg.startsWith(dashed + QLatin1Char('=')))
                            return QStringLiteral("La opción --%1 no lleva valor. Vea --help.")
                                .arg(option.names().last());
            }
        }
        return QStringLiteral("Argumentos no válidos. Vea --help.");
    }

    static bool stop(ParseOutcome* out, int code, const QString& error) {
        if (out) {
            out->exitCode = code;
            out->error = error;
        }
        return false;
    }
    static bool fail(ParseOutcome* out, const QString& error) { return stop(out, 2, error); }
};

QCommandLineOption serialPortOption() {
    return QCommandLineOption(
        QStringLiteral("serial-port"),
        QStringLiteral("Puerto serie (por omisión %1). Un nombre sin carpeta se busca en /dev; "
                       "en Linux hace falta pertenecer al grupo dialout.")
            .arg(defaultSerialPortName()),
        QStringLiteral("NOMBRE"));
}

bool readSerialPort(const Parser& p, const QCommandLineOption& option, QString* port,
                    ParseOutcome* out) {
    if (!p.parser.isSet(option))
        return true;
    const QString value = p.parser.value(option).trimmed();
    if (value.isEmpty())
        return Parser::fail(out,
                            QStringLiteral("La opción --serial-port necesita el nombre de un "
                                           "puerto serie, por ejemplo --serial-port ttyUSB0."));
    *port = value;
    return true;
}

// One to five digits, as "^[0-9]{1,5}$" matches (its "$" lets one final line
// feed through). By hand: a regular expression would load and compile its
// engine at every start, for five digits.
bool fiveDigitsAtMost(const QString& value) {
    QStringView digits(value);
    if (digits.endsWith(u'\n'))
        digits.chop(1);
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Whole decimal numbers only: "1007", not "1e3", " 1007" or "+1007".
bool readPort(const Parser& p, const QCommandLineOption& option, quint32 lowest, quint16* port,
              ParseOutcome* out) {
    if (!p.parser.isSet(option))
        return true;
    const QString value = p.parser.value(option);
    bool ok = fiveDigitsAtMost(value);
    const uint number = ok ? value.toUInt(&ok) : 0;
    if (!ok || number < lowest || number > 65535)
        return Parser::fail(out, QStringLiteral("Valor no válido para --%1: \"%2\". Debe ser un "
                                                "número de puerto TCP entre %3 y 65535.")
                                     .arg(option.names().first(), value)
                                     .arg(lowest));
    *port = static_cast<quint16>(number);
    return true;
}

}  // namespace

QString defaultSerialPortName() {
#ifdef Q_OS_WIN
    return QStringLiteral("COM1");
#else
    return QStringLiteral("ttyS0");
#endif
}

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
        QStringLiteral("DIRECCIÓN[/BITS]")};
    const QCommandLineOption webPort{
        QStringLiteral("web-port"),
        QStringLiteral("Sirve la consola web en este puerto TCP (por omisión no la sirve). "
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

    StationOptions() {
        for (const auto& option : {serial, tcp, catalogue, allow, webPort, webAddress, webNewKey})
            p.add(option);
    }

    bool read(StationSettings* settings, ParseOutcome* out) const {
        if (!readSerialPort(p, serial, &settings->serialPort, out) ||
            !readPort(p, tcp, 0, &settings->tcpPort, out) ||
            !readPort(p, webPort, 1, &settings->webPort, out))
            return false;
        settings->webAddress = p.parser.isSet(webAddress);
        settings->webNewKey = p.parser.isSet(webNewKey);
        if (p.parser.isSet(catalogue)) {
            const QString path = p.parser.value(catalogue);
            if (path.trimmed().isEmpty())
                return Parser::fail(out, QStringLiteral("La opción --catalogue necesita la ruta "
                                                        "del archivo del catálogo de cultivos."));
            settings->cataloguePath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        } else {
            settings->cataloguePath = defaultCataloguePath();
        }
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

struct ConsoleOptions {
    Parser p{QStringLiteral("Consola remota de la estación de riego Sarvelo.")};
    const QCommandLineOption server{
        QStringLiteral("server"),
        QStringLiteral("Dirección de la estación que se propone al conectar (por omisión %1).")
            .arg(QLatin1String(kDefaultServer)),
        QStringLiteral("DIRECCIÓN")};
    const QCommandLineOption port{
        QStringLiteral("port"),
        QStringLiteral("Puerto TCP de la estación que se propone al conectar (por omisión 1007)."),
        QStringLiteral("N")};

    ConsoleOptions() {
        p.add(server);
        p.add(port);
    }

    bool read(ConsoleSettings* settings, ParseOutcome* out) const {
        settings->server = QLatin1String(kDefaultServer);
        if (p.parser.isSet(server)) {
            const QString value = p.parser.value(server).trimmed();
            // An IP address or a host name.
            static const QRegularExpression hostName(QStringLiteral(
                "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*"
                "[A-Za-z0-9])?)*$"));
            if (QHostAddress(value).isNull() && !hostName.match(value).hasMatch())
                return Parser::fail(out, QStringLiteral("Valor no válido para --server: \"%1\". "
                                                        "Escriba una dirección IP "
                                                        "(192.168.1.10) o un nombre de equipo.")
                                             .arg(value));
            settings->server = value;
        }
        return readPort(p, port, 1, &settings->port, out);
    }
};

struct MonitorOptions {
    Parser p{QStringLiteral("Monitor serie de la estación de riego Sarvelo.")};
    const QCommandLineOption serial = serialPortOption();

    MonitorOptions() { p.add(serial); }

    bool read(MonitorSettings* settings, ParseOutcome* out) const {
        return readSerialPort(p, serial, &settings->serialPort, out);
    }
};

// The file's "name = value" lines, each as "--name=value" with its line number.
// An absent file gives none.
struct FileArgument {
    QString argument;
    QString name;
    int line = 0;
};

// A settings file holds a few lines; anything bigger is not one.
constexpr qint64 kSettingsFileLimit = 64 * 1024;

#ifdef Q_OS_UNIX
// What the path is, when it is not a file to read: "una carpeta", "un
// dispositivo de caracteres" ...
QString kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("una carpeta");
    if (S_ISFIFO(mode))
        return QStringLiteral("una tubería con nombre (FIFO)");
    if (S_ISCHR(mode))
        return QStringLiteral("un dispositivo de caracteres");
    if (S_ISBLK(mode))
        return QStringLiteral("un dispositivo de bloques");
    if (S_ISSOCK(mode))
        return QStringLiteral("un socket");
    return QStringLiteral("algo que no es un archivo normal");
}
#endif

enum class FileRead { Absent, Read, Refused };

// Why a file is refused, and what the user can do.
struct Refusal {
    QString reason;
    QString advice;
};

QString notTextAdvice() {
    return QStringLiteral(
        "Ponga en su lugar un archivo de texto, con una opción por línea, o "
        "bórrelo.");
}

QString tooBigReason() {
    return QStringLiteral("mide más de 64 KiB, y un archivo de opciones tiene unas pocas líneas");
}

#ifdef Q_OS_UNIX
FileRead refuse(Refusal* why, const QString& reason, const QString& advice) {
    *why = Refusal{reason, advice};
    return FileRead::Refused;
}

// What the path is, seen before anything is opened: a link is followed only
// to see what it leads to.
struct Look {
    struct stat seen {};
    QString linked;  // "es un enlace a /dev/zero, " where it is one
};

FileRead refuseKind(const Look& look, Refusal* why) {
    return refuse(
        why,
        (look.linked.isEmpty() ? QStringLiteral("es ") : look.linked + QStringLiteral("que es ")) +
            kindOf(look.seen.st_mode) + QStringLiteral(", no un archivo de texto"),
        notTextAdvice());
}

FileRead lookAt(const QString& path, Look* look, Refusal* why) {
    struct stat* seen = &look->seen;
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), seen) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileRead::Absent;
        return refuse(why, systemErrorText(errno),
                      QStringLiteral("Compruebe la carpeta y sus permisos."));
    }
    if (S_ISLNK(seen->st_mode)) {
        look->linked = QStringLiteral("es un enlace a %1, ").arg(QFile::symLinkTarget(path));
        if (::stat(native.constData(), seen) != 0)
            return refuse(
                why,
                look->linked +
                    (errno == ENOENT
                         ? QStringLiteral("que no existe")
                         : QStringLiteral("que no se puede leer (%1)").arg(systemErrorText(errno))),
                QStringLiteral("Corrija el enlace o bórrelo."));
    }
    if (!S_ISREG(seen->st_mode))
        return refuseKind(*look, why);
    if (seen->st_size > kSettingsFileLimit)
        return refuse(why, tooBigReason(), notTextAdvice());
    return FileRead::Read;
}

// The bytes of the regular file looked at, the limit and one byte at most.
FileRead readRegular(const QString& path, Look* look, QByteArray* bytes, Refusal* why) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(why, systemErrorText(errno),
                      QStringLiteral("Compruebe el archivo y sus permisos, o bórrelo."));
    // Replaced between the look and the open: what was opened is what counts.
    if (::fstat(fd, &look->seen) != 0 || !S_ISREG(look->seen.st_mode)) {
        ::close(fd);
        return refuseKind(*look, why);
    }
    bytes->resize(kSettingsFileLimit + 1);
    qint64 got = 0;
    while (got < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + got, size_t(bytes->size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int cause = errno;
            ::close(fd);
            return refuse(why, systemErrorText(cause),
                          QStringLiteral("Compruebe el archivo y el disco, o bórrelo."));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes->resize(got);
    return FileRead::Read;
}
#endif

// The file's bytes, read so that whatever another program or account put at
// the path cannot stall or swamp the start: its kind is seen before it is
// opened (a device behind a link is never opened), it is opened without
// waiting (a FIFO with no writer), and no more than the limit and one byte
// are read (a link to /dev/zero).
FileRead readSmallFile(const QString& path, QByteArray* bytes, Refusal* why) {
#ifdef Q_OS_UNIX
    Look look;
    FileRead read = lookAt(path, &look, why);
    if (read == FileRead::Read)
        read = readRegular(path, &look, bytes, why);
    if (read != FileRead::Read)
        return read;
#else
    QFileInfo info(path);
    if (!info.exists())
        return FileRead::Absent;
    QFile file(path);
    if (info.isDir() || !info.isFile() || !file.open(QIODevice::ReadOnly)) {
        *why = Refusal{info.isDir() ? systemErrorText(EISDIR) : fileErrorText(file, 0),
                       notTextAdvice()};
        return FileRead::Refused;
    }
    *bytes = file.read(kSettingsFileLimit + 1);
#endif
    if (bytes->size() > kSettingsFileLimit) {
        *why = Refusal{tooBigReason(), notTextAdvice()};
        return FileRead::Refused;
    }
    return FileRead::Read;
}

bool readSettingsFile(const QString& path, QList<FileArgument>* arguments, ParseOutcome* out) {
    QByteArray bytes;
    Refusal why;
    const FileRead read = readSmallFile(path, &bytes, &why);
    if (read == FileRead::Absent)
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = read == FileRead::Read ? QString(utf8(bytes)) : QString();
    if (read == FileRead::Read && (utf8.hasError() || bytes.contains('\0')))
        why = Refusal{QStringLiteral("no es texto (tiene bytes que no son texto UTF-8)"),
                      notTextAdvice()};
    if (!why.reason.isEmpty())
        return Parser::fail(out,
                            QStringLiteral("No se puede leer el archivo de opciones %1: %2. %3")
                                .arg(path, why.reason, why.advice));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        QString name = equals < 0 ? QString() : line.left(equals).trimmed();
        while (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        if (name.isEmpty())
            return Parser::fail(out, QStringLiteral("%1, línea %2: se esperaba \"opción = "
                                                    "valor\", por ejemplo \"serial-port = "
                                                    "ttyUSB0\".")
                                         .arg(path)
                                         .arg(i + 1));
        arguments->append(
            {QStringLiteral("--%1=%2").arg(name, line.mid(equals + 1).trimmed()), name, i + 1});
    }
    return true;
}

// The command line first, alone, so that --help and its own errors answer
// whatever the file holds; then each line of the file on its own, so that a
// refusal names its line; then both, the command line last: a single value
// given there wins, and an option it gives at all (--allow) replaces the file's.
template <typename Options, typename Settings>
std::optional<Settings> parse(const QStringList& args, ParseOutcome* out,
                              const QString& settingsFile) {
    Settings settings;
    {
        Options line;
        line.p.settingsFile = settingsFile;
        if (!line.p.run(args, out) || !line.read(&settings, out))
            return std::nullopt;
        if (settingsFile.isEmpty())
            return settings;
    }
    QList<FileArgument> fromFile;
    if (!readSettingsFile(settingsFile, &fromFile, out))
        return std::nullopt;
    if (fromFile.isEmpty())
        return settings;

    Options line;
    line.p.run(args, nullptr);
    QStringList combined{args.value(0)};
    for (const FileArgument& entry : fromFile) {
        Options one;
        Settings ignored;
        ParseOutcome why;
        if (one.p.help.names().contains(entry.name) || one.p.version.names().contains(entry.name))
            why.error =
                QStringLiteral("La opción --%1 no va en el archivo de opciones.").arg(entry.name);
        else if (one.p.run({args.value(0), entry.argument}, &why) && one.read(&ignored, &why)) {
            if (!line.p.parser.isSet(entry.name))
                combined << entry.argument;
            continue;
        }
        Parser::fail(
            out,
            QStringLiteral("%1, línea %2: %3").arg(settingsFile).arg(entry.line).arg(why.error));
        return std::nullopt;
    }
    combined << args.mid(1);
    Options all;
    Settings merged;
    if (!all.p.run(combined, out) || !all.read(&merged, out))
        return std::nullopt;
    return merged;
}

}  // namespace

QString settingsFilePath(const QString& program) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sarvelo/") + program.toLower() + QStringLiteral(".conf");
}

std::optional<StationSettings> parseStationArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile) {
    return parse<StationOptions, StationSettings>(args, out, settingsFile);
}

std::optional<ConsoleSettings> parseConsoleArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile) {
    return parse<ConsoleOptions, ConsoleSettings>(args, out, settingsFile);
}

std::optional<MonitorSettings> parseMonitorArguments(const QStringList& args, ParseOutcome* out,
                                                     const QString& settingsFile) {
    return parse<MonitorOptions, MonitorSettings>(args, out, settingsFile);
}

QString programFolder() {
    // applicationDirPath has no trailing separator.
    return QCoreApplication::applicationDirPath();
}

QString defaultCataloguePath() {
    return programFolder() + QStringLiteral("/cultivos.mdb");
}

}  // namespace platform
