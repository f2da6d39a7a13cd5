// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/catalogue/schema.h"

#include "station/catalogue/names.h"
#include "station/catalogue/sql.h"

#include <vector>

namespace catalogue {

namespace {

// What the file lacks of what every file keeps, made in one transaction.
void makeKept(Database& db, Form* form) {
    std::vector<const char*> missing;
    for (const sql::Kept& kept : sql::kKept) {
        if (!form->keeps(kept.name)) {
            missing.push_back(kept.create);
        }
    }
    // The transaction makes all the missing ones or none. On failure form->kept stays as it was
    // read, so it never names something the file lacks.
    if (missing.empty() || db.transaction(missing).any()) {
        return;
    }
    for (const sql::Kept& kept : sql::kKept) {
        if (!form->keeps(kept.name)) {
            form->kept << QString::fromUtf8(kept.name);
        }
    }
}

}  // namespace

Trouble readForm(Database& db, Form* form) {
    QStringList fields;
    const Trouble trouble = db.column(sql::kTableFields, &fields);
    if (trouble.any()) {
        return trouble;
    }
    if (fields.isEmpty()) {
        return Trouble{QStringLiteral("falta la tabla cultivo")};
    }
    // SQLite takes field names without regard to case, but contains() compares exactly: a field
    // made as "Nombre" must become "nombre" to be found below.
    for (QString& field : fields) {
        field = field.toLower();
    }
    for (const char* needed : {"nombre", "tiempo", "imagen"}) {
        if (!fields.contains(QLatin1String(needed))) {
            return Trouble{QStringLiteral("a la tabla cultivo le falta el campo %1")
                               .arg(QLatin1String(needed))};
        }
    }
    form->folded = fields.contains(QLatin1String("plegado"));
    // The names are appended, so the form should come in with an empty kept list.
    return db.column(sql::kTableKept, &form->kept);
}

void prepareFile(Connection& connection, bool rollbackOnly, Form* form) {
    if (connection.check(true).any()) {
        return;
    }
    Database& db = connection.database();
    // The journal mode cannot be switched to or from write-ahead inside a transaction, so this
    // comes before the ones below. If it fails, the later steps are left for another opening too.
    if (!rollbackOnly && db.exec(sql::kWriteAheadMode).any()) {
        return;
    }
    if (!form->folded) {
        if (db.transaction(sql::kUpgrade).any()) {
            return;
        }
        // Set only once the upgrade is committed, so a failed one leaves the form as it was read.
        form->folded = true;
    }
    makeKept(db, form);
    // The filling needs the fold function registered on this same connection. Its failure can be
    // passed over, because findFolded() also goes through the rows not folded yet.
    if (registerFoldFunction(db.handle())) {
        db.exec(sql::kFillFolded, Doing::Writing);
    }
}

Trouble readRefusedNames(Database& db, const Form& form, QStringList* names) {
    // With the index in place a first query settles the usual case: "0" means no such name, and
    // the list is left untouched. Any other answer, even no row at all, leads to the full read.
    if (form.keeps(sql::kMarkedNamesIndex)) {
        QStringList any;
        const Trouble trouble = db.column(sql::kAnyRefusedName, &any);
        if (trouble.any() || any.value(0) == QLatin1String("0")) {
            return trouble;
        }
    }
    return db.column(sql::kRefusedNames, names);
}

}  // namespace catalogue
