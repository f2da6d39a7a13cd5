// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/small_file_reader.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace platform {

namespace {

// Reads a file in three calls whose order matters. look() fills status_ from the name, open() goes
// on only if that status says regular file and then refills it from the descriptor, and read()
// takes bytes from that descriptor. Failures pass through fail(), which records the step and its
// errno, or 0 when the kind was the reason.
struct ModeKind {
    mode_t type;
    FileKind kind;
};

constexpr ModeKind kKinds[] = {
    {S_IFREG, FileKind::Regular},     {S_IFLNK, FileKind::Link},
    {S_IFDIR, FileKind::Folder},      {S_IFCHR, FileKind::CharacterDevice},
    {S_IFBLK, FileKind::BlockDevice}, {S_IFIFO, FileKind::Fifo},
    {S_IFSOCK, FileKind::Socket},
};

}  // namespace

FileKind kindOf(mode_t mode) {
    // The whole type field is compared, not single bits: the types share bits, so on Linux
    // S_IFSOCK (0140000) also contains S_IFREG (0100000).
    for (const ModeKind& known : kKinds)
        if ((mode & S_IFMT) == known.type)
            return known.kind;
    // Mode 0 also ends here, so open() without an earlier look() is refused.
    return FileKind::Other;
}

SmallFileReader::SmallFileReader(int folder, const QByteArray& name, Links links)
    : folder_(folder), name_(name), links_(links) {}

SmallFileReader::~SmallFileReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool SmallFileReader::fail(Step step, int error) {
    failed_ = step;
    error_ = error;
    return false;
}

bool SmallFileReader::look() {
    if (::fstatat(folder_, name_.constData(), &entry_, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(Step::Look, errno);
    link_ = S_ISLNK(entry_.st_mode);
    // A link that is not followed keeps its own status here, so kind() is Link and open() refuses
    // it.
    status_ = entry_;
    // A link is followed only to see what it leads to.
    if (link_ && links_ == Links::Followed && ::fstatat(folder_, name_.constData(), &status_, 0))
        return fail(Step::Look, errno);
    return true;
}

bool SmallFileReader::open() {
    if (kind() != FileKind::Regular)
        return fail(Step::Open, 0);
    const int noFollow = links_ == Links::NotFollowed ? O_NOFOLLOW : 0;
    const int fd = ::openat(folder_, name_.constData(),
                            O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow);
    if (fd < 0)
        return fail(Step::Open, errno);
    // Stored before the checks below, so that the destructor closes it even when they fail.
    fd_ = fd;
    // Replaced between the look and the open: what was opened is what counts.
    if (::fstat(fd_, &status_) != 0)
        return fail(Step::Check, errno);
    if (kind() != FileKind::Regular)
        return fail(Step::Check, 0);
    return true;
}

bool SmallFileReader::read(qint64 limit, QByteArray* bytes) {
    bytes->resize(limit + 1);
    qint64 got = 0;
    // One call may return fewer bytes than asked, so reading goes on until the buffer is full or
    // the file ends. With limit 100, a 250-byte file gives 101 bytes.
    while (got < bytes->size()) {
        const ssize_t n = ::read(fd_, bytes->data() + got, size_t(bytes->size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes->resize(got);
            return fail(Step::Read, errno);
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes->resize(got);
    return true;
}

}  // namespace platform
