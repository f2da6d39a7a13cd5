// SPDX-License-Identifier: GPL-3.0-or-later
// The station window's crop catalogue: the SQLite file cultivos.mdb, table
// cultivo, and the one record set through which the station looks crops up and
// stores changed irrigation times.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct CropRecord {
    QString tiempo;  // irrigation hours as text
    QString imagen;  // picture key
};

// What a lookup gives: the crop, no such crop, or a failure with its message.
// A lasting failure means the catalogue refuses for good (gone, replaced,
// damaged, unreadable); any other one passes (another program holds the file
// for the moment, or the name is one no crop may have) and the run goes on.
class LookupResult {
  public:
    enum class Outcome { Found, NotFound, Failed };

    static LookupResult found(CropRecord record) {
        LookupResult r(Outcome::Found);
        r.record_ = std::move(record);
        return r;
    }
    static LookupResult notFound() { return LookupResult(Outcome::NotFound); }
    static LookupResult failed(QString message, bool lasting) {
        LookupResult r(Outcome::Failed);
        r.message_ = std::move(message);
        r.lasting_ = lasting;
        return r;
    }

    Outcome outcome() const { return outcome_; }
    bool isFound() const { return outcome_ == Outcome::Found; }
    bool isNotFound() const { return outcome_ == Outcome::NotFound; }
    bool isFailed() const { return outcome_ == Outcome::Failed; }
    // Found only.
    const CropRecord& record() const { return record_; }
    const CropRecord* operator->() const { return &record_; }
    explicit operator bool() const { return isFound(); }
    // Failed only: a Spanish message naming the file and the cause.
    const QString& message() const { return message_; }
    bool lasting() const { return lasting_; }

  private:
    explicit LookupResult(Outcome outcome) : outcome_(outcome) {}
    Outcome outcome_;
    CropRecord record_;
    QString message_;
    bool lasting_ = false;
};

// Busy: another program held the file longer than the station waits; nothing
// was stored and the catalogue is still good.
enum class UpdateResult { Updated, NotFound, Busy, Failed };

// How the catalogue's file is opened. Tests set what the file system is.
struct CatalogueOptions {
    // statfs's f_type for the file's file system; unset: asked of the system.
    std::optional<long> fileSystemType;
};

class Catalogue {
  public:
    using CropRecord = ::CropRecord;
    using UpdateResult = ::UpdateResult;

    // How long a lookup or an update waits for another program's lock in
    // all: short enough that the window never freezes noticeably.
    static constexpr int kBusyWaitMs = 1000;

    // Opens an existing catalogue for reading and writing (a write-protected
    // file opens for reading; its updates fail). Never creates a catalogue. On
    // failure returns null and a Spanish message naming the file and the cause.
    // A writable catalogue on a local file system is put in write-ahead mode
    // (cultivos.mdb-wal and cultivos.mdb-shm appear beside it while it is
    // open), so that programs reading it never hold up a time change; on a
    // network file system, where that mode cannot work, it keeps its rollback
    // journal unless another program already switched it. It also gets the
    // folded names its lookups seek. The file is touched only through SQLite:
    // later checks that it was deleted or replaced read its status by path.
    static std::unique_ptr<Catalogue> open(const QString& path, QString* error,
                                           const CatalogueOptions& options = {});
    ~Catalogue();

    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // The crop whose name equals name, ignoring letter case for every letter
    // (Ñ and accented ones too). A name holding "#" or "@" is refused.
    LookupResult lookup(const QString& name);

    // The crops of a list in order, with one check of the file for all of
    // them. A failure ends the list: it is the last result, and the names
    // after it are not looked up (another program holding the file would hold
    // each of them up as long).
    std::vector<LookupResult> lookupList(const QStringList& names);

    // Stores hoursText, the text of a whole number in -32768..32767, as the
    // crop's tiempo, committed to the file before returning. On Busy or Failed
    // the file keeps its old value and *error names the file and the cause. A
    // file with no write permission bit is refused even where the user could
    // override it (root), as is one made read-only after it was opened.
    UpdateResult updateTime(const QString& name, const QString& hoursText, QString* error);

    // Names in the file that hold "#" or "@" (written before the schema
    // refused them), found at opening; and the message that reports them, or
    // empty when there are none. Such crops cannot be looked up.
    const QStringList& namesRefused() const { return namesRefused_; }
    QString namesRefusedReport() const;

    const QString& path() const { return path_; }
    // "wal" or the rollback journal's mode ("delete", ...), as SQLite says.
    QString journalMode();

  private:
    Catalogue(const QString& path, const QString& connection);
    struct Found;
    struct Trouble;
    struct Statements;
    QString openedFile(const CatalogueOptions& options);
    Trouble find(const QString& name, Found* found);
    Trouble findFolded(const QString& name, Found* found);
    Trouble findByName(const QString& name, Found* found);
    UpdateResult store(const Found& crop, int hours, QString* cause);
    LookupResult lookupChecked(const QString& name);
    // Why the file cannot be used now (gone, replaced, or for writing
    // read-only), or empty.
    QString fileTrouble(bool writing);
    void prepareFile(bool rollbackOnly);
    void prepareStatements();
    void close();
    void closeLost();

    QString path_;
    QString connection_;
    bool open_ = false;
    bool folded_ = false;  // the table has the folded names' column
    QStringList namesRefused_;
    std::unique_ptr<Statements> statements_;
    // The opened file's identity and what its status said when last checked.
    struct Stamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0;  // ns
        qint64 changed = 0;   // ns
        bool operator==(const Stamp& o) const {
            return device == o.device && inode == o.inode && size == o.size &&
                   modified == o.modified && changed == o.changed;
        }
    };
    Stamp stamp_;
};
