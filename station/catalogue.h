// The station window's crop catalogue: the SQLite file cultivos.mdb, table
// cultivo, and the one record set through which the station looks crops up and
// stores changed irrigation times.
#pragma once

#include <QString>

#include <memory>
#include <optional>

struct CropRecord {
    QString tiempo;  // irrigation hours as text
    QString imagen;  // picture key
};

enum class UpdateResult { Updated, NotFound, Failed };

class Catalogue {
  public:
    using CropRecord = ::CropRecord;
    using UpdateResult = ::UpdateResult;

    // Opens an existing catalogue for reading and writing (a write-protected
    // file opens for reading; its updates fail). Never creates a file. On
    // failure returns null and a Spanish message naming the file and the cause.
    // Every later lookup and update first checks that the path still names the
    // file opened here, so that a file deleted or replaced meanwhile fails
    // instead of serving an unlinked copy.
    static std::unique_ptr<Catalogue> open(const QString& path, QString* error);
    ~Catalogue();

    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // The crop whose name equals name, ignoring letter case for every letter
    // (Ñ and accented ones too). Not found gives nullopt with *error left
    // empty; a failing file gives nullopt and a message in *error.
    std::optional<CropRecord> lookup(const QString& name, QString* error = nullptr);

    // Stores hoursText, the text of a whole number in -32768..32767, as the
    // crop's tiempo, committed to the file before returning. On Failed the file
    // keeps its old value and *error names the file and the cause. A file with
    // no write permission bit is refused even where the user could override
    // it (root), as is one made read-only after it was opened.
    UpdateResult updateTime(const QString& name, const QString& hoursText, QString* error);

    const QString& path() const { return path_; }

  private:
    Catalogue(const QString& path, const QString& connection);
    struct Found {
        QString storedName;
        CropRecord record;
    };
    std::optional<Found> find(const QString& name, QString* error);
    // Why the file cannot be used now (gone, replaced, or for writing
    // read-only), or empty.
    QString fileTrouble(bool writing) const;

    QString path_;
    QString connection_;
    // The opened file's identity, checked before every use.
    quint64 device_ = 0;
    quint64 inode_ = 0;
};
