// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/key_file.h"

#include "platform/core/small_file_reader.h"
#include "platform/core/system_error_text.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace web {

namespace {

using platform::accountName;
using platform::FileKind;
using platform::SmallFileReader;
using platform::systemErrorText;

// A descriptor closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

QString me() {
    return accountName(::geteuid());
}

QString modeText(mode_t mode) {
    return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0'));
}

// What to do after a failed write, by its cause.
QString writeAdvice(int errnum, const QString& folder) {
    switch (errnum) {
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("Libere espacio en el disco y vuelva a intentarlo.");
        case EACCES:
        case EPERM:
        case EROFS:
            return QStringLiteral(
                       "Compruebe que esta cuenta (%1) puede escribir en %2, o indique otra "
                       "carpeta de ajustes con XDG_CONFIG_HOME.")
                .arg(me(), folder);
        default:
            return QStringLiteral("Vuelva a intentarlo; si falla otra vez, compruebe el disco.");
    }
}

// The key's folder, made with mode 0700 where it is missing (its parents
// too, as the XDG base directory rules ask). 0, or the errno of the mkdir
// that failed, with *failed its folder.
int makeFolder(const QString& folder, QString* failed) {
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST)
        return 0;
    if (errno != ENOENT) {
        *failed = folder;
        return errno;
    }
    const QString parent = QFileInfo(folder).path();
    if (parent == folder) {
        *failed = folder;
        return ENOENT;
    }
    if (const int cause = makeFolder(parent, failed))
        return cause;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST)
        return 0;
    *failed = folder;
    return errno;
}

// Whoever may write to a folder may put a file of their own in it, or take
// the name away; *st is the folder's.
PrivateFile folderFault(int fd, struct stat* st) {
    if (::fstat(fd, st) != 0)
        return PrivateFile::CannotRead;
    if (st->st_uid != ::geteuid())
        return PrivateFile::FolderOtherAccount;
    if ((st->st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return PrivateFile::FolderOthersMayWrite;
    return PrivateFile::Read;
}

// Why the key's folder could not be opened, by the open's errno cause.
QString folderOpenRefusal(const QString& folder, int cause) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const QString target = QFileInfo(folder).symLinkTarget();
        return QStringLiteral(
                   "La carpeta de la clave de la consola web, %1, es un enlace simbólico "
                   "(a %2), y la clave no se guarda a través de un enlace: puede llevar a "
                   "una carpeta que otros pueden cambiar. Borre el enlace con «rm %1» (no "
                   "borra %2) y vuelva a intentarlo: Tormelo creará la carpeta, solo para "
                   "esta cuenta. Copie luego a ella los ajustes de %2 que quiera "
                   "conservar.")
            .arg(folder, target.isEmpty() ? QStringLiteral("?") : target);
    }
    if (cause == ENOTDIR)
        return QStringLiteral(
                   "%1 no es una carpeta, y allí va la clave de la consola web. Cámbiele "
                   "el nombre o bórrelo y vuelva a intentarlo: Tormelo creará la carpeta.")
            .arg(folder);
    return QStringLiteral("No se puede abrir la carpeta %1 de la clave de la consola web: %2. %3")
        .arg(folder, systemErrorText(cause),
             cause == EACCES || cause == EPERM
                 ? QStringLiteral("Compruebe que esta cuenta (%1) puede entrar en ella.").arg(me())
                 : writeAdvice(cause, folder));
}

// Why the opened folder fd is refused: another account's, or others may
// write to it. Empty when it is not.
QString folderRefusal(int fd, const QString& folder) {
    struct stat st {};
    switch (folderFault(fd, &st)) {
        case PrivateFile::CannotRead:
            return QStringLiteral(
                       "No se puede leer la carpeta %1 de la clave de la consola web: %2. "
                       "Vuelva a intentarlo.")
                .arg(folder, systemErrorText(errno));
        case PrivateFile::FolderOtherAccount:
            return QStringLiteral(
                       "La carpeta de la clave de la consola web, %1, es de la cuenta %2, no de "
                       "esta (%3), y la clave no se guarda en una carpeta que otra cuenta "
                       "controla. Pida que se la den a esta cuenta («chown %3 %1») o indique "
                       "otra carpeta de ajustes con XDG_CONFIG_HOME.")
                .arg(folder, accountName(st.st_uid), me());
        case PrivateFile::FolderOthersMayWrite:
            return QStringLiteral(
                       "La carpeta de la clave de la consola web, %1, pueden modificarla otros "
                       "usuarios (permisos %2), que podrían cambiar la clave. Quíteles ese "
                       "permiso con «chmod go-w %1» y, por si alguien la cambió, cree una clave "
                       "nueva con «Tormelo --web-new-key».")
                .arg(folder, modeText(st.st_mode));
        default:
            return QString();
    }
}

