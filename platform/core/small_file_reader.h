// SPDX-License-Identifier: GPL-3.0-or-later
// One way to read a small file whose path others may write to (a settings
// file, the web console's key, a serial port's lock): whatever stands there
// cannot stall or swamp the reader. Its kind is seen by lstat before anything
// is opened (a device is never opened), it is opened without waiting (a FIFO
// with no writer) and, unless asked to follow, without following a link put
// there since; the descriptor is checked again by fstat, and no more than a
// bound is read (a link to /dev/zero).
#pragma once

#include <QByteArray>

#include <sys/stat.h>

namespace platform {

// What stands at a path, by its mode.
enum class FileKind { Regular, Link, Folder, CharacterDevice, BlockDevice, Fifo, Socket, Other };
FileKind kindOf(mode_t mode);

class SmallFileReader {
  public:
    enum class Links { NotFollowed, Followed };
    // Where a step stopped, for the caller's message.
    enum class Step { None, Look, Open, Check, Read };

    // name: relative to the open folder (openat), or a path with AT_FDCWD.
    SmallFileReader(int folder, const QByteArray& name, Links links);
    SmallFileReader(const SmallFileReader&) = delete;
    SmallFileReader& operator=(const SmallFileReader&) = delete;
    ~SmallFileReader();

    // What stands at the name, without following; a followed link is then
    // looked through. False, with error(), when it cannot be seen (ENOENT:
    // nothing there).
    bool look();
    // Opens what look() found to be a regular file and checks the descriptor
    // again. False with error() when the open or the check fails, or with
    // error() 0 when kind() is not a regular file (replaced since the look).
    bool open();
    // At most limit + 1 bytes from the start, so that a bigger file is known
    // for one. False with error() on a read error; *bytes keeps what came.
    bool read(qint64 limit, QByteArray* bytes);

    bool isLink() const { return link_; }
    // Of what is read: the entry, what a followed link leads to, and once
    // opened, what the descriptor is.
    FileKind kind() const { return kindOf(status_.st_mode); }
    const struct stat& status() const { return status_; }
    const struct stat& entry() const { return entry_; }  // a link's own
    int error() const { return error_; }
    Step failed() const { return failed_; }
    int descriptor() const { return fd_; }

  private:
    bool fail(Step step, int error);

    int folder_;
    QByteArray name_;
    Links links_;
    bool link_ = false;
    struct stat entry_ {};
    struct stat status_ {};
    int error_ = 0;
    Step failed_ = Step::None;
    int fd_ = -1;
};

}  // namespace platform
