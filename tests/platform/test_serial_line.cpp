// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port set-up and its text, on a real pseudo-terminal pair.
#include "platform/program/program_end.h"
#include "platform/serial/serial_line.h"
#include "platform/serial/serial_lock.h"
#include "tests/support/pty_pair.h"

#include <QtTest>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process number that was in use a moment ago and is free now.
qint64 finishedProcess() {
    // The child ends at once with _exit, so none of the exit handlers or output buffers copied
    // from the test run twice. waitpid then reaps it; an unreaped child would still answer to its
    // number, and the number would not count as free.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The name a holder is shown by: the kernel keeps the first 15 characters.
QString ownProcessName() {
    // Cut the same way as the kernel cuts it, so the result can be compared with the name in a
    // message: a program file called test_serial_line has 16 characters and is looked for as
    // test_serial_lin.
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
}

// Gives false when the file cannot be opened or takes fewer bytes than given. Empty bytes succeed
// and leave an empty file, which the EmptyFile case relies on. The file is closed on return, so
// the content is in place before the port is tried.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The lock as QLockFile writes it, for the process number and boot given.
QByteArray qtLock(qint64 pid, const QByteArray& program, const QByteArray& boot) {
    // Five lines in fixed order: process number, program, host name, machine id, boot id. Host and
    // machine are this machine's own, so a case can only vary the number, the program and the
    // boot. staleLockIsTakenOver counts on the number being the very first thing in the text.
    return QByteArray::number(pid) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() +
           '\n' + QSysInfo::machineUniqueId() + '\n' + boot + '\n';
}

// Serves as both the user and the group number in becomeNobody. The group case also expects the
// account to be called nobody in the message.
const uid_t kNobody = 65534;

// An account without a passwd entry, as can happen in a container, is shown by its number. The
// entry lives in storage that the next lookup may overwrite, so the name is copied out at once.
QString accountName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

// The probe is looked for beside the test program, so both must be built into the same folder.
QString probeProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/serial_open_probe");
}

// Runs in the child process between fork and exec. The order matters: once setuid has given up
// root, the process may no longer change its groups, so that call comes last. Dropping the
// supplementary groups keeps root's own memberships from opening a port that nobody should be
// refused. The exit code 99 stands apart from the 0 and 1 the tests expect of the probe.
void becomeNobody() {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(99);
}

// The probe's outcome on a port, as nobody when asNobody. A probe that has not
// ended within the time given is killed, and its text is then "(colgado)".
struct ProbeOutcome {
    // Stays -1 when the probe had to be killed, so a comparison with 0 or 1 fails as well as one
    // with the text.
    int exitCode = -1;
    QString text;
    qint64 ms = 0;
};
// Opens the port in a separate process, so that a hang or a change of account cannot touch the
// test itself. A probe that cannot be started also makes waitForFinished return false and so ends
// in the same branch as a hang; seenFromAnotherAccount checks beforehand that the program exists.
ProbeOutcome probe(const QString& port, bool asNobody, int timeoutMs = 5000) {
    QProcess child;
    if (asNobody)
        child.setChildProcessModifier(becomeNobody);
    QElapsedTimer clock;
    clock.start();
    child.start(probeProgram(), {port});
    ProbeOutcome out;
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        // Waits for the killed process to be reaped, so that child is not destroyed while its
        // process still runs.
        child.waitForFinished();
        out.text = QStringLiteral("(colgado)");
    } else {
        out.exitCode = child.exitCode();
        // Trimmed so that a line end does not spoil the exact comparison with "abierto".
        out.text = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }
    out.ms = clock.elapsed();
    return out;
}

// How the port stands against the account that opens it.
enum class Situation {
    StaleLock,
    LiveHolder,
    // The lock holds a number and no program name, so only the process table can tell whether the
    // holder lives.
    PidOnlyLiveHolder,
    StrangeLock,
    TerminalOfRoot,
    GroupNotJoined
};

// What the test puts at a lock path before the port is opened.
enum class AtLockPath {
    LinkToZero,
    DanglingLink,
    Fifo,
    Folder,
    EmptyFile,
    Garbage,
    TooBig,
    // Pairs with NumberReusedByAnother. Both locks carry the number of a running sleep, but this
    // one names no program, so nothing contradicts it and the port counts as in use; the other
    // names Tormelo, which does not match sleep, and is taken over.
    UnrelatedLiveProcess,
    NumberReusedByAnother,
    DeadProcess,
    LiveStation,
    FiveLinesNoFlock,
    FlockUnderUnseenNumber,
};

}  // namespace

// Lets the enum values pass through the test tables, which store them as QVariant. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Situation)
Q_DECLARE_METATYPE(AtLockPath)

class TestSerialLine : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

  private slots:
    // Qt Test runs these slots in the order declared, and calls a slot whose name ends in _data
    // first, to fill the table for the test of the same name. A test not declared here as a slot
    // is not run.
    void opensWithThePropertyList();
    void textTravelsAsWindows1252();
    void failuresNameThePortAndTheOption_data();
    void failuresNameThePortAndTheOption();
    void portInUse();
    void lockIsNamedAfterThePathOpened();
    void staleLockIsTakenOver_data();
    void staleLockIsTakenOver();
    void liveHolderIsNamed();
    void staleLockMessage_data();
    void staleLockMessage();
    void notALineIsRefused_data();
    void notALineIsRefused();
    void seenFromAnotherAccount_data();
    void seenFromAnotherAccount();
    void whatStandsAtTheLockPath_data();
    void whatStandsAtTheLockPath();
    void lockHeldFromAnotherPidNamespace();
    void terminalLeftExclusive();
    void signalClosesThePortFirst();
    void writeOnlyLineStaysQuietWhenTheOtherEndGoes();
};

