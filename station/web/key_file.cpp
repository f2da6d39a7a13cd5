// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/key_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace web {

namespace {

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

std::optional<QByteArray> decodeKey(const QByteArray& text) {
    static constexpr char kHex[] = "0123456789abcdefABCDEF";
    if (text.size() == 2 * kKeyBytes) {
        for (const char c : text)
            if (!std::strchr(kHex, c) || c == '\0')
                return std::nullopt;
        return QByteArray::fromHex(text);
    }
    if (text.size() == 22) {
        const auto decoded = QByteArray::fromBase64Encoding(
            text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                      QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.size() == kKeyBytes)
            return decoded.decoded;
    }
    return std::nullopt;
}

// Refused unless a regular file of this user that nobody else may read.
bool checkKeyFile(int fd, const QString& path, QString* error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *error = QStringLiteral("No se puede leer la clave de la consola web %1: %2.")
                     .arg(path, systemError());
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral(
                     "La clave de la consola web %1 no es un archivo normal. "
                     "Bórrela y se creará otra.")
                     .arg(path);
        return false;
    }
    if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        *error = QStringLiteral(
                     "La clave de la consola web %1 pueden leerla otros usuarios. "
                     "Cree una nueva con «Tormelo --web-new-key» (la anterior puede "
                     "haberse visto).")
                     .arg(path);
        return false;
    }
    return true;
}

std::optional<QByteArray> readKey(const QString& path, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno == ELOOP
                     ? QStringLiteral(
                           "La clave de la consola web %1 es un enlace, no un archivo. "
                           "Bórrela y se creará otra.")
                           .arg(path)
                     : QStringLiteral("No se puede leer la clave de la consola web %1: %2.")
                           .arg(path, systemError());
        return std::nullopt;
    }
    if (!checkKeyFile(fd, path, error)) {
        ::close(fd);
        return std::nullopt;
    }
    char buffer[128];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    const auto key = n > 0 ? decodeKey(QByteArray(buffer, int(n)).trimmed()) : std::nullopt;
    if (!key)
        *error = QStringLiteral(
                     "El archivo %1 no contiene una clave de la consola web. "
                     "Cree una nueva con «Tormelo --web-new-key».")
                     .arg(path);
    return key;
}

QByteArray newKey() {
    QByteArray key(kKeyBytes, '\0');
    auto* words = reinterpret_cast<quint32*>(key.data());
    QRandomGenerator::system()->fillRange(words, kKeyBytes / 4);
    return key;
}

// Written under a name of its own, made 0600 by O_EXCL, then put in place in
// one step: the key is never readable by others, not even for a moment.
bool writeKey(const QString& path, const QByteArray& key, bool replace, QString* error) {
    const QString temporary = replace ? path + QStringLiteral(".nueva") : path;
    const QByteArray name = QFile::encodeName(temporary);
    if (replace)
        ::unlink(name.constData());
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST && !replace)
            return true;  // another start made it first: read that one
        *error = QStringLiteral("No se puede crear la clave de la consola web %1: %2.")
                     .arg(path, systemError());
        return false;
    }
    const QByteArray text = keyText(key) + '\n';
    const bool written =
        ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || (replace && ::rename(name.constData(), QFile::encodeName(path)) != 0)) {
        *error = QStringLiteral("No se puede guardar la clave de la consola web %1: %2.")
                     .arg(path, systemError());
        ::unlink(name.constData());
        return false;
    }
    return true;
}

}  // namespace

QString keyFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sarvelo/clave-web");
}

std::optional<QByteArray> loadOrCreateKey(const QString& path, bool renew, QString* error) {
    QString ignored;
    if (!error)
        error = &ignored;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("No se puede crear la carpeta %1 para la clave de la consola web.")
                     .arg(folder);
        return std::nullopt;
    }
    struct stat st {};
    const bool exists = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    if (exists && renew && !S_ISREG(st.st_mode)) {
        *error = QStringLiteral(
                     "La clave de la consola web %1 no es un archivo normal. "
                     "Bórrela y se creará otra.")
                     .arg(path);
        return std::nullopt;
    }
    if (!exists || renew) {
        if (!writeKey(path, newKey(), exists, error))
            return std::nullopt;
    }
    return readKey(path, error);
}

QByteArray keyText(const QByteArray& key) {
    return key.toHex();
}

bool keyMatches(const QByteArray& key, const QByteArray& presented) {
    const auto given = decodeKey(presented);
    if (!given || given->size() != key.size() || key.size() != kKeyBytes)
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < kKeyBytes; ++i)
        difference |= static_cast<unsigned char>(key[i] ^ (*given)[i]);
    return difference == 0;
}

}  // namespace web
