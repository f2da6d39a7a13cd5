// SPDX-License-Identifier: GPL-3.0-or-later
// An SQLite statement prepared on first use and kept for the connection's
// life, in SQLite's own form: a lookup then only binds, steps and reads,
// without the result's columns described again at every run. Each use
// ends with done(), so that no read stays open between the station's handlers.
#pragma once

#include "station/catalogue/failures.h"

#include <QString>
#include <QVariant>

#include <initializer_list>

#include <sqlite3.h>

namespace catalogue {

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db), sql_(sql) {}
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the values in order (whole numbers as such, anything else as
    // text) and takes the first step: true on a row or the end, false with
    // failure() set.
    bool run(std::initializer_list<QVariant> values);
    // Whether it stands on a row; next() moves to the following one.
    bool onRow() const { return step_ == SQLITE_ROW; }
    bool next();
    // Whether the last step failed (rather than ending or giving a row).
    bool failed() const { return step_ != SQLITE_ROW && step_ != SQLITE_DONE; }
    // A column of the row as text (whole numbers and fractions as written).
    QString text(int column) const;
    qint64 integer(int column) const { return sqlite3_column_int64(statement_, column); }
    // Why the last step failed.
    Trouble trouble(Doing doing) const;
    // The rows the last change changed.
    int changes() const { return sqlite3_changes(db_); }
    void done();

  private:
    bool prepared();
    void bind(int index, const QVariant& value);

    sqlite3* db_;
    const char* sql_;
    sqlite3_stmt* statement_ = nullptr;
    int step_ = SQLITE_DONE;
};

// The statements of one opening.
struct Statements {
    explicit Statements(sqlite3* db);
    Statement seek, notFolded, byName, all, beyondAscii;
    Statement begin, beginRead, dataVersion, commit, rollback;
    Statement updateFolded, updateNotFolded, updateByName;

    // Each use of a group ends with its done().
    void lookupsDone();
    void transactionDone();
};

}  // namespace catalogue