// The folder, opened without following a link and refused unless it is a
// folder of this account that nobody else may write to: whoever may write to
// it may put a key of their own in it, or take the name away. The key is
// then read and written through this descriptor alone, so a folder moved or
// swapped afterwards changes nothing.
int openFolder(const QString& folder, QString* error) {
    QString failed;
    if (const int cause = makeFolder(folder, &failed)) {
        *error = QStringLiteral(
                     "No se puede crear la carpeta %1 para la clave de la consola web: %2. %3")
                     .arg(failed, systemErrorText(cause), writeAdvice(cause, failed));
        return -1;
    }
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = folderOpenRefusal(folder, errno);
        return -1;
    }
    const QString refusal = folderRefusal(fd, folder);
    if (!refusal.isEmpty()) {
        *error = refusal;
        ::close(fd);
        return -1;
    }
    return fd;
}

QString isALink(const QString& path) {
    return QStringLiteral(
               "La clave de la consola web %1 es un enlace, no un archivo. "
               "Bórrela y se creará otra.")
        .arg(path);
}

QString notAFile(const QString& path) {
    return QStringLiteral(
               "La clave de la consola web %1 no es un archivo normal. "
               "Bórrela y se creará otra.")
        .arg(path);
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

enum class Read { Key, Absent, Refused };

// A key file is 33 bytes; more than this is not one.
constexpr qsizetype kKeyFileLimit = 127;

// Why a key file that was not read is refused; empty when it was read (or is
// too long, which the decoding below tells as no key).
QString keyRefusal(const PrivateFileRead& got, const QString& path) {
    switch (got.result) {
        case PrivateFile::Link:
            return isALink(path);
        case PrivateFile::CannotOpen:
            return QStringLiteral(
                       "No se puede leer la clave de la consola web %1: %2. Compruebe que "
                       "esta cuenta (%3) puede leerla, o cree una nueva con «Tormelo "
                       "--web-new-key».")
                .arg(path, systemErrorText(got.errnum), me());
        case PrivateFile::CannotRead:
            return QStringLiteral(
                       "No se puede leer la clave de la consola web %1: %2. "
                       "Vuelva a intentarlo.")
                .arg(path, systemErrorText(got.errnum));
        case PrivateFile::NotAFile:
            return notAFile(path);
        case PrivateFile::OtherAccount:
            return QStringLiteral(
                       "La clave de la consola web %1 es de la cuenta %2, no de esta (%3), y no "
                       "se usa la clave de otra cuenta: esa cuenta puede conocerla o cambiarla. "
                       "Cree una nueva con «Tormelo --web-new-key», o bórrela («rm %1») y se "
                       "creará otra.")
                .arg(path, accountName(got.owner), me());
        case PrivateFile::OthersMayRead:
            return QStringLiteral(
                       "La clave de la consola web %1 pueden leerla otros usuarios. "
                       "Cree una nueva con «Tormelo --web-new-key» (la anterior puede "
                       "haberse visto).")
                .arg(path);
        case PrivateFile::Absent:
        case PrivateFile::Read:
        case PrivateFile::TooLong:
        case PrivateFile::FolderOtherAccount:
        case PrivateFile::FolderOthersMayWrite:
            break;
    }
    return QString();
}

// The key of name in folder; Absent when there is no file of that name.
Read readKey(int folder, const QByteArray& name, const QString& path, QByteArray* key,
             QString* error) {
    const PrivateFileRead got = readPrivateFile(folder, name, kKeyFileLimit);
    if (got.result == PrivateFile::Absent)
        return Read::Absent;
    if (const QString refusal = keyRefusal(got, path); !refusal.isEmpty()) {
        *error = refusal;
        return Read::Refused;
    }
    const auto decoded =
        got.result == PrivateFile::Read ? decodeKey(got.content.trimmed()) : std::nullopt;
    if (!decoded) {
        *error = QStringLiteral(
                     "El archivo %1 no contiene una clave de la consola web. "
                     "Cree una nueva con «Tormelo --web-new-key».")
                     .arg(path);
        return Read::Refused;
    }
    *key = *decoded;
    return Read::Key;
}

QByteArray newKey() {
    QByteArray key(kKeyBytes, '\0');
    auto* words = reinterpret_cast<quint32*>(key.data());
    QRandomGenerator::system()->fillRange(words, kKeyBytes / 4);
    return key;
}

bool writeAll(int fd, const QByteArray& text) {
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// A file of this run's own beside the key, made 0600 by O_EXCL, named in
// *temporary; -1 with *cause when none could be made.
int makeTemporary(int folder, const QByteArray& name, QByteArray* temporary, int* cause) {
    for (int attempt = 0; attempt < 32; ++attempt) {
        quint32 tag[2];
        QRandomGenerator::system()->fillRange(tag);
        *temporary = '.' + name + '.' +
                     QByteArray(reinterpret_cast<const char*>(tag), sizeof tag).toHex() + ".nueva";
        const int fd = ::openat(folder, temporary->constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            *cause = errno;
            return -1;
        }
    }
    *cause = EEXIST;
    return -1;
}

// A new key written whole to fd and synced, and fd closed; false with *cause.
bool writeNewKey(int fd, int* cause) {
    // 0600 whatever the umask took away.
    bool written =
        ::fchmod(fd, 0600) == 0 && writeAll(fd, keyText(newKey()) + '\n') && ::fsync(fd) == 0;
    *cause = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        *cause = errno;
    }
    return written;
}

enum class Put { Replacing, IfAbsent };

// The written temporary takes the key's name in one step, and is gone
// either way; false with *cause.
bool giveKeyName(int folder, const QByteArray& temporary, const QByteArray& name, Put how,
                 int* cause) {
    if (how == Put::Replacing) {
        if (::renameat(folder, temporary.constData(), folder, name.constData()) == 0)
            return true;
        *cause = errno;
        ::unlinkat(folder, temporary.constData(), 0);
        return false;
    }
    bool put = ::linkat(folder, temporary.constData(), folder, name.constData(), 0) == 0;
    *cause = errno;
    if (!put && (*cause == EPERM || *cause == EOPNOTSUPP)) {
        // A file system without hard links: a rename that never replaces.
        put = ::renameat2(folder, temporary.constData(), folder, name.constData(),
                          RENAME_NOREPLACE) == 0;
        *cause = errno;
    }
    ::unlinkat(folder, temporary.constData(), 0);
    return put || *cause == EEXIST;  // EEXIST: another run made it first
}

// The key is written whole, under a name of this run's own in the same
// folder, made 0600 by O_EXCL and synced; only then does it take the key's
// name, in one step: a rename when replacing, a hard link when there was no
// key (which fails if another run put one there first: that one is kept).
// Whoever opens the key's name finds a whole key, never a part, and the key
// is never readable by others, not even for a moment. The folder is synced
// last, so the new name survives a power cut.
bool putKey(int folder, const QByteArray& name, const QString& path, Put how, QString* error) {
    const QString folderPath = QFileInfo(path).absolutePath();
    auto fail = [&](int cause) {
        *error = QStringLiteral("No se puede guardar la clave de la consola web %1: %2. %3")
                     .arg(path, systemErrorText(cause), writeAdvice(cause, folderPath));
        return false;
    };
    QByteArray temporary;
    int cause = 0;
    const int fd = makeTemporary(folder, name, &temporary, &cause);
    if (fd < 0)
        return fail(cause);
    if (!writeNewKey(fd, &cause)) {
        ::unlinkat(folder, temporary.constData(), 0);
        return fail(cause);
    }
    if (!giveKeyName(folder, temporary, name, how, &cause))
        return fail(cause);
    // Some file systems cannot sync a folder (EINVAL): the key is whole anyway.
    if (::fsync(folder) != 0 && errno != EINVAL)
        return fail(errno);
    return true;
}

}  // namespace

