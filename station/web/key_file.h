// SPDX-License-Identifier: GPL-3.0-or-later
// The web console's key: 128 random bits kept in one file of the user's
// settings folder, readable by the user alone. It pairs a phone with the
// station, so it is never written anywhere else.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace web {

constexpr int kKeyBytes = 16;

// $XDG_CONFIG_HOME/sarvelo/clave-web (~/.config by default).
QString keyFilePath();

// The key of path, made on first use. renew replaces it with a new one. The
// file is made with mode 0600 from the start and written whole before it takes
// its name, so any number of stations at once each end with one whole key;
// one that is not a regular file, is not the user's own or may be read by
// others is refused, as is one that does not hold a key. Its folder is made
// 0700 when missing, and refused when it is a symbolic link, another
// account's, or others may write to it. On failure *error says, in Spanish,
// why and what to do.
std::optional<QByteArray> loadOrCreateKey(const QString& path, bool renew, QString* error);

// How a small private file of the settings folder was read, and what is
// wrong with it if it was refused. The key and the MQTT password are read so.
enum class PrivateFile {
    Read,
    Absent,
    Link,        // the file, or its folder, is a symbolic link: never followed
    CannotOpen,  // errnum says why
    CannotRead,  // errnum says why
    NotAFile,
    OtherAccount,  // owner is whose
    OthersMayRead,
    TooLong,
    FolderOtherAccount,  // owner is whose
    FolderOthersMayWrite,
};
struct PrivateFileRead {
    PrivateFile result = PrivateFile::Absent;
    QByteArray content;  // when Read
    int errnum = 0;
    unsigned owner = 0;
};
// name in the open folder, by the guarded small-file reader
// (platform/core/small_file_reader.h): never through a link, never waiting on
// a pipe, only a regular file of this account that others may not read, of
// at most limit bytes.
PrivateFileRead readPrivateFile(int folder, const QByteArray& name, qsizetype limit);
// The same for path, its folder this account's and not others' to write to;
// nothing is made where it is missing.
PrivateFileRead readPrivateFile(const QString& path, qsizetype limit);

// The key as it travels: 32 lower-case hex digits.
QByteArray keyText(const QByteArray& key);

// Whether presented (32 hex digits or 22 base64url characters) is key. The
// comparison takes the same time whichever bytes differ.
bool keyMatches(const QByteArray& key, const QByteArray& presented);

}  // namespace web