void TestSerialLine::opensWithThePropertyList() {
    PtyPair pty;
    QVERIFY(pty.isOpen());
    QSerialPort port;
    int errors = 0;
    QString error;
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    // Connected only after the open, so it counts errors that come later; an error left over from
    // the set-up itself is caught by the check of port.error() below.
    connect(&port, &QSerialPort::errorOccurred, this, [&](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError)
            ++errors;
    });
    QVERIFY(port.isOpen());
    QCOMPARE(port.openMode(), QIODevice::ReadWrite);
    // The refused DTR ioctl of the pseudo-terminal is not left behind as an error.
    QCOMPARE(port.error(), QSerialPort::NoError);
    // The line settings asked for are 9600 baud, 8 data bits, no parity, one stop bit and no flow
    // control. A pseudo-terminal has no real speed, so this checks what the port object reports,
    // not timing on a wire.
    QCOMPARE(port.baudRate(), 9600);
    QCOMPARE(port.parity(), QSerialPort::NoParity);
    QCOMPARE(port.dataBits(), QSerialPort::Data8);
    QCOMPARE(port.stopBits(), QSerialPort::OneStop);
    QCOMPARE(port.flowControl(), QSerialPort::NoFlowControl);
    // A limit is set on purpose here: Qt's default of 0 would let unread input grow without bound.
    QCOMPARE(port.readBufferSize(), qint64(1024));
    QCOMPARE(errors, 0);
}

// Checks both directions by the raw bytes at the other end of the pair, so that an error made
// alike in writing and reading cannot cancel itself out.
void TestSerialLine::textTravelsAsWindows1252() {
    PtyPair pty;
    QSerialPort port;
    QString error;
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    qint64 writes = 0;
    connect(&port, &QSerialPort::bytesWritten, this, [&](qint64) { ++writes; });

    platform::writeText(port, QStringLiteral("PI\u00D1A#"));
    // The letter U+00D1 must leave as the single byte d1, giving 5 bytes for 5 characters. UTF-8
    // would send c3 91 and make it 6.
    QCOMPARE(pty.waitForBytes(5).toHex(' '), QByteArray("50 49 d1 41 23"));

    // A whole frame leaves as one write.
    const QString frame = QStringLiteral("MANZANA#UVA#Pozo 1#Pozo 2#@");
    // Counts afresh, so that the write of the short text above is not added to that of the frame.
    writes = 0;
    platform::writeText(port, frame);
    // Nothing was queued before it, so it went to the line at once.
    QCOMPARE(port.bytesToWrite(), qint64(0));
    // The frame is 8 + 4 + 7 + 7 + 1 = 27 bytes. It is plain ASCII, where Latin-1 and Windows-1252
    // agree, so toLatin1 gives the expected bytes.
    QCOMPARE(pty.waitForBytes(27), frame.toLatin1());
    // The signal may not have been delivered yet, so 0 is accepted as well as 1; a count of 2 or
    // more would mean the frame went out in pieces.
    QVERIFY(writes <= 1);

    // With nothing received, reading gives an empty text at once and does not wait.
    QCOMPARE(platform::readAllText(port), QString());
    // Two bytes are chosen for their edge cases. 80 is the euro sign in Windows-1252 but a control
    // character in Latin-1, so it tells the two apart, and 00 must come through as a character
    // without cutting off the @ after it.
    QVERIFY(pty.write(QByteArray::fromHex("50 49 D1 41 23 80 00 40")));
    // Runs the event loop until all eight bytes have arrived; reading earlier could return only
    // the first part of them.
    QTRY_COMPARE(port.bytesAvailable(), qint64(8));
    QCOMPARE(platform::readAllText(port),
             QStringLiteral("PI\u00D1A#\u20AC") + QChar(0) + QStringLiteral("@"));
}

void TestSerialLine::failuresNameThePortAndTheOption_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("cause");
    // Each row gives the name as the user would type it, the full path the message must show, and
    // the cause it must give. A bare name such as ttySARVELO9 has to come out as /dev/ttySARVELO9.
    QTest::newRow("missing, full path") << "/dev/ttySARVELO9"
                                        << "/dev/ttySARVELO9"
                                        << "no existe";
    QTest::newRow("missing, looked up under /dev") << "ttySARVELO9"
                                                   << "/dev/ttySARVELO9"
                                                   << "no existe";
    // The example names another port than the one that is missing.
    QTest::newRow("missing adapter, the usual example") << "ttyUSB0"
                                                        << "/dev/ttyUSB0"
                                                        << "no existe";
    QTest::newRow("missing adapter, full path") << "/dev/ttyUSB0"
                                                << "/dev/ttyUSB0"
                                                << "no existe";
}