PrivateFileRead readPrivateFile(int folder, const QByteArray& name, qsizetype limit) {
    PrivateFileRead got;
    SmallFileReader file(folder, name, SmallFileReader::Links::NotFollowed);
    if (!file.look() && file.error() == ENOENT)
        return got;
    if (file.failed() != SmallFileReader::Step::None || !file.open()) {
        // A socket is told as opening one fails (ENXIO), though the reader
        // never tries.
        got.errnum = file.kind() == FileKind::Socket ? ENXIO : file.error();
        got.result = file.failed() == SmallFileReader::Step::Check && got.errnum != 0
                         ? PrivateFile::CannotRead
                     : got.errnum == ELOOP || file.kind() == FileKind::Link ? PrivateFile::Link
                     : got.errnum == 0                                      ? PrivateFile::NotAFile
                                       : PrivateFile::CannotOpen;
        return got;
    }
    const struct stat& st = file.status();
    got.owner = st.st_uid;
    got.result = st.st_uid != ::geteuid()  ? PrivateFile::OtherAccount
                 : (st.st_mode & 077) != 0 ? PrivateFile::OthersMayRead
                                           : PrivateFile::Read;
    if (got.result != PrivateFile::Read)
        return got;
    QByteArray bytes;
    if (!file.read(limit, &bytes)) {
        got.errnum = file.error();
        got.result = PrivateFile::CannotRead;
        return got;
    }
    // The reader gives one byte past the limit of a file that is too long.
    if (bytes.size() > limit) {
        got.result = PrivateFile::TooLong;
        return got;
    }
    got.content = bytes;
    return got;
}

