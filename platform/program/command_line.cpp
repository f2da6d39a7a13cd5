// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/command_line.h"

#include "platform/program/option_parser.h"

#include "platform/core/system_error_text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace options {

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
        return Parser::fail(
            out, QStringLiteral("La opción %1 necesita el nombre de un puerto "
                                "serie, por ejemplo %2.")
                     .arg(p.named(QStringLiteral("serial-port")),
                          p.example(QStringLiteral("serial-port"), QStringLiteral("ttyUSB0"))));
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
        return Parser::fail(out, QStringLiteral("Valor no válido para %1: \"%2\". Debe ser un "
                                                "número de puerto TCP entre %3 y 65535.")
                                     .arg(p.named(option.names().first()), value)
                                     .arg(lowest));
    *port = static_cast<quint16>(number);
    return true;
}

}  // namespace options

QString defaultSerialPortName() {
#ifdef Q_OS_WIN
    return QStringLiteral("COM1");
#else
    return QStringLiteral("ttyS0");
#endif
}

namespace {

using namespace options;

struct MonitorOptions {
    Parser p{QStringLiteral("Monitor serie de la estación de riego Sarvelo.")};
    const QCommandLineOption serial = serialPortOption();

    MonitorOptions() { p.add(serial); }

    bool read(MonitorSettings* settings, ParseOutcome* out) const {
        return readSerialPort(p, serial, &settings->serialPort, out);
    }
};

}  // namespace

namespace options {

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

bool readSettingsFile(const QString& path, const QString& example, QList<FileArgument>* arguments,
                      ParseOutcome* out) {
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
                                                    "valor\", por ejemplo \"%3\".")
                                         .arg(path)
                                         .arg(i + 1)
                                         .arg(example));
        arguments->append(
            {QStringLiteral("--%1=%2").arg(name, line.mid(equals + 1).trimmed()), name, i + 1});
    }
    return true;
}

}  // namespace options

QString settingsFilePath(const QString& program) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sarvelo/") + program.toLower() + QStringLiteral(".conf");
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