void TestSerialLine::failuresNameThePortAndTheOption() {
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, cause);
    // The rows for ttyUSB0 may meet a machine with a real adapter, where the port is not missing
    // and must not be opened by a test.
    if (QFileInfo::exists(path))
        QSKIP("this machine has that port");
    QSerialPort port;
    QString error;
    QVERIFY(!platform::openSerialLine(port, name, &error));
    QVERIFY(!port.isOpen());
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(cause), qPrintable(error));
    // Picks the suggested name out of the message: from "(por ejemplo --serial-port ttyS0)" it
    // captures ttyS0, without the closing bracket.
    const QRegularExpression example(QStringLiteral("\\(por ejemplo --serial-port (\\S+)\\)"));
    const QRegularExpressionMatch said = example.match(error);
    QVERIFY2(said.hasMatch(), qPrintable(error));
    // The suggestion is a bare name, so /dev/ is put before it for the comparison. When ttyUSB0 is
    // the missing port, a message that suggests ttyUSB0 again fails here.
    QVERIFY2(QStringLiteral("/dev/") + said.captured(1) != path, qPrintable(error));
}

void TestSerialLine::portInUse() {
    PtyPair pty;
    QSerialPort first;
    QString error;
    QVERIFY2(platform::openSerialLine(first, pty.slavePath(), &error), qPrintable(error));
    QSerialPort second;
    // The refusal holds even within one process: the second port object meets the lock taken by
    // the first, and the message then names the test program itself as holder.
    QVERIFY(!platform::openSerialLine(second, pty.slavePath(), &error));
    QVERIFY2(error.contains(pty.slavePath()), qPrintable(error));
    QVERIFY2(error.contains("otro programa"), qPrintable(error));
    QVERIFY2(error.contains("--serial-port"), qPrintable(error));
    // The holder is named: this process.
    QVERIFY2(error.contains(QStringLiteral("proceso %1 (%2)")
                                .arg(QCoreApplication::applicationPid())
                                .arg(ownProcessName())),
             qPrintable(error));
    // The first stays usable.
    platform::writeText(first, QStringLiteral("@"));
    QCOMPARE(pty.waitForBytes(1), QByteArray("@"));
}

void TestSerialLine::writeOnlyLineStaysQuietWhenTheOtherEndGoes() {
    PtyPair pty;
    QSerialPort port;
    QString error;
    // The fourth argument asks for a port that only writes. Without it the port opens for reading
    // and writing, as opensWithThePropertyList checks.
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error, QIODevice::WriteOnly),
             qPrintable(error));
    QCOMPARE(port.openMode(), QIODevice::WriteOnly);
    int errors = 0;
    connect(&port, &QSerialPort::errorOccurred, this, [&](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError)
            ++errors;
    });
    // Closing the master end hangs up the line, as when the program behind a pseudo-terminal ends.
    // The listener is already connected, so an error raised at that very moment is counted too.
    pty.closeMaster();
    // A port polled for reading reports a read error on every turn of the
    // event loop once the other end is gone; one that only writes hears nothing.
    QElapsedTimer watch;
    watch.start();
    // The event loop has to keep turning during the wait, because the port reports its errors from
    // there; a plain sleep would let the test pass without looking.
    while (watch.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCOMPARE(errors, 0);
}

void TestSerialLine::lockIsNamedAfterThePathOpened() {
    PtyPair pty;
    QSerialPort port;
    QString error;
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    // Named after the link, not the pseudo-terminal it leads to.
    const QString lock = platform::serialLockPath(pty.slavePath());
    // Each slash of the path becomes an underscore: /tmp/x/ttyS0 gives a lock file called
    // LCK.._tmp_x_ttyS0. The path is copied first because replace changes the string it is called
    // on.
    QVERIFY(lock.endsWith(QStringLiteral("/LCK..") +
                          QString(pty.slavePath()).replace(QLatin1Char('/'), QLatin1Char('_'))));
    // The link and the device behind it have different lock names, so tests must ask for the lock
    // by the path they open, which is slavePath().
    QVERIFY(lock != platform::serialLockPath(pty.devicePath()));
    QVERIFY2(QFile::exists(lock), qPrintable(lock));
    // Closing the port is what removes the lock; no separate call is needed.
    port.close();
    QVERIFY(!QFile::exists(lock));
}

void TestSerialLine::staleLockIsTakenOver_data() {
    QTest::addColumn<QByteArray>("content");
    // Used for two rows. In the five-line form the lock carries program and boot as well; in the
    // number-only form the number is padded on the left to 10 characters, so the reader must skip
    // leading spaces.
    const qint64 gone = finishedProcess();
    const QByteArray boot = QSysInfo::bootUniqueId();
    // This test's own number is certainly alive. In the row for another boot the program name is
    // that of this test too, so the boot line is what must show the lock to be stale.
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    QTest::newRow("process gone") << qtLock(gone, "Tormelo", boot);
    // The number alone, as older programs write it; Qt waits 30 s for these.
    QTest::newRow("process gone, number only")
        << QByteArray::number(gone).rightJustified(10) + '\n';
    // Left before a power loss: the number means nothing in this boot.
    QTest::newRow("another boot") << qtLock(self.toLongLong(), "test_serial_line",
                                            "00000000-0000-0000-0000-000000000000");
    // The number now belongs to another program, started below.
    QTest::newRow("number reused by another program") << qtLock(0, "Dorvex", boot);
}

