// The serial port set-up and its text, on a real pseudo-terminal pair.
#include "program_end.h"
#include "pty_pair.h"
#include "serial_line.h"
#include "serial_lock.h"

#include <QtTest>

#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QSysInfo>
#include <QTemporaryDir>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process number that was in use a moment ago and is free now.
qint64 finishedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The name a holder is shown by: the kernel keeps the first 15 characters.
QString ownProcessName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The lock as QLockFile writes it, for the process number and boot given.
QByteArray qtLock(qint64 pid, const QByteArray& program, const QByteArray& boot) {
    return QByteArray::number(pid) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() +
           '\n' + QSysInfo::machineUniqueId() + '\n' + boot + '\n';
}

const uid_t kNobody = 65534;

// How the port stands against the account that opens it.
enum class Situation { StaleLock, LiveHolder, TerminalOfRoot, GroupNotJoined };

}  // namespace

Q_DECLARE_METATYPE(Situation)

class TestSerialLine : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

  private slots:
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
    connect(&port, &QSerialPort::errorOccurred, this, [&](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError)
            ++errors;
    });
    QVERIFY(port.isOpen());
    QCOMPARE(port.openMode(), QIODevice::ReadWrite);
    // The refused DTR ioctl of the pseudo-terminal is not left behind as an error.
    QCOMPARE(port.error(), QSerialPort::NoError);
    QCOMPARE(port.baudRate(), 9600);
    QCOMPARE(port.parity(), QSerialPort::NoParity);
    QCOMPARE(port.dataBits(), QSerialPort::Data8);
    QCOMPARE(port.stopBits(), QSerialPort::OneStop);
    QCOMPARE(port.flowControl(), QSerialPort::NoFlowControl);
    QCOMPARE(port.readBufferSize(), qint64(1024));
    QCOMPARE(errors, 0);
}

void TestSerialLine::textTravelsAsWindows1252() {
    PtyPair pty;
    QSerialPort port;
    QString error;
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    qint64 writes = 0;
    connect(&port, &QSerialPort::bytesWritten, this, [&](qint64) { ++writes; });

    platform::writeText(port, QStringLiteral("PI\u00D1A#"));
    QCOMPARE(pty.waitForBytes(5).toHex(' '), QByteArray("50 49 d1 41 23"));

    // A whole frame leaves as one write.
    const QString frame = QStringLiteral("MANZANA#UVA#Pozo 1#Pozo 2#@");
    writes = 0;
    platform::writeText(port, frame);
    // Nothing was queued before it, so it went to the line at once.
    QCOMPARE(port.bytesToWrite(), qint64(0));
    QCOMPARE(pty.waitForBytes(27), frame.toLatin1());
    QVERIFY(writes <= 1);

    QCOMPARE(platform::readAllText(port), QString());
    QVERIFY(pty.write(QByteArray::fromHex("50 49 D1 41 23 80 00 40")));
    QTRY_COMPARE(port.bytesAvailable(), qint64(8));
    QCOMPARE(platform::readAllText(port),
             QStringLiteral("PI\u00D1A#\u20AC") + QChar(0) + QStringLiteral("@"));
}

void TestSerialLine::failuresNameThePortAndTheOption_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing, full path") << "/dev/ttySARVELO9"
                                        << "/dev/ttySARVELO9"
                                        << "no existe";
    QTest::newRow("missing, looked up under /dev") << "ttySARVELO9"
                                                   << "/dev/ttySARVELO9"
                                                   << "no existe";
}

void TestSerialLine::failuresNameThePortAndTheOption() {
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, cause);
    QSerialPort port;
    QString error;
    QVERIFY(!platform::openSerialLine(port, name, &error));
    QVERIFY(!port.isOpen());
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(cause), qPrintable(error));
    QVERIFY2(error.contains("--serial-port"), qPrintable(error));
}

void TestSerialLine::portInUse() {
    PtyPair pty;
    QSerialPort first;
    QString error;
    QVERIFY2(platform::openSerialLine(first, pty.slavePath(), &error), qPrintable(error));
    QSerialPort second;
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
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error, QIODevice::WriteOnly),
             qPrintable(error));
    QCOMPARE(port.openMode(), QIODevice::WriteOnly);
    int errors = 0;
    connect(&port, &QSerialPort::errorOccurred, this, [&](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError)
            ++errors;
    });
    pty.closeMaster();
    // A port polled for reading reports a read error on every turn of the
    // event loop once the other end is gone; one that only writes hears nothing.
    QElapsedTimer watch;
    watch.start();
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
    QVERIFY(lock.endsWith(QStringLiteral("/LCK..") +
                          QString(pty.slavePath()).replace(QLatin1Char('/'), QLatin1Char('_'))));
    QVERIFY(lock != platform::serialLockPath(pty.devicePath()));
    QVERIFY2(QFile::exists(lock), qPrintable(lock));
    port.close();
    QVERIFY(!QFile::exists(lock));
}

void TestSerialLine::staleLockIsTakenOver_data() {
    QTest::addColumn<QByteArray>("content");
    const qint64 gone = finishedProcess();
    const QByteArray boot = QSysInfo::bootUniqueId();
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
    QVERIFY(platform::readLockHolder(lock).pid == QCoreApplication::applicationPid());
    port.close();
    QVERIFY(!QFile::exists(lock));
    other.kill();
    other.waitForFinished();
}

