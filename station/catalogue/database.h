// SPDX-License-Identifier: GPL-3.0-or-later
// The one owner of the catalogue's SQLite connection and of the statements
// prepared on it: opened on an existing file (never creating one), closed
// statements first, and every failure read as one Trouble.
#pragma once

#include "station/catalogue/failures.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct sqlite3;

namespace catalogue {

struct Statements;

class Database {
  public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // For reading and writing, or for reading where the file is write
    // protected; a file that is gone is not made again. Lazy: the first read
    // tells whether this is an SQLite file at all.
    Trouble open(const QString& path, int busyWaitMs);
    bool isOpen() const { return db_ != nullptr; }
    // The statements first, then the connection. Without checkpoint: nothing
    // at the path is written or removed at closing (see Connection).
    void close();
    void closeWithoutCheckpoint();

    // Runs sql (one statement or more) to its end.
    Trouble exec(const char* sql, Doing doing = Doing::Reading);
    // The statements in one transaction: all of them or none.
    template <typename Range>
    Trouble transaction(const Range& statements) {
        Trouble trouble = exec("BEGIN IMMEDIATE", Doing::Writing);
        for (const char* statement : statements) {
            if (!trouble.any()) {
                trouble = exec(statement, Doing::Writing);
            }
        }
        return endTransaction(trouble);
    }
    // The first column of every row sql gives, as text.
    Trouble column(const char* sql, QStringList* values);

    // The statements of this opening; open only.
    Statements& statements() { return *statements_; }
    void setBusyWait(int ms);
    // Lets go of the pages it holds, so that the next statement reads the file.
    void releaseMemory();
    // Called every few thousand steps of SQLite's machine while set; empty
    // stops it. It must not use this connection.
    void setProgress(std::function<void()> progress);
    // The connection itself, for what only SQLite's interface offers.
    sqlite3* handle() const { return db_; }

  private:
    static int onProgress(void* database);
    Trouble endTransaction(const Trouble& trouble);

    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> statements_;
    std::function<void()> progress_;
};

}  // namespace catalogue