void TestSerialLine::staleLockIsTakenOver() {
    QFETCH(QByteArray, content);
    QProcess other;
    // The 0 is a placeholder: the table is filled before the rows run, so the process can only be
    // started here. With process number 4242 the text "0\nDorvex..." becomes "4242\nDorvex...".
    // The running program is sleep, not Dorvex, and that mismatch is what makes the lock stale.
    if (content.startsWith("0\n")) {
        other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(other.waitForStarted());
        content.replace(0, 1, QByteArray::number(other.processId()));
    }
    PtyPair pty;
    const QString lock = platform::serialLockPath(pty.slavePath());
    QVERIFY(writeFile(lock, content));
    QSerialPort port;
    QString error;
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    // Reads the lock back to show that it was replaced by one of this process, and not merely
    // ignored.
    QVERIFY(platform::readLockHolder(lock).pid == QCoreApplication::applicationPid());
    port.close();
    QVERIFY(!QFile::exists(lock));
    // In the rows that start no process, these two calls have nothing to act on and return at
    // once.
    other.kill();
    other.waitForFinished();
}

// Takes the same lock file through both states, first with its process alive and then ended, so
// that nothing but the life of the holder explains the change of result.
void TestSerialLine::liveHolderIsNamed() {
    // Another program holding the port, with a lock in the old form.
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(sleeper.waitForStarted());
    PtyPair pty;
    const QString lock = platform::serialLockPath(pty.slavePath());
    // The number alone, with no program to compare it with. The name sleep expected in the message
    // can therefore only come from the running process.
    QVERIFY(writeFile(lock, QByteArray::number(sleeper.processId()) + '\n'));
    QSerialPort port;
    QString error;
    QVERIFY(!platform::openSerialLine(port, pty.slavePath(), &error));
    QVERIFY2(error.contains(QStringLiteral("otro programa lo está usando: el proceso %1 (sleep)")
                                .arg(sleeper.processId())),
             qPrintable(error));
    QVERIFY(QFile::exists(lock));  // not touched
    sleeper.kill();
    // Reaps the killed process. Until then it would remain as a zombie whose number still exists,
    // and the lock could still look held.
    sleeper.waitForFinished();
    // Gone now: the same lock is taken over.
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    port.close();
    QVERIFY(!QFile::exists(lock));
}

void TestSerialLine::staleLockMessage_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("command");  // empty: only run through the shells
    QTest::newRow("plain") << "/var/lock/LCK..ttyS0"
                           << "su -c 'rm /var/lock/LCK..ttyS0'";
    QTest::newRow("space and quote") << "/var/lock/LCK.._tmp_a b'c_ttyS0"
                                     << "";
}

// The command shown, run through the operator's shell and su's, removes
// exactly the path.
void TestSerialLine::staleLockMessage() {
    QFETCH(QString, path);
    QFETCH(QString, command);
    // The inspection result is filled in by hand, so no lock file or process is needed and the
    // path can contain awkward characters without being created on disk.
    platform::LockInspection lock;
    lock.kind = platform::LockKind::Lock;
    lock.path = path;
    lock.holder.named = true;
    lock.holder.pid = 4242;
    lock.holder.lockProgram = QStringLiteral("Tormelo");
    const QString text = platform::staleLockCause(lock);
    QVERIFY2(text.contains(QStringLiteral("archivo de bloqueo %1 ").arg(path)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("proceso 4242 (Tormelo), que ya no está en ejecución")),
             qPrintable(text));
    const QString lead = QStringLiteral("como administrador (root), por ejemplo con la orden ");
    QVERIFY2(text.contains(lead), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("sudo")), qPrintable(text));
    // Cuts the command out of the sentence: it starts right after the lead and ends before ", y
    // vuelva".
    const qsizetype from = text.indexOf(lead) + lead.size();
    const QString shown = text.mid(from, text.indexOf(QStringLiteral(", y vuelva"), from) - from);
    // For the path with a space and a quote the exact quoting is left open; only what the shells
    // make of it is checked.
    if (!command.isEmpty())
        QCOMPARE(shown, command);
    // su -c X runs X with sh -c; rm stands in for the real one.
    QProcess shell;
    shell.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("su() { sh -c \"rm() { printf '%s|' \\\"\\$@\\\"; }; $2\"; }; ") + shown});
    QVERIFY(shell.waitForFinished());
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), path + QLatin1Char('|'));
}

void TestSerialLine::notALineIsRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("pseudo-terminal multiplexer") << "/dev/ptmx";
    QTest::newRow("null device") << "/dev/null";
    QTest::newRow("folder") << dir_.path();
    // The file lies in the folder kept by the test object, so it still exists when its row runs,
    // after this function has returned.
    const QString file = dir_.filePath(QStringLiteral("plain"));
    writeFile(file, "x");
    QTest::newRow("plain file") << file;
}

void TestSerialLine::notALineIsRefused() {
    QFETCH(QString, path);
    QSerialPort port;
    QString error;
    QVERIFY(!platform::openSerialLine(port, path, &error));
    QVERIFY(!port.isOpen());
    QVERIFY2(error.contains(path + QStringLiteral(": no es un puerto serie ni un terminal")),
             qPrintable(error));
    QVERIFY2(error.contains("--serial-port"), qPrintable(error));
}

