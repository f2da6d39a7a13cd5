// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/settings_file.h"

#include "platform/core/system_error_text.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>

#ifdef Q_OS_UNIX
#include "platform/core/small_file_reader.h"

#include <fcntl.h>
#endif

namespace platform {

QString settingsFilePath(const QString& program) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sarvelo/") + program.toLower() + QStringLiteral(".conf");
}

namespace options {

namespace {

// A settings file holds a few lines; anything bigger is not one.
constexpr qint64 kSettingsFileLimit = 64 * 1024;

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

struct KindText {
    FileKind kind;
    const char* text;
};

constexpr KindText kKindTexts[] = {
    {FileKind::Folder, "una carpeta"},
    {FileKind::Fifo, "una tubería con nombre (FIFO)"},
    {FileKind::CharacterDevice, "un dispositivo de caracteres"},
    {FileKind::BlockDevice, "un dispositivo de bloques"},
    {FileKind::Socket, "un socket"},
};

// What the path is, when it is not a file to read.
QString kindText(FileKind kind) {
    for (const KindText& known : kKindTexts)
        if (known.kind == kind)
            return QString::fromUtf8(known.text);
    return QStringLiteral("algo que no es un archivo normal");
}

// linked: "es un enlace a /dev/zero, " where the path is one.
FileRead refuseKind(const SmallFileReader& file, const QString& linked, Refusal* why) {
    return refuse(why,
                  (linked.isEmpty() ? QStringLiteral("es ") : linked + QStringLiteral("que es ")) +
                      kindText(file.kind()) + QStringLiteral(", no un archivo de texto"),
                  notTextAdvice());
}

FileRead refuseLook(const SmallFileReader& file, const QString& linked, Refusal* why) {
    const int cause = file.error();
    if (!file.isLink()) {
        if (cause == ENOENT || cause == ENOTDIR)
            return FileRead::Absent;
        return refuse(why, systemErrorText(cause),
                      QStringLiteral("Compruebe la carpeta y sus permisos."));
    }
    return refuse(
        why,
        linked + (cause == ENOENT
                      ? QStringLiteral("que no existe")
                      : QStringLiteral("que no se puede leer (%1)").arg(systemErrorText(cause))),
        QStringLiteral("Corrija el enlace o bórrelo."));
}

// A link is followed (a settings file kept elsewhere is common), but only to
// a regular file.
FileRead readGuarded(const QString& path, QByteArray* bytes, Refusal* why) {
    SmallFileReader file(AT_FDCWD, QFile::encodeName(path), SmallFileReader::Links::Followed);
    const bool seen = file.look();
    const QString linked =
        file.isLink() ? QStringLiteral("es un enlace a %1, ").arg(QFile::symLinkTarget(path))
                      : QString();
    if (!seen)
        return refuseLook(file, linked, why);
    if (file.kind() != FileKind::Regular)
        return refuseKind(file, linked, why);
    if (file.status().st_size > kSettingsFileLimit)
        return refuse(why, tooBigReason(), notTextAdvice());
    if (!file.open())
        return file.failed() == SmallFileReader::Step::Open
                   ? refuse(why, systemErrorText(file.error()),
                            QStringLiteral("Compruebe el archivo y sus permisos, o bórrelo."))
                   : refuseKind(file, linked, why);
    if (!file.read(kSettingsFileLimit, bytes))
        return refuse(why, systemErrorText(file.error()),
                      QStringLiteral("Compruebe el archivo y el disco, o bórrelo."));
    return FileRead::Read;
}
#else
FileRead readGuarded(const QString& path, QByteArray* bytes, Refusal* why) {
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
    return FileRead::Read;
}
#endif

// The file's bytes, no more than the limit.
FileRead readSmallFile(const QString& path, QByteArray* bytes, Refusal* why) {
    const FileRead read = readGuarded(path, bytes, why);
    if (read == FileRead::Read && bytes->size() > kSettingsFileLimit) {
        *why = Refusal{tooBigReason(), notTextAdvice()};
        return FileRead::Refused;
    }
    return read;
}

// The file's text; false, with *error, when it has none to give.
bool readText(const QString& path, QString* text, bool* absent, QString* error) {
    QByteArray bytes;
    Refusal why;
    const FileRead read = readSmallFile(path, &bytes, &why);
    *absent = read == FileRead::Absent;
    if (*absent)
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    if (read == FileRead::Read)
        *text = utf8(bytes);
    if (read == FileRead::Read && (utf8.hasError() || bytes.contains('\0')))
        why = Refusal{QStringLiteral("no es texto (tiene bytes que no son texto UTF-8)"),
                      notTextAdvice()};
    if (why.reason.isEmpty())
        return true;
    *error = QStringLiteral("No se puede leer el archivo de opciones %1: %2. %3")
                 .arg(path, why.reason, why.advice);
    return false;
}

}  // namespace

bool readSettingsFile(const QString& path, const QString& example, QList<FileArgument>* arguments,
                      ParseOutcome* out) {
    QString text;
    QString error;
    bool absent = false;
    if (!readText(path, &text, &absent, &error))
        return Parser::fail(out, error);
    if (absent)
        return true;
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

}  // namespace platform
