// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/catalogue/schema.h"

#include "station/catalogue/names.h"
#include "station/catalogue/sql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace catalogue {

namespace {

// The table's columns, lower-cased.
Trouble readFields(const QSqlDatabase& db, QStringList* fields) {
    QSqlQuery query(db);
    if (!query.exec(QString::fromUtf8(sql::kTableFields))) {
        return troubleOf(query.lastError(), Doing::Reading);
    }
    while (query.next()) {
        *fields << query.value(0).toString().toLower();
    }
    return Trouble{};
}

// The older form's upgrade, in one transaction.
bool upgrade(QSqlDatabase& db) {
    QSqlQuery query(db);
    bool ok = db.transaction();
    for (const char* statement : sql::kUpgrade) {
        // After the first failure the && skips the rest. ALTER TABLE fails if plegado is already
        // there, so prepareFile() calls this only when folded is false.
        ok = ok && query.exec(QString::fromUtf8(statement));
    }
    if (ok && db.commit()) {
        return true;
    }
    db.rollback();
    return false;
}

}  // namespace

// *folded is written only once the table and its three needed fields are found; on a trouble it
// keeps the caller's value.
Trouble readForm(const QSqlDatabase& db, bool* folded) {
    QStringList fields;
    const Trouble trouble = readFields(db, &fields);
    if (trouble.any()) {
        return trouble;
    }
    if (fields.isEmpty()) {
        return Trouble{QStringLiteral("falta la tabla cultivo")};
    }
    for (const char* needed : {"nombre", "tiempo", "imagen"}) {
        if (!fields.contains(QLatin1String(needed))) {
            return Trouble{QStringLiteral("a la tabla cultivo le falta el campo %1")
                               .arg(QLatin1String(needed))};
        }
    }
    *folded = fields.contains(QLatin1String("plegado"));
    return Trouble{};
}

bool prepareFile(Connection& connection, bool rollbackOnly, bool folded) {
    if (connection.check(true).any()) {
        return folded;
    }
    QSqlDatabase db = connection.database();
    QSqlQuery query(db);
    if (!rollbackOnly && !query.exec(QString::fromUtf8(sql::kWriteAheadMode))) {
        return folded;
    }
    query.finish();
    if (!folded && !upgrade(db)) {
        return false;
    }
    // The fill calls the folding function, so this connection must have it first. A failed fill
    // still returns true: the column exists, and the notFolded lookup reads the rows left NULL.
    if (registerFoldFunction(connection.handle())) {
        query.exec(QString::fromUtf8(sql::kFillFolded));
    }
    return true;
}

Trouble readRefusedNames(const QSqlDatabase& db, QStringList* names) {
    QSqlQuery refused(db);
    if (!refused.exec(QString::fromUtf8(sql::kRefusedNames))) {
        return troubleOf(refused.lastError(), Doing::Reading);
    }
    while (refused.next()) {
        *names << refused.value(0).toString();
    }
    return Trouble{};
}

}  // namespace catalogue