void TestSerialLine::seenFromAnotherAccount_data() {
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("doesNotSay");
    // Shared by three rows: the message has to explain that root is needed and give the order
    // through su, since sudo may not be set up for the account.
    const QString asRoot = QStringLiteral("como administrador (root), por ejemplo con la orden ");
    QTest::newRow("stale lock of another account")
        << Situation::StaleLock
        << QStringList{"ya no está en ejecución", "pertenece a la cuenta root",
                       asRoot + "su -c 'rm "}
        << QStringList{"sudo"};
    QTest::newRow("live holder of another account")
        << Situation::LiveHolder << QStringList{"otro programa lo está usando: el proceso"}
        << QStringList{"rm "};
    // kill(pid, 0) refuses (EPERM) a process of another account: it runs.
    QTest::newRow("number-only lock of a live process of another account")
        << Situation::PidOnlyLiveHolder << QStringList{"otro programa lo está usando: el proceso"}
        << QStringList{"rm "};
    QTest::newRow("link of another account at the lock path")
        << Situation::StrangeLock
        << QStringList{"hay un enlace simbólico", "de la cuenta root", "que apunta a /dev/zero",
                       asRoot + "su -c 'rm "}
        << QStringList{"sudo"};
    QTest::newRow("pseudo-terminal of another account")
        << Situation::TerminalOfRoot
        << QStringList{"pertenece a la cuenta root", "unirse a un grupo no sirve"}
        << QStringList{"adduser"};
    QTest::newRow("port for a group the user is not in")
        << Situation::GroupNotJoined
        << QStringList{"grupo dialout " + asRoot + "su -c 'adduser nobody dialout'",
                       "serial-port = NOMBRE en "}
        << QStringList{"pertenece", "sudo"};
}

// Root prepares the port and its lock, and the probe then tries the port as nobody. The lists
// fetched from the table are local copies, so each case adds the lock path, process number or name
// that is only known once it has been set up.
void TestSerialLine::seenFromAnotherAccount() {
    QFETCH(Situation, situation);
    QFETCH(QStringList, says);
    QFETCH(QStringList, doesNotSay);
    if (::geteuid() != 0)
        QSKIP("needs root, to leave files another account cannot remove");
    QVERIFY(QFile::exists(probeProgram()));
    PtyPair pty;
    QVERIFY(pty.isOpen());
    // Lets nobody pass through the folder to reach the link; otherwise the probe would fail on the
    // folder and not on the situation being tested.
    QVERIFY(::chmod(QFile::encodeName(pty.folder()).constData(), 0755) == 0);
    // The path of the device itself: the cases below change the owner or mode of the
    // pseudo-terminal that the link leads to.
    const QByteArray device = QFile::encodeName(pty.devicePath());
    const QString lock = platform::serialLockPath(pty.slavePath());
    QSerialPort held;
    QProcess sleeper;
    QString expectedPid;
    switch (situation) {
        case Situation::StaleLock: {
            const qint64 gone = finishedProcess();
            QVERIFY(writeFile(lock, qtLock(gone, "Tormelo", QSysInfo::bootUniqueId())));
            expectedPid = QString::number(gone);
            says << lock;
            break;
        }
        case Situation::LiveHolder: {
            QString error;
            // Opened as root and held until the function ends, so the lock belongs to a living
            // process of another account while the probe runs.
            QVERIFY2(platform::openSerialLine(held, pty.slavePath(), &error), qPrintable(error));
            expectedPid = QString::number(QCoreApplication::applicationPid());
            says << QStringLiteral("(%1)").arg(ownProcessName());
            break;
        }
        case Situation::PidOnlyLiveHolder:
            sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
            QVERIFY(sleeper.waitForStarted());
            QVERIFY(writeFile(lock, QByteArray::number(sleeper.processId()) + '\n'));
            expectedPid = QString::number(sleeper.processId());
            says << QStringLiteral("(sleep)");
            break;
        case Situation::StrangeLock:
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), lock));
            says << lock;
            break;
        case Situation::TerminalOfRoot:
            // Mode 0620 lets the owner read and write, the group only write, and others do
            // nothing. Joining the group would still not allow reading, which is why the message
            // must not propose adduser.
            QVERIFY(::chmod(device.constData(), 0620) == 0);
            break;
        case Situation::GroupNotJoined: {
            const group* dialout = ::getgrnam("dialout");
            if (!dialout)
                QSKIP("no dialout group on this machine");
            // Root stays the owner and only the group changes. With mode 0660 membership of
            // dialout is then exactly what nobody lacks, so the advice to join it is right here.
            QVERIFY(::chown(device.constData(), 0, dialout->gr_gid) == 0);
            QVERIFY(::chmod(device.constData(), 0660) == 0);
            break;
        }
    }
    const ProbeOutcome outcome = probe(pty.slavePath(), true);
    const QString out = outcome.text;
    // 1 is a refusal reported by the probe. A hang would give -1, and a failed change of account
    // 99.
    QCOMPARE(outcome.exitCode, 1);
    if (!expectedPid.isEmpty())
        says << QStringLiteral("proceso %1").arg(expectedPid);
    for (const QString& part : says)
        QVERIFY2(out.contains(part), qPrintable(out));
    for (const QString& part : doesNotSay)
        QVERIFY2(!out.contains(part), qPrintable(out));
    // The attempt by nobody must have left the lock in place. The same stale lock is no obstacle
    // to root, which takes it over by opening the port.
    if (situation == Situation::StaleLock) {
        // Root may remove it, and the port opens.
        QVERIFY(QFile::exists(lock));
        QSerialPort port;
        QString error;
        QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    }
    if (situation == Situation::PidOnlyLiveHolder || situation == Situation::StrangeLock) {
        // QFile::exists follows a link to its target, so isSymLink is asked as well, which looks
        // at the link itself.
        QVERIFY(QFileInfo(lock).isSymLink() || QFile::exists(lock));  // left alone
        QFile::remove(lock);
    }
    sleeper.kill();
    sleeper.waitForFinished();
}

