// SPDX-License-Identifier: GPL-3.0-or-later
// The station killed with SIGKILL while it stores time changes, again and
// again at random moments: after every kill the catalogue opens, passes
// SQLite's integrity check, and each crop holds the value of its last
// completed change, or for the change cut short its old or its new value.
// And the same station refused its change: the process ends with code 1.
//
// SARVELO_FAULT_KILLS sets the number of kills (default sized for CI);
// SARVELO_FAULT_SEED repeats a run.
#include "platform/serial/serial_lock.h"
#include "station/catalogue/catalogue.h"
#include "tests/faults/time_change_sequence.h"
#include "tests/support/pty_pair.h"
#include "tests/support/station_fixture.h"
#include "tests/support/temp_catalogue.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

// The changer's process, the read end of its standard output and the write
// end of its standard input.
struct Changer {
    pid_t pid = -1;
    FILE* out = nullptr;
    int in = -1;
};

QString logOf(const QString& catalogue) {
    return catalogue + QStringLiteral(".log");
}

QByteArray logText(const QString& catalogue) {
    QFile file(logOf(catalogue));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Changer startChanger(const QString& catalogue, const QString& port, long long firstChange,
                     const QByteArrayList& more = {}) {
    int out[2];
    int in[2];
    if (::pipe(out) != 0)
        return {};
    if (::pipe(in) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    const QByteArray program =
        QFile::encodeName(QCoreApplication::applicationDirPath() + "/fault_time_changer");
    QByteArrayList args{program, QFile::encodeName(catalogue), QFile::encodeName(port),
                        QByteArray::number(firstChange)};
    args += more;
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(in[0], STDIN_FILENO);
        // What it says on its standard error is kept beside the catalogue.
        const QByteArray log = QFile::encodeName(logOf(catalogue));
        const int err = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0)
            ::dup2(err, STDERR_FILENO);
        for (int fd : {out[0], out[1], in[0], in[1]})
            ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(in[1]);
        return {};
    }
    return {pid, ::fdopen(out[0], "r"), in[1]};
}

// The next line, without its end; empty at the end of the output.
QByteArray nextLine(FILE* out) {
    char buf[128];
    if (!std::fgets(buf, sizeof buf, out))
        return {};
    return QByteArray(buf).trimmed();
}

// What happens to the catalogue file before the change is stored.
enum class FileFault { ReadOnly, Deleted };

}  // namespace

Q_DECLARE_METATYPE(FileFault)

class TestKillDuringTimeChange : public QObject {
    Q_OBJECT
  private slots:
    void killedAgainAndAgain();
    void refusedChangeEndsTheProcess_data();
    void refusedChangeEndsTheProcess();
};