void TestSerialLine::liveHolderIsNamed() {
    // Another program holding the port, with a lock in the old form.
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(sleeper.waitForStarted());
    PtyPair pty;
    const QString lock = platform::serialLockPath(pty.slavePath());
    QVERIFY(writeFile(lock, QByteArray::number(sleeper.processId()) + '\n'));
    QSerialPort port;
    QString error;
    QVERIFY(!platform::openSerialLine(port, pty.slavePath(), &error));
    QVERIFY2(error.contains(QStringLiteral("otro programa lo está usando: el proceso %1 (sleep)")
                                .arg(sleeper.processId())),
             qPrintable(error));
    QVERIFY(QFile::exists(lock));  // not touched
    sleeper.kill();
    sleeper.waitForFinished();
    // Gone now: the same lock is taken over.
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    port.close();
    QVERIFY(!QFile::exists(lock));
}

void TestSerialLine::staleLockMessage_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("command");
    QTest::newRow("plain") << "/var/lock/LCK..ttyS0"
                           << "sudo rm /var/lock/LCK..ttyS0";
    QTest::newRow("space and quote") << "/var/lock/LCK.._tmp_a b'c_ttyS0"
                                     << "sudo rm '/var/lock/LCK.._tmp_a b'\\''c_ttyS0'";
}

void TestSerialLine::staleLockMessage() {
    QFETCH(QString, path);
    QFETCH(QString, command);
    const QString text = platform::staleLockCause(path, 4242);
    QVERIFY2(text.contains(QStringLiteral("archivo de bloqueo %1 ").arg(path)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("proceso 4242, que ya no está en ejecución")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("orden %1 ").arg(command)), qPrintable(text));
}

void TestSerialLine::notALineIsRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("pseudo-terminal multiplexer") << "/dev/ptmx";
    QTest::newRow("null device") << "/dev/null";
    QTest::newRow("folder") << dir_.path();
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
    QTest::newRow("stale lock of another account")
        << Situation::StaleLock << QStringList{"ya no está en ejecución", "sudo rm "}
        << QStringList{};
    QTest::newRow("live holder of another account")
        << Situation::LiveHolder << QStringList{"otro programa lo está usando: el proceso"}
        << QStringList{"sudo rm"};
    QTest::newRow("pseudo-terminal of another account")
        << Situation::TerminalOfRoot
        << QStringList{"pertenece a la cuenta root", "unirse a un grupo no sirve"}
        << QStringList{"adduser"};
    QTest::newRow("port for a group the user is not in")
        << Situation::GroupNotJoined << QStringList{"grupo dialout (sudo adduser $USER dialout)"}
        << QStringList{"pertenece"};
}

void TestSerialLine::seenFromAnotherAccount() {
    QFETCH(Situation, situation);
    QFETCH(QStringList, says);
    QFETCH(QStringList, doesNotSay);
    if (::geteuid() != 0)
        QSKIP("needs root, to leave files another account cannot remove");
    const QString probe = QCoreApplication::applicationDirPath() + "/serial_open_probe";
    QVERIFY(QFile::exists(probe));
    PtyPair pty;
    QVERIFY(pty.isOpen());
    QVERIFY(::chmod(QFile::encodeName(pty.folder()).constData(), 0755) == 0);
    const QByteArray device = QFile::encodeName(pty.devicePath());
    const QString lock = platform::serialLockPath(pty.slavePath());
    QSerialPort held;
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
            QVERIFY2(platform::openSerialLine(held, pty.slavePath(), &error), qPrintable(error));
            expectedPid = QString::number(QCoreApplication::applicationPid());
            says << QStringLiteral("(%1)").arg(ownProcessName());
            break;
        }
        case Situation::TerminalOfRoot:
            QVERIFY(::chmod(device.constData(), 0620) == 0);
            break;
        case Situation::GroupNotJoined: {
            const group* dialout = ::getgrnam("dialout");
            if (!dialout)
                QSKIP("no dialout group on this machine");
            QVERIFY(::chown(device.constData(), 0, dialout->gr_gid) == 0);
            QVERIFY(::chmod(device.constData(), 0660) == 0);
            break;
        }
    }
    QProcess child;
    child.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(99);
    });
    child.start(probe, {pty.slavePath()});
    QVERIFY(child.waitForFinished(10000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QCOMPARE(child.exitCode(), 1);
    if (!expectedPid.isEmpty())
        says << QStringLiteral("proceso %1").arg(expectedPid);
    for (const QString& part : says)
        QVERIFY2(out.contains(part), qPrintable(out));
    for (const QString& part : doesNotSay)
        QVERIFY2(!out.contains(part), qPrintable(out));
    if (situation == Situation::StaleLock) {
        // Root may remove it, and the port opens.
        QVERIFY(QFile::exists(lock));
        QSerialPort port;
        QString error;
        QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    }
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
    platform::setProgramEndHandler([&](int c) {
        code = c;
        lockGone = !QFile::exists(lock) && !port.isOpen();
    });
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        QVERIFY(port.isOpen() || platform::openSerialLine(port, pty.slavePath(), &error));
        code = 0;
        QVERIFY(::raise(number) == 0);
        QTRY_COMPARE(code, 128 + number);
        QVERIFY(lockGone);
    }
    platform::setProgramEndHandler({});
}

QTEST_GUILESS_MAIN(TestSerialLine)
#include "test_serial_line.moc"
