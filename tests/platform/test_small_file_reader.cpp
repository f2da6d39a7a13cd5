// SPDX-License-Identifier: GPL-3.0-or-later
// The guarded small-file reader on real entries of a temporary folder, read
// through the folder's descriptor as the web key is: what it opens, what it
// leaves unopened, and how much it reads.
#include "platform/core/small_file_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>

using platform::FileKind;
using platform::SmallFileReader;
using Links = SmallFileReader::Links;

// Builds a new folder of entries before each test function and each data row, then takes a
// SmallFileReader through look(), open() and read() in that order. The checks follow the same
// order: kind and error after the look, the descriptor after the open, the bytes after the read.
// Two tests change the file system between those steps, one by swapping the entry after the look
// and one by moving the whole folder after it was opened, so each row needs entries no earlier row
// has touched.
Q_DECLARE_METATYPE(platform::FileKind)
Q_DECLARE_METATYPE(SmallFileReader::Links)

class TestSmallFileReader : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void entries_data();
    void entries();
    void readsToTheBound();
    void readsThroughTheFolderOpened();
    void replacedBetweenLookAndOpen_data();
    void replacedBetweenLookAndOpen();

  private:
    // Replaced by init() for each row; giving up the old object removes its folder with whatever
    // the last row left there.
    std::unique_ptr<QTemporaryDir> dir_;
};

namespace {

// A Unix socket bound at path, left for the test's folder to remove.
bool makeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Copies at most one byte less than the array holds and ends it with a null, so a long path
    // cannot run past sun_path.
    qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
    // Binding is what creates the entry in the folder; it stays after the descriptor is closed,
    // until something unlinks it.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Returns -1 on failure, also when path is no folder, because of O_DIRECTORY. The caller owns the
// descriptor and closes it.
int openFolder(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

void TestSmallFileReader::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    const QString at = dir_->path() + QLatin1Char('/');
    QFile file(at + "file");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("tcp-port = 10007\n");
    // Closing flushes the 17 bytes written, so they are on file before a reader opens it by name.
    file.close();
    QVERIFY(QDir().mkdir(at + "folder"));
    QVERIFY(::mkfifo(QFile::encodeName(at + "fifo").constData(), 0600) == 0);
    QVERIFY(makeSocket(at + "socket"));
    // QFile::link takes the target first and the new link's name second.
    QVERIFY(QFile::link(at + "file", at + "link-to-file"));
    QVERIFY(QFile::link(at + "fifo", at + "link-to-fifo"));
    QVERIFY(QFile::link("/dev/null", at + "link-to-device"));
    // Nothing is ever made under the name "nowhere", so the link itself exists while its target
    // does not.
    QVERIFY(QFile::link(at + "nowhere", at + "dangling"));
}

void TestSmallFileReader::entries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Links>("links");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<int>("error");  // of the look
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<bool>("opened");

    // The values must be streamed in the order of the columns above; a wrong order or type stops
    // the test at run time, not at compile time.
    const auto row = [](const char* name, const char* entry, Links links, bool seen, int error,
                        FileKind kind, bool opened) {
        QTest::newRow(name) << entry << links << seen << error << kind << opened;
    };
    const Links no = Links::NotFollowed;
    const Links yes = Links::Followed;
    row("regular file", "file", no, true, 0, FileKind::Regular, true);
    // An entry not seen has no kind to compare: entries() returns before it looks at the last two
    // columns.
    row("absent", "absent", no, false, ENOENT, FileKind::Other, false);
    row("below a file", "file/x", no, false, ENOTDIR, FileKind::Other, false);
    row("folder", "folder", no, true, 0, FileKind::Folder, false);
    // A plain read-only open of a FIFO waits for a writer, and none ever comes here, so a reader
    // that tried it would hang the test.
    row("FIFO, never waited on", "fifo", no, true, 0, FileKind::Fifo, false);
    row("socket", "socket", no, true, 0, FileKind::Socket, false);
    row("link, not followed", "link-to-file", no, true, 0, FileKind::Link, false);
    row("link, followed", "link-to-file", yes, true, 0, FileKind::Regular, true);
    row("followed link to a FIFO", "link-to-fifo", yes, true, 0, FileKind::Fifo, false);
    row("followed link to a device", "link-to-device", yes, true, 0, FileKind::CharacterDevice,
        false);
    // The same link gives two answers: followed, the missing target is ENOENT; not followed, the
    // link itself is found and is of kind Link.
    row("dangling link, followed", "dangling", yes, false, ENOENT, FileKind::Other, false);
    row("dangling link, not followed", "dangling", no, true, 0, FileKind::Link, false);
}