void TestKillDuringTimeChange::killedAgainAndAgain() {
    const int kills = qEnvironmentVariableIsSet("SARVELO_FAULT_KILLS")
                          ? qEnvironmentVariableIntValue("SARVELO_FAULT_KILLS")
                          : 600;
    const quint32 seed = qEnvironmentVariableIsSet("SARVELO_FAULT_SEED")
                             ? quint32(qEnvironmentVariableIntValue("SARVELO_FAULT_SEED"))
                             : QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("kills: %d, seed: %u", kills, seed);

    TempCatalogue catalogue;
    QVERIFY(catalogue.isValid());
    const QString path = catalogue.path();
    const QStringList& crops = time_changes::crops();
    std::map<QString, int> held;  // what each crop must hold now
    for (int k = 0; k < crops.size(); ++k) {
        held[crops[k]] = time_changes::initialHours(k);
        QVERIFY(execOnCatalogue(path, "UPDATE cultivo SET tiempo = ? WHERE nombre = ?",
                                {held[crops[k]], crops[k]}));
    }

    // One line for every changer: a killed one leaves its lock, which the next
    // takes over, and the last is removed here.
    PtyPair line;
    QVERIFY(line.isOpen());
    const QString lock = platform::serialLockPath(line.slavePath());
    auto removeLock = qScopeGuard([&] { QFile::remove(lock); });

    long long nextChange = 0;
    int cutShort = 0;        // kills with a change begun and not reported done
    int cutShortStored = 0;  // of those, the change was in the file
    int hotJournals = 0;     // kills inside SQLite's transaction: a journal to roll back
    for (int kill = 0; kill < kills; ++kill) {
        const QByteArray context =
            QStringLiteral("kill %1 of run with seed %2").arg(kill).arg(seed).toUtf8();
        Changer changer = startChanger(path, line.slavePath(), nextChange);
        QVERIFY(changer.pid > 0 && changer.out);
        QCOMPARE(nextLine(changer.out), QByteArray("R"));
        // Some changes go by, then the kill falls anywhere within one.
        const int begun = 1 + int(random.bounded(24));
        QByteArrayList lines;
        while (lines.count() < 2 * begun - 1) {
            const QByteArray line = nextLine(changer.out);
            QVERIFY2(!line.isEmpty(), context.constData());
            lines << line;
        }
        ::usleep(random.bounded(4000u));
        ::kill(changer.pid, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(changer.pid, &status, 0), changer.pid);
        for (QByteArray line = nextLine(changer.out); !line.isEmpty(); line = nextLine(changer.out))
            lines << line;
        std::fclose(changer.out);
        ::close(changer.in);
        // The killed program could not give the line back: for the next one.
        line.clearSoleUse();
        line.readAvailable();
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                 (context + ": " + logText(path)).constData());

        // Changes done are held; the one begun and not done may be either.
        long long inFlight = -1;
        for (const QByteArray& line : lines) {
            const long long change = line.mid(2).toLongLong();
            if (line.startsWith("B ")) {
                inFlight = change;
            } else {
                QVERIFY2(line.startsWith("D ") && change == inFlight, context.constData());
                held[crops[time_changes::slotOf(change)]] = time_changes::hoursOf(change);
                inFlight = -1;
                nextChange = change + 1;
            }
        }
        hotJournals += QFile::exists(path + "-journal") ? 1 : 0;

        QString error;
        const std::unique_ptr<Catalogue> opened = Catalogue::open(path, &error);
        QVERIFY2(opened, qPrintable(error));
        for (int k = 0; k < crops.size(); ++k) {
            const auto record = opened->lookup(crops[k]);
            QVERIFY2(record, qPrintable(record.message()));
            const int value = record->tiempo.toInt();
            if (inFlight >= 0 && time_changes::slotOf(inFlight) == k) {
                const int newValue = time_changes::hoursOf(inFlight);
                QVERIFY2(value == held[crops[k]] || value == newValue,
                         qPrintable(QStringLiteral("%1: %2 holds %3, not %4 or %5")
                                        .arg(QString::fromUtf8(context), crops[k])
                                        .arg(value)
                                        .arg(held[crops[k]])
                                        .arg(newValue)));
                ++cutShort;
                if (value == newValue) {
                    ++cutShortStored;
                    held[crops[k]] = newValue;
                }
            } else {
                QCOMPARE(value, held[crops[k]]);
            }
        }
        if (inFlight >= 0)
            nextChange = inFlight + 1;
        QVariant integrity;
        QVERIFY(execOnCatalogue(path, "PRAGMA integrity_check", {}, &integrity));
        QCOMPARE(integrity.toString(), QStringLiteral("ok"));
    }
    qInfo(
        "%d kills, %lld changes stored; %d kills with a change begun and not done (%d of them "
        "stored), %d inside the transaction (journal rolled back); integrity ok each time",
        kills, nextChange, cutShort, cutShortStored, hotJournals);
}

// The station's own end of the program, not a test's stand-in: a change the
// catalogue refuses ends the process with code 1 before the change returns,
// and leaves the file as it was.
void TestKillDuringTimeChange::refusedChangeEndsTheProcess_data() {
    QTest::addColumn<FileFault>("fault");
    QTest::newRow("read-only") << FileFault::ReadOnly;
    QTest::newRow("deleted") << FileFault::Deleted;
}

void TestKillDuringTimeChange::refusedChangeEndsTheProcess() {
    QFETCH(FileFault, fault);
    TempCatalogue catalogue;
    QVERIFY(catalogue.isValid());
    const QString path = catalogue.path();
    PtyPair line;
    QVERIFY(line.isOpen());
    Changer changer = startChanger(path, line.slavePath(), 0, {"1", "go"});
    QVERIFY(changer.pid > 0 && changer.out);
    QCOMPARE(nextLine(changer.out), QByteArray("R"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    if (fault == FileFault::ReadOnly)
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    else
        QVERIFY(QFile::remove(path));
    QCOMPARE(::write(changer.in, "g", 1), ssize_t(1));

    QByteArrayList lines;
    for (QByteArray line = nextLine(changer.out); !line.isEmpty(); line = nextLine(changer.out))
        lines << line;
    std::fclose(changer.out);
    ::close(changer.in);
    int status = 0;
    QCOMPARE(::waitpid(changer.pid, &status, 0), changer.pid);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 1, logText(path).constData());
    QCOMPARE(lines, QByteArrayList{"B 0"});
    if (fault == FileFault::Deleted) {
        QVERIFY(!QFile::exists(path));
    } else {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
}

QTEST_GUILESS_MAIN(TestKillDuringTimeChange)
#include "test_kill_during_time_change.moc"
