// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/catalogue/names.h"

#include "station/catalogue/sql.h"

#include <QByteArray>

#include <sqlite3.h>

namespace catalogue {

namespace {

// sarvelo_pliega(nombre).
void foldFunction(sqlite3_context* context, int, sqlite3_value** values) {
    // NULL stays NULL, so a row without a name does not get an empty folded name.
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is asked for before its length: this call may convert the value to UTF-8, and
    // sqlite3_value_bytes then counts the converted bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const QByteArray folded =
        foldName(QString::fromUtf8(text, sqlite3_value_bytes(values[0]))).toUtf8();
    // SQLite must copy the bytes, as folded is destroyed on return.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool isAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

QString foldName(const QString& name) {
    if (isAscii(name)) {  // already composed; folding is lower case there
        return name.toLower();
    }
    // N followed by U+0303 composes to Ñ and folds to ñ, the same as a typed ñ. Folding can leave
    // text uncomposed, hence the second pass.
    return name.normalized(QString::NormalizationForm_C)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

bool breaksFrames(const QString& name) {
    return name.contains(QLatin1Char('#')) || name.contains(QLatin1Char('@'));
}

bool registerFoldFunction(sqlite3* db) {
    // A null handle gives false. SQLITE_DETERMINISTIC holds because foldName depends on its
    // argument alone.
    return db &&
           sqlite3_create_function(db, sql::kFoldFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, &foldFunction, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace catalogue
