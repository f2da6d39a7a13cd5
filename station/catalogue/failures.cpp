// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/catalogue/failures.h"

#include <QDir>

#include <sqlite3.h>

namespace catalogue {

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// An update writes a journal beside the file first.
QString folderNotWritable() {
    return QStringLiteral(
        "no se puede escribir junto al archivo (falta permiso de escritura en su carpeta)");
}

QString causeOf(int code, const QString& text, Doing doing) {
    // Compared before the code is cut to its low byte: SQLITE_READONLY_DIRECTORY is 1544, and 1544
    // & 0xff is 8, plain SQLITE_READONLY, which would blame the file instead of its folder.
    if (code == SQLITE_READONLY_DIRECTORY) {
        return folderNotWritable();
    }
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 5,
    // SQLITE_BUSY. An unknown code (-1) goes to the default and keeps the text it came with.
    switch (code >= 0 ? code & 0xff : -1) {
        case SQLITE_READONLY:
            return readOnlyCause();
        case SQLITE_CANTOPEN:  // when writing: its journal, beside it
            return doing == Doing::Writing ? folderNotWritable()
                                           : QStringLiteral("no hay permiso para leer el archivo");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("otro programa está usando el catálogo en este momento");
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return QStringLiteral("el archivo está dañado o no es un catálogo de cultivos");
        case SQLITE_FULL:
            return QStringLiteral("el disco está lleno");
        case SQLITE_CONSTRAINT:
            return QStringLiteral("el catálogo no admite ese valor");
        default:
            // The text should not be empty, since Trouble::any() tells a failure by its cause
            // alone.
            return text;
    }
}

}  // namespace

Trouble troubleOf(int code, const QString& text, Doing doing) {
    const int primary = code & 0xff;
    // Lookups report a trouble that is not busy as lasting, and stepFailure() adds its reassurance
    // only to a busy one, so just the two lock codes may set this.
    const bool busy = code >= 0 && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
    return Trouble{causeOf(code, text, doing), busy};
}

QString readOnlyCause() {
    return QStringLiteral("el archivo es de solo lectura o no hay permiso para escribir en él");
}

QString openFailure(const QString& path, const QString& cause) {
    // Both values go into one arg() call, which fills the places in a single pass: a path that
    // itself contains "%2" is shown as it is and does not swallow the cause.
    return QStringLiteral("No se puede abrir el catálogo de cultivos \"%1\": %2")
        .arg(shown(path), cause);
}

QString stepFailure(Doing doing, const QString& path, const Trouble& trouble) {
    const bool reading = doing == Doing::Reading;
    const QString what =
        reading ? QStringLiteral("No se puede leer el catálogo de cultivos \"%1\": ")
                : QStringLiteral("No se puede guardar el tiempo de riego en el catálogo \"%1\": ");
    const char* const goesOn = reading ? "Inténtelo de nuevo en un momento; el programa "
                                         "sigue funcionando"
                                       : "El nuevo tiempo queda en pantalla, pero no se "
                                         "guardó; el riego sigue";
    // The cause is appended after arg() has run, so a percent sign in SQLite's text is left alone.
    // A busy trouble gives path, cause, a full stop and then the advice; any other ends with the
    // cause.
    return what.arg(shown(path)) + trouble.cause +
           (trouble.busy ? QStringLiteral(". ") + QString::fromUtf8(goesOn) : QString());
}

QString nameRefused() {
    return QStringLiteral(
        "El nombre de un cultivo no puede llevar \"#\" ni \"@\": la línea de estado "
        "los usa para separar los cultivos");
}

}  // namespace catalogue
