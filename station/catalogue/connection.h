// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's file and its SQLite connection: opening it, telling by the
// file's status whether it is still the one opened, and closing it. The file
// is touched only through SQLite: the checks read its status by path, since
// opening it here would drop the locks SQLite holds on it (closing any
// descriptor of a file drops them all).
#pragma once

#include "station/catalogue/database.h"
#include "station/catalogue/failures.h"

#include <QString>

#include <functional>
#include <optional>

// How the catalogue's file is opened. Tests set what the file system is.
struct CatalogueOptions {
    // statfs's f_type for the file's file system; unset: asked of the system.
    std::optional<long> fileSystemType;
    // Called now and then while an opening that has taken longer than
    // slowAfterMs goes on (the first opening of a large catalogue folds its
    // names), so that the program can say so. It must not use the catalogue.
    std::function<void()> whileSlow;
    int slowAfterMs = 1000;
};

namespace catalogue {

// How long a lookup or an update waits for another program's lock in all:
// short enough that the window never freezes noticeably.
inline constexpr int kBusyWaitMs = 1000;

class Connection {
  public:
    explicit Connection(const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing file for reading and writing (a write-protected one
    // for reading), never creating one. Opening is lazy: the first read
    // tells whether this is an SQLite file.
    Trouble open();
    // Notes the opened file's identity, for check().
    Trouble noteIdentity();
    // Whether the file lies where write-ahead mode cannot work.
    bool onNetworkFileSystem(const CatalogueOptions& options) const;
    // Why the file cannot be used now (gone, replaced, or for writing
    // read-only), or nothing. A file gone or replaced is closed as lost.
    Trouble check(bool writing);

    // Grows whenever check() finds the file's status changed, and at closing:
    // what was read before may no longer be what the file holds.
    quint64 fileChanges() const { return fileChanges_; }

    Database& database() { return database_; }
    Statements& statements() { return database_.statements(); }
    const QString& path() const { return path_; }

  private:
    // The file's identity and what its status said when last checked.
    struct Stamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0;  // ns
        qint64 changed = 0;   // ns
        bool operator==(const Stamp&) const = default;
    };
    Trouble checkStamp(const Stamp& seen);
    void close();
    void closeLost();

    QString path_;
    Database database_;
    Stamp stamp_;
    quint64 fileChanges_ = 0;
};

}  // namespace catalogue