// Whatever another account may put at the lock path (the lock folder is
// writable by all): each is looked at without following it, reading it to its
// end or waiting on it, and either the port opens or the message names what is
// there, whose it is and how to remove it; nothing there is removed but a
// lock whose holder has ended. Run in a process of its own, killed if it hangs.
void TestSerialLine::whatStandsAtTheLockPath_data() {
    QTest::addColumn<AtLockPath>("at");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QStringList>("says");  // {lock}: the lock's path; {owner}: this account
    // {lock} and {owner} are filled in by the test, because the lock path is not known until the
    // row has its own pseudo-terminal.
    const QString remove = QStringLiteral("Bórrelo con la orden rm {lock}, y vuelva a iniciar");
    QTest::newRow("link to /dev/zero")
        << AtLockPath::LinkToZero << false
        << QStringList{
               "hay un enlace simbólico, {lock}, de la cuenta {owner}, que apunta a "
               "/dev/zero; un archivo de bloqueo nunca es un enlace",
               remove};
    QTest::newRow("dangling link")
        << AtLockPath::DanglingLink << false
        << QStringList{"hay un enlace simbólico, {lock}, de la cuenta {owner}, que apunta a ",
                       ", que no existe;", remove};
    QTest::newRow("FIFO") << AtLockPath::Fifo << false
                          << QStringList{
                                 "hay una tubería con nombre (FIFO), {lock}, de la cuenta "
                                 "{owner}",
                                 "Bórrela con la orden rm {lock}, "};
    QTest::newRow("folder") << AtLockPath::Folder << false
                            << QStringList{"hay una carpeta, {lock}, de la cuenta {owner}",
                                           "Bórrela con la orden rm -r {lock}, "};
    QTest::newRow("empty file") << AtLockPath::EmptyFile << false
                                << QStringList{
                                       "su archivo de bloqueo, {lock}, de la cuenta "
                                       "{owner}, está vacío",
                                       remove};
    QTest::newRow("garbage") << AtLockPath::Garbage << false
                             << QStringList{
                                    "su archivo de bloqueo, {lock}, de la cuenta {owner}, "
                                    "no contiene el número de un proceso",
                                    remove};
    QTest::newRow("too big for a lock")
        << AtLockPath::TooBig << false
        << QStringList{"su archivo de bloqueo, {lock}, de la cuenta {owner}, tiene 65541 bytes",
                       remove};
    QTest::newRow("number-only lock of a live unrelated process")
        << AtLockPath::UnrelatedLiveProcess << false << QStringList{};
    QTest::newRow("number reused by an unrelated process")
        << AtLockPath::NumberReusedByAnother << true << QStringList{};
    QTest::newRow("dead process") << AtLockPath::DeadProcess << true << QStringList{};
    QTest::newRow("live station") << AtLockPath::LiveStation << false << QStringList{};
    // Its program never took the file's flock: the number alone says it runs.
    QTest::newRow("five-line lock of a live process, no flock")
        << AtLockPath::FiveLinesNoFlock << false << QStringList{};
    // The number in the file is nobody's here (as from another pid namespace),
    // but a live process holds the file's flock.
    QTest::newRow("flock held under a number not seen here")
        << AtLockPath::FlockUnderUnseenNumber << false << QStringList{};
}

