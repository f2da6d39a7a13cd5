// SPDX-License-Identifier: GPL-3.0-or-later
// Another connection to an SQLite file, through SQLite's own interface, as
// another program (the sqlite3 tool) would have one: it makes the file when
// there is none, waits five seconds for a lock unless told otherwise, and
// holds whatever its statements leave open (a transaction, a lock) until it
// goes.
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

class SqlFile {
  public:
    explicit SqlFile(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    ~SqlFile() { sqlite3_close_v2(db_); }
    SqlFile(const SqlFile&) = delete;
    SqlFile& operator=(const SqlFile&) = delete;

    bool isOpen() const { return db_ != nullptr; }

    // Runs one statement with values bound in order, to its end; its rows
    // (whole numbers as qlonglong, NULL as an invalid QVariant) are appended.
    bool exec(const QString& sql, const QVariantList& values = {},
              QList<QVariantList>* rows = nullptr) {
        sqlite3_stmt* statement = nullptr;
        if (!db_ || sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) !=
                        SQLITE_OK) {
            return false;
        }
        for (int i = 0; i < values.size(); ++i) {
            bind(statement, i + 1, values[i]);
        }
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            if (rows) {
                rows->append(row(statement));
            }
        }
        sqlite3_finalize(statement);
        return step == SQLITE_DONE;
    }

    // The first column of the first row, or an invalid QVariant.
    QVariant first(const QString& sql, const QVariantList& values = {}) {
        QList<QVariantList> rows;
        return exec(sql, values, &rows) && !rows.isEmpty() ? rows.first().value(0) : QVariant();
    }

  private:
    static void bind(sqlite3_stmt* statement, int index, const QVariant& value) {
        switch (value.typeId()) {
            case QMetaType::UnknownType:
                sqlite3_bind_null(statement, index);
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                sqlite3_bind_int64(statement, index, value.toLongLong());
                break;
            case QMetaType::Double:
                sqlite3_bind_double(statement, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()),
                                  SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = value.toString().toUtf8();
                sqlite3_bind_text(statement, index, text.constData(), int(text.size()),
                                  SQLITE_TRANSIENT);
            }
        }
    }

    static QVariantList row(sqlite3_stmt* statement) {
        QVariantList values;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER:
                    values << QVariant(qlonglong(sqlite3_column_int64(statement, i)));
                    break;
                case SQLITE_FLOAT:
                    values << QVariant(sqlite3_column_double(statement, i));
                    break;
                case SQLITE_NULL:
                    values << QVariant();
                    break;
                case SQLITE_BLOB:
                    values << QVariant(
                        QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                                   sqlite3_column_bytes(statement, i)));
                    break;
                default:
                    values << QVariant(QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                        sqlite3_column_bytes(statement, i)));
            }
        }
        return values;
    }

    sqlite3* db_ = nullptr;
};
