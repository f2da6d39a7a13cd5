// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/catalogue/database.h"

#include "station/catalogue/statement.h"

#include <QFile>

#include <sqlite3.h>

namespace catalogue {

namespace {

// SQLite's machine steps between two calls of the progress function: a few
// tenths of a millisecond.
constexpr int kProgressSteps = 10000;

}  // namespace

Database::Database() = default;

Database::~Database() {
    close();
}

Trouble Database::open(const QString& path, int busyWaitMs) {
    // Opening again lets go of the earlier connection first. This also clears the progress
    // callback, so setProgress() has to come after open() to have any effect.
    close();
    // The path's bytes as the system names the file; without
    // SQLITE_OPEN_CREATE a file that vanished meanwhile is not made again.
    const int opened =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and its message is read
        // before the connection is closed. Only without a connection (no memory for one) does the
        // bare result code have to explain itself.
        const Trouble trouble =
            db_ ? troubleOf(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)),
                            Doing::Reading)
                : troubleOf(opened, QString::fromUtf8(sqlite3_errstr(opened)), Doing::Reading);
        sqlite3_close(db_);
        db_ = nullptr;
        return trouble;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyWaitMs);
    statements_ = std::make_unique<Statements>(db_);
    return Trouble{};
}

void Database::close() {
    // Done while db_ is still set, so that the handler is taken off the connection as well as the
    // callback forgotten.
    setProgress({});
    // sqlite3_close refuses with SQLITE_BUSY while a prepared statement is left, and the
    // connection would then stay open with db_ already forgotten.
    statements_.reset();
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

void Database::closeWithoutCheckpoint() {
    if (db_) {
        // Closing the last connection to a write-ahead file normally copies the log into it and
        // deletes the log. The setting belongs to this connection, so it must be made before
        // close().
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    close();
}

Trouble Database::exec(const char* sql, Doing doing) {
    if (!db_) {
        return Trouble{QStringLiteral("el archivo ya no está abierto")};
    }
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return troubleOf(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)),
                         doing);
    }
    return Trouble{};
}

Trouble Database::endTransaction(const Trouble& trouble) {
    // A COMMIT that fails, for instance because the file is busy, can leave the transaction open,
    // hence the ROLLBACK. The rollback's own result is dropped, so that the caller gets the reason
    // the commit failed.
    if (!trouble.any()) {
        const Trouble committed = exec("COMMIT", Doing::Writing);
        if (!committed.any()) {
            return committed;
        }
        exec("ROLLBACK");
        return committed;
    }
    // Autocommit is off only inside a transaction. There is none to roll back when BEGIN itself
    // failed, or when SQLite already rolled back by itself, as it may on a full disk.
    if (db_ && !sqlite3_get_autocommit(db_)) {
        exec("ROLLBACK");
    }
    return trouble;
}

Trouble Database::column(const char* sql, QStringList* values) {
    if (!db_) {
        return Trouble{QStringLiteral("el archivo ya no está abierto")};
    }
    Statement query(db_, sql);
    if (!query.run({})) {
        const Trouble trouble = query.trouble(Doing::Reading);
        query.done();
        return trouble;
    }
    // Rows are appended to what values already holds. The loop ends alike after the last row and
    // on a failure, so failed() has to tell them apart; after a failure the rows read so far stay
    // in values.
    for (bool row = query.onRow(); row; row = query.next()) {
        *values << query.text(0);
    }
    const Trouble trouble = query.failed() ? query.trouble(Doing::Reading) : Trouble{};
    query.done();
    return trouble;
}

void Database::setBusyWait(int ms) {
    if (db_) {
        sqlite3_busy_timeout(db_, ms);
    }
}

void Database::releaseMemory() {
    if (db_) {
        sqlite3_db_release_memory(db_);
    }
}

void Database::setProgress(std::function<void()> progress) {
    progress_ = std::move(progress);
    if (db_) {
        // Zero steps and a null function remove the handler. SQLite keeps the bare this pointer,
        // which holds because a Database can be neither copied nor moved.
        sqlite3_progress_handler(db_, progress_ ? kProgressSteps : 0,
                                 progress_ ? &Database::onProgress : nullptr, this);
    }
}

int Database::onProgress(void* database) {
    static_cast<Database*>(database)->progress_();
    return 0;  // never interrupts
}

}  // namespace catalogue