void TestSmallFileReader::entries() {
    QFETCH(QString, name);
    QFETCH(Links, links);
    QFETCH(bool, seen);
    QFETCH(int, error);
    QFETCH(FileKind, kind);
    QFETCH(bool, opened);

    SmallFileReader file(AT_FDCWD, QFile::encodeName(dir_->filePath(name)), links);
    QCOMPARE(file.look(), seen);
    QCOMPARE(file.error(), error);
    if (!seen)
        return;
    QCOMPARE(file.kind(), kind);
    QCOMPARE(file.open(), opened);
    // The descriptor is non-negative exactly when open() succeeded.
    QCOMPARE(file.descriptor() >= 0, opened);
    if (!opened)
        QCOMPARE(file.error(), 0);  // not one to open: nothing was tried
}

void TestSmallFileReader::readsToTheBound() {
    // A file bigger than the bound is read to the bound and one byte more.
    QFile big(dir_->filePath("big"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(4096, 'x'));
    big.close();
    // The extra byte tells a file that just fits from one too big: limit 4095 gives 4096 bytes,
    // one over, while limits 4096 and 9000 give the same 4096 with nothing over. Limit 0 still
    // reads 1.
    for (const qint64 limit : {qint64(0), qint64(16), qint64(4095), qint64(4096), qint64(9000)}) {
        SmallFileReader file(AT_FDCWD, QFile::encodeName(big.fileName()), Links::NotFollowed);
        QByteArray bytes;
        QVERIFY(file.look() && file.open() && file.read(limit, &bytes));
        QCOMPARE(bytes.size(), qMin(limit + 1, qint64(4096)));
    }
}

void TestSmallFileReader::readsThroughTheFolderOpened() {
    // The folder is renamed and another put at its path: the name is still
    // read in the folder that was opened.
    const int folder = openFolder(dir_->path());
    // The descriptor has to be taken before the rename, since afterwards the path leads to the
    // other folder.
    QVERIFY(folder >= 0);
    QTemporaryDir elsewhere;
    const QString moved = elsewhere.filePath("moved");
    QVERIFY(QDir().rename(dir_->path(), moved));
    // The new folder is empty, so a lookup by path would find no "file". It also gives dir_
    // something to remove, while the moved one goes with elsewhere.
    QVERIFY(QDir().mkdir(dir_->path()));
    SmallFileReader file(folder, "file", Links::NotFollowed);
    QByteArray bytes;
    QVERIFY(file.look() && file.open() && file.read(64, &bytes));
    QCOMPARE(bytes, QByteArray("tcp-port = 10007\n"));
    ::close(folder);
}

void TestSmallFileReader::replacedBetweenLookAndOpen_data() {
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<Links>("links");
    // Carried as int because Step, unlike FileKind and Links, is not declared as a metatype above.
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<FileKind>("kind");
    const auto step = [](SmallFileReader::Step s) { return int(s); };
    // A FIFO opens without waiting, and the descriptor tells it for one.
    QTest::newRow("by a FIFO") << "fifo" << Links::NotFollowed << step(SmallFileReader::Step::Check)
                               << 0 << FileKind::Fifo;
    // The open itself fails with ELOOP, so there is no descriptor to ask and the kind remains
    // Regular from the look.
    QTest::newRow("by a link") << "link-to-file" << Links::NotFollowed
                               << step(SmallFileReader::Step::Open) << ELOOP << FileKind::Regular;
    // Following the link opens the FIFO behind it, so the open succeeds and the check of the
    // descriptor refuses it, with no system error to report.
    QTest::newRow("by a link, followed")
        << "link-to-fifo" << Links::Followed << step(SmallFileReader::Step::Check) << 0
        << FileKind::Fifo;
}

void TestSmallFileReader::replacedBetweenLookAndOpen() {
    QFETCH(QString, replacement);
    QFETCH(Links, links);
    QFETCH(int, step);
    QFETCH(int, error);
    QFETCH(FileKind, kind);
    const QByteArray path = QFile::encodeName(dir_->filePath("file"));
    SmallFileReader file(AT_FDCWD, path, links);
    QVERIFY(file.look());
    QCOMPARE(file.kind(), FileKind::Regular);
    // rename() puts the replacement over "file" in one step, and moves a link itself rather than
    // its target.
    QVERIFY(::rename(QFile::encodeName(dir_->filePath(replacement)).constData(),
                     path.constData()) == 0);
    QVERIFY(!file.open());
    QCOMPARE(int(file.failed()), step);
    QCOMPARE(file.error(), error);
    QCOMPARE(file.kind(), kind);
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSmallFileReader)
#include "test_small_file_reader.moc"