PrivateFileRead readPrivateFile(const QString& path, qsizetype limit) {
    const QFileInfo info(path);
    const int fd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    PrivateFileRead got;
    if (fd < 0) {
        got.errnum = errno;
        got.result = errno == ENOENT  ? PrivateFile::Absent
                     : errno == ELOOP ? PrivateFile::Link
                                      : PrivateFile::CannotOpen;
        return got;
    }
    const Descriptor folder(fd);
    struct stat st {};
    got.result = folderFault(fd, &st);
    got.owner = st.st_uid;
    got.errnum = errno;
    if (got.result != PrivateFile::Read)
        return got;
    return readPrivateFile(fd, QFile::encodeName(info.fileName()), limit);
}

QString keyFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sarvelo/clave-web");
}

std::optional<QByteArray> loadOrCreateKey(const QString& path, bool renew, QString* error) {
    QString ignored;
    if (!error)
        error = &ignored;
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const Descriptor folder(openFolder(info.absolutePath(), error));
    if (!folder)
        return std::nullopt;
    QByteArray key;
    if (renew) {
        SmallFileReader existing(folder.get(), name, SmallFileReader::Links::NotFollowed);
        if (existing.look() && existing.kind() != FileKind::Regular) {
            *error = existing.kind() == FileKind::Link ? isALink(path) : notAFile(path);
            return std::nullopt;
        }
        if (!putKey(folder.get(), name, path, Put::Replacing, error))
            return std::nullopt;
    } else {
        switch (readKey(folder.get(), name, path, &key, error)) {
            case Read::Key:
                return key;
            case Read::Refused:
                return std::nullopt;
            case Read::Absent:
                if (!putKey(folder.get(), name, path, Put::IfAbsent, error))
                    return std::nullopt;
                break;
        }
    }
    // What is there now: this run's key, or the one another run put there
    // since, whole either way.
    switch (readKey(folder.get(), name, path, &key, error)) {
        case Read::Key:
            return key;
        case Read::Absent:
            *error = QStringLiteral(
                         "La clave de la consola web %1 desapareció justo después de guardarse "
                         "(otro programa la borró). Vuelva a intentarlo.")
                         .arg(path);
            return std::nullopt;
        case Read::Refused:
            break;
    }
    return std::nullopt;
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
