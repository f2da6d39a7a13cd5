// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/catalogue/statement.h"

#include "station/catalogue/sql.h"

#include <QLocale>

namespace catalogue {

// Compiles on the first run() and keeps the result; after a failure statement_ stays null, so the
// next run() tries again.
bool Statement::prepared() {
    if (!statement_ && sqlite3_prepare_v3(db_, sql_, -1, SQLITE_PREPARE_PERSISTENT, &statement_,
                                          nullptr) != SQLITE_OK) {
        statement_ = nullptr;
    }
    return statement_ != nullptr;
}

void Statement::bind(int index, const QVariant& value) {
    if (value.typeId() == QMetaType::Int) {
        sqlite3_bind_int(statement_, index, value.toInt());
        return;
    }
    const QString text = value.toString();
    // The length is in bytes, two for each UTF-16 unit: "maíz" has 4 units and gives 8.
    // SQLITE_TRANSIENT makes SQLite copy the text, which is gone when this method returns.
    sqlite3_bind_text16(statement_, index, text.utf16(), int(text.size()) * 2, SQLITE_TRANSIENT);
}

bool Statement::run(std::initializer_list<QVariant> values) {
    if (!prepared()) {
        return false;
    }
    // SQLite numbers parameters from 1: store()'s {hours, folded, storedName} fill the three ? of
    // updateFolded as 1, 2 and 3. Binding needs a statement that done() has reset since its last
    // step.
    int index = 1;
    for (const QVariant& value : values) {
        bind(index++, value);
    }
    step_ = sqlite3_step(statement_);
    return step_ == SQLITE_ROW || step_ == SQLITE_DONE;
}

bool Statement::next() {
    step_ = sqlite3_step(statement_);
    return step_ == SQLITE_ROW;
}

QString Statement::text(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER:
            return QString::number(sqlite3_column_int64(statement_, column));
        case SQLITE_FLOAT:
            // The fewest digits that read back as the same double: 0.1 gives "0.1".
            return QString::number(sqlite3_column_double(statement_, column), 'g',
                                   QLocale::FloatingPointShortest);
        case SQLITE_NULL:
            return QString();
        default:
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
                sqlite3_column_bytes(statement_, column));
    }
}

Trouble Statement::trouble(Doing doing) const {
    // SQLite keeps the error per connection, so ask before another call on db_ replaces it;
    // updateChecked() does so before done().
    return troubleOf(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)), doing);
}

void Statement::done() {
    if (statement_) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    step_ = SQLITE_DONE;
}

// Only pointers are stored here, so this works on a table without plegado too; a statement naming
// that column fails at its own run().
Statements::Statements(sqlite3* db)
    : seek(db, sql::kStatements.seek),
      notFolded(db, sql::kStatements.notFolded),
      byName(db, sql::kStatements.byName),
      all(db, sql::kStatements.all),
      beyondAscii(db, sql::kStatements.beyondAscii),
      begin(db, sql::kStatements.begin),
      beginRead(db, sql::kStatements.beginRead),
      dataVersion(db, sql::kStatements.dataVersion),
      commit(db, sql::kStatements.commit),
      rollback(db, sql::kStatements.rollback),
      updateFolded(db, sql::kStatements.updateFolded),
      updateNotFolded(db, sql::kStatements.updateNotFolded),
      updateByName(db, sql::kStatements.updateByName) {}

void Statements::lookupsDone() {
    // done() does no harm to a statement that never ran, so callers need not track which were
    // used. The updates are in neither group: store() ends its own.
    for (Statement* used : {&seek, &notFolded, &byName, &all, &beyondAscii}) {
        used->done();
    }
}

void Statements::transactionDone() {
    for (Statement* used : {&begin, &beginRead, &dataVersion, &commit, &rollback}) {
        used->done();
    }
}

}  // namespace catalogue