void TestSerialLine::whatStandsAtTheLockPath() {
    QFETCH(AtLockPath, at);
    QFETCH(bool, opens);
    QFETCH(QStringList, says);
    PtyPair pty;
    QVERIFY(pty.isOpen());
    const QString lock = platform::serialLockPath(pty.slavePath());
    const QByteArray local = QFile::encodeName(lock);
    const QByteArray boot = QSysInfo::bootUniqueId();
    QProcess other;
    QSerialPort held;
    int flocked = -1;
    qint64 holderPid = 0;
    QString holderName;
    // Starts a process that is certain to outlive the probe, and records its number and name for
    // the message check. A failed start leaves holderPid at 0 and returns false.
    auto startOther = [&] {
        other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        holderPid = other.waitForStarted() ? other.processId() : 0;
        holderName = QStringLiteral("sleep");
        return holderPid > 0;
    };
    switch (at) {
        case AtLockPath::LinkToZero:
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), lock));
            break;
        case AtLockPath::DanglingLink:
            // Nothing is ever created under this name, so the link exists while its target does
            // not.
            QVERIFY(QFile::link(pty.folder() + QStringLiteral("/nada"), lock));
            break;
        case AtLockPath::Fifo:
            QVERIFY(::mkfifo(local.constData(), 0644) == 0);
            break;
        case AtLockPath::Folder:
            QVERIFY(::mkdir(local.constData(), 0755) == 0);
            break;
        case AtLockPath::EmptyFile:
            QVERIFY(writeFile(lock, QByteArray()));
            break;
        case AtLockPath::Garbage:
            // The length is given because the content is bytes, not text: 4 letters, 2 bytes that
            // are no digits, and a line end make 7.
            QVERIFY(writeFile(lock, QByteArray("hola\x01\xfe\n", 7)));
            break;
        case AtLockPath::TooBig:
            // 5 bytes for "4242\n" plus 64 * 1024 = 65536 more make the 65541 the message must
            // state. The start looks like a valid lock, so the size has to be what refuses it.
            QVERIFY(writeFile(lock, QByteArray("4242\n") + QByteArray(64 * 1024, '7')));
            break;
        case AtLockPath::UnrelatedLiveProcess:
            QVERIFY(startOther());
            QVERIFY(writeFile(lock, QByteArray::number(holderPid) + '\n'));
            break;
        case AtLockPath::NumberReusedByAnother:
            QVERIFY(startOther());
            // holderPid is set here although the port must open; it is only used for the message
            // in the branch for refusals.
            QVERIFY(writeFile(lock, qtLock(holderPid, "Tormelo", boot)));
            break;
        case AtLockPath::DeadProcess:
            QVERIFY(writeFile(lock, qtLock(finishedProcess(), "Tormelo", boot)));
            break;
        case AtLockPath::LiveStation: {
            QString error;
            QVERIFY2(platform::openSerialLine(held, pty.slavePath(), &error), qPrintable(error));
            holderPid = QCoreApplication::applicationPid();
            holderName = ownProcessName();
            break;
        }
        case AtLockPath::FiveLinesNoFlock:
            QVERIFY(startOther());
            // Here number and program name both match the running sleep, unlike in
            // NumberReusedByAnother, so the lock stands.
            QVERIFY(writeFile(lock, qtLock(holderPid, "sleep", boot)));
            break;
        case AtLockPath::FlockUnderUnseenNumber:
            QVERIFY(writeFile(lock, qtLock(finishedProcess(), "Tormelo", boot)));
            // A flock belongs to the open file, and a child that inherited the descriptor would
            // share it. O_CLOEXEC keeps it from passing to the probe, so the probe meets a lock
            // held by someone else.
            flocked = ::open(local.constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(flocked >= 0 && ::flock(flocked, LOCK_EX) == 0);
            // The message must name the process that really holds the flock, which is this test,
            // and not the ended one whose number is written in the file.
            holderPid = QCoreApplication::applicationPid();
            holderName = ownProcessName();
            break;
    }
    const ProbeOutcome out = probe(pty.slavePath(), false);
    qInfo("%s: %lld ms", QTest::currentDataTag(), out.ms);
    if (opens) {
        QCOMPARE(out.text, QStringLiteral("abierto"));
        QCOMPARE(out.exitCode, 0);
        QVERIFY(!QFileInfo::exists(lock));  // its own, removed as it ended
    } else {
        QCOMPARE(out.exitCode, 1);
        QVERIFY2(out.text.startsWith(
                     QStringLiteral("No se pudo abrir el puerto serie %1: ").arg(pty.slavePath())),
                 qPrintable(out.text));
        const QString owner = accountName(::geteuid());
        for (QString part : says) {
            part.replace(QStringLiteral("{lock}"), lock).replace(QStringLiteral("{owner}"), owner);
            QVERIFY2(out.text.contains(part), qPrintable(out.text));
        }
        // Where a live process holds the port, the message must name it exactly and ask for it to
        // be closed. Where holderPid is 0, there is only an odd object at the path, and blaming
        // another program would mislead the user.
        if (holderPid > 0)
            QVERIFY2(out.text.contains(QStringLiteral("otro programa lo está usando: el proceso "
                                                      "%1 (%2). Cierre ese programa.")
                                           .arg(holderPid)
                                           .arg(holderName)),
                     qPrintable(out.text));
        else
            QVERIFY2(!out.text.contains(QStringLiteral("otro programa")), qPrintable(out.text));
        QVERIFY2(!out.text.contains(QStringLiteral("sudo")), qPrintable(out.text));
        QVERIFY2(out.text.contains(QStringLiteral("--serial-port NOMBRE")) &&
                     out.text.contains(QStringLiteral("serial-port = NOMBRE en ")),
                 qPrintable(out.text));
        // lstat looks at the link itself, so the dangling link is found too; stat would follow it
        // and fail.
        struct stat left {};
        QVERIFY2(::lstat(local.constData(), &left) == 0, "what was there is left alone");
    }
    if (flocked >= 0)
        ::close(flocked);
    held.close();
    // rmdir removes only an empty folder and fails on any other kind of file, which unlink then
    // removes. After a row that opens the port nothing is left, and both calls fail without
    // effect.
    if (::rmdir(local.constData()) != 0)
        ::unlink(local.constData());
    other.kill();
    other.waitForFinished();
}

// The port is opened inside a pid namespace of its own, where the number in
// the lock names nobody: the live flock still says the port is in use.
void TestSerialLine::lockHeldFromAnotherPidNamespace() {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (::geteuid() != 0 || unshare.isEmpty())
        QSKIP("needs root and unshare, for a pid namespace of its own");
    PtyPair pty;
    QVERIFY(pty.isOpen());
    const QString lock = platform::serialLockPath(pty.slavePath());
    const qint64 self = QCoreApplication::applicationPid();
    // The lock names this running test and its flock is taken below, so seen from this namespace
    // it is a perfectly ordinary held lock.
    QVERIFY(writeFile(lock, qtLock(self, "test_serial_line", QSysInfo::bootUniqueId())));
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
    QProcess child;
    // A new pid namespace applies only to children, hence --fork, and --mount-proc gives the probe
    // a /proc that lists only the processes of that namespace.
    child.start(unshare, {QStringLiteral("--pid"), QStringLiteral("--fork"),
                          QStringLiteral("--mount-proc"), probeProgram(), pty.slavePath()});
    QVERIFY(child.waitForFinished(5000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // Kept for the skip message: when unshare itself is not allowed to work, the probe never runs
    // and standard output stays empty.
    const QByteArray refused = child.readAllStandardError();
    ::close(fd);
    QFile::remove(lock);
    if (out.isEmpty())
        QSKIP(qPrintable(QStringLiteral("unshare refused: ") + QString::fromLocal8Bit(refused)));
    QVERIFY2(out.contains(QStringLiteral("otro programa lo está usando: un proceso en ejecución "
                                         "tiene tomado su archivo de bloqueo %1, que lo nombra "
                                         "como proceso %2, un número que no se ve desde aquí")
                              .arg(lock)
                              .arg(self)),
             qPrintable(out));
    QCOMPARE(child.exitCode(), 1);
}

// A program killed while holding a pseudo-terminal whose other end stays open
// (a socat cable) leaves the terminal marked for its sole use: the kernel then
// refuses every other open with "busy" although no program is using it. Root
// passes over the mark, so as root the programs run as nobody.
void TestSerialLine::terminalLeftExclusive() {
    PtyPair pty;
    QVERIFY(pty.isOpen());
    const bool asNobody = ::geteuid() == 0;
    if (asNobody) {
        // nobody needs passage through the folder and both read and write access to the terminal;
        // otherwise the holder could not open the port in the first place.
        QVERIFY(::chmod(QFile::encodeName(pty.folder()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(pty.devicePath()).constData(), 0666) == 0);
    }
    const QString lock = platform::serialLockPath(pty.slavePath());
    QProcess holder;
    if (asNobody)
        holder.setChildProcessModifier(becomeNobody);
    holder.start(probeProgram(), {QStringLiteral("--hold"), pty.slavePath()});
    // Waits for the probe to report the port as open. Killing it sooner could leave neither the
    // lock nor the mark behind.
    QVERIFY(holder.waitForReadyRead(5000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("abierto"));
    const qint64 killed = holder.processId();
    // SIGKILL cannot be caught, so no closing code runs in the holder, unlike the signals in
    // signalClosesThePortFirst.
    QVERIFY(::kill(pid_t(killed), SIGKILL) == 0);
    QVERIFY(holder.waitForFinished());
    QCOMPARE(platform::readLockHolder(lock).pid, killed);

    const ProbeOutcome next = probe(pty.slavePath(), asNobody);
    QCOMPARE(next.exitCode, 1);
    for (const QString& part :
         {QStringLiteral("No se pudo abrir el puerto serie %1: el puerto está marcado para uso "
                         "exclusivo por un programa que terminó sin liberarlo, el proceso %2 "
                         "(serial_open_probe) según el archivo de bloqueo que dejó: ")
              .arg(pty.slavePath())
              .arg(killed),
          QStringLiteral("desconectar y volver a conectar el adaptador USB"),
          QStringLiteral("reiniciar el programa que ofrece el pseudo-terminal"),
          QStringLiteral("reiniciar el ordenador"), QStringLiteral("--serial-port NOMBRE"),
          QStringLiteral("serial-port = NOMBRE en ")})
        QVERIFY2(next.text.contains(part), qPrintable(next.text));
    QVERIFY2(!next.text.contains(QStringLiteral("otro programa")), qPrintable(next.text));
    // The dead holder's lock went with that try; the mark is all that is left.
    QVERIFY(!QFileInfo::exists(lock));
    // Takes the mark off from this side. That the same probe then succeeds shows that the mark
    // alone was in the way.
    pty.clearSoleUse();
    QCOMPARE(probe(pty.slavePath(), asNobody).text, QStringLiteral("abierto"));
}

void TestSerialLine::signalClosesThePortFirst() {
    PtyPair pty;
    QSerialPort port;
    QString error;
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    const QString lock = platform::serialLockPath(pty.slavePath());
    QVERIFY(QFile::exists(lock));
    int code = 0;
    bool lockGone = false;
    // The handler records the state at the moment it is called, so lockGone is true only if the
    // port was closed and its lock removed before that.
    platform::setProgramEndHandler([&](int c) {
        code = c;
        lockGone = !QFile::exists(lock) && !port.isOpen();
    });
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        // The previous signal closed the port, so the second and third rounds open it again.
        QVERIFY(port.isOpen() || platform::openSerialLine(port, pty.slavePath(), &error));
        code = 0;
        QVERIFY(::raise(number) == 0);
        // The handler need not have run when raise returns, so the event loop is run until the
        // code arrives. The codes follow the shell's habit of 128 plus the signal number: 143 for
        // SIGTERM, 130 for SIGINT and 129 for SIGHUP.
        QTRY_COMPARE(code, 128 + number);
        QVERIFY(lockGone);
    }
    // The handler refers to local variables of this function, so it must be taken away before they
    // go out of scope.
    platform::setProgramEndHandler({});
}

// Runs the tests with a QCoreApplication, so no display is needed while serial ports and processes
// still have an event loop. The moc file is included below because the class with Q_OBJECT is
// defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestSerialLine)
#include "test_serial_line.moc"
