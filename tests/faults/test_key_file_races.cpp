// SPDX-License-Identifier: GPL-3.0-or-later
// The web console's key file when several stations start at once: the built
// Tormelo, eight processes at a time on one settings folder, twenty rounds.
// Nothing here gives a run a true reason to fail (the folder is the test's
// own, the disk has room), so every run must succeed: a failure would be a
// false message. After each round the file is one whole key, 0600, of this
// account, with no temporary file left beside it.
#include <QtTest>

#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

constexpr int kAtOnce = 8;
constexpr int kRounds = 20;

QString station() {
    QString bin = qEnvironmentVariable("SARVELO_BIN");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    return bin + QStringLiteral("/Tormelo");
}

struct Ran {
    int exitCode = -1;
    bool crashed = false;
    QString out, err;
};

// The runs started one after another without waiting, then all awaited:
// each argument list is one Tormelo.
std::vector<Ran> runAtOnce(const QString& configHome, const std::vector<QStringList>& runs) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& args : runs) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(station(), args);
        processes.push_back(std::move(p));
    }
    std::vector<Ran> ran;
    for (auto& p : processes) {
        Ran r;
        if (!p->waitForFinished(30000)) {
            r.err = QStringLiteral("(no terminó o no arrancó: %1)").arg(p->errorString());
            p->kill();
            p->waitForFinished();
        } else {
            r.crashed = p->exitStatus() != QProcess::NormalExit;
            r.exitCode = p->exitCode();
        }
        r.out = QString::fromUtf8(p->readAllStandardOutput());
        r.err += QString::fromUtf8(p->readAllStandardError());
        ran.push_back(r);
    }
    return ran;
}

// The key of the file, or why the file is not one whole 0600 key of ours.
QString wholeKey(const QString& folder, QString* why) {
    const QString path = folder + QStringLiteral("/clave-web");
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *why = QStringLiteral("no hay clave");
        return QString();
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0600) {
        *why = QStringLiteral("modo %1, dueño %2").arg(st.st_mode, 0, 8).arg(st.st_uid);
        return QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return QString();
    }
    const QByteArray text = file.readAll();
    static const QRegularExpression kWhole(QStringLiteral("^[0-9a-f]{32}\n$"));
    if (!kWhole.match(QString::fromLatin1(text)).hasMatch()) {
        *why = QStringLiteral("contenido «%1»").arg(QString::fromLatin1(text.toHex()));
        return QString();
    }
    const QStringList beside = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot);
    if (beside != QStringList{QStringLiteral("clave-web")}) {
        *why = QStringLiteral("hay más en la carpeta: %1").arg(beside.join(QStringLiteral(", ")));
        return QString();
    }
    return QString::fromLatin1(text.trimmed());
}

// The key a --web-address run printed (after '#' in its addresses), all its
// lines agreeing; empty if none or they differ.
QString printedKey(const QString& out) {
    static const QRegularExpression kAddress(QStringLiteral("^http://\\S+/#([0-9a-f]{32})$"),
                                             QRegularExpression::MultilineOption);
    QSet<QString> keys;
    for (auto it = kAddress.globalMatch(out); it.hasNext();)
        keys.insert(it.next().captured(1));
    return keys.size() == 1 ? *keys.begin() : QString();
}

QString described(const std::vector<Ran>& ran) {
    QStringList lines;
    for (const Ran& r : ran)
        lines << QStringLiteral("código %1%2: %3%4")
                     .arg(r.exitCode)
                     .arg(r.crashed ? QStringLiteral(" (señal)") : QString())
                     .arg(r.err.trimmed(), r.out.left(200).trimmed());
    return lines.join(QLatin1Char('\n'));
}

// Every round is run, whatever the earlier ones gave, and the end sums them
// up: how many runs failed, how many rounds left no whole key, and the
// first things seen.
struct Tally {
    int runs = 0, failedRuns = 0, badRounds = 0;
    QStringList seen;

    void run(bool ok, int round, const std::vector<Ran>& ran) {
        ++runs;
        if (!ok) {
            ++failedRuns;
            if (seen.size() < 6)
                seen << QStringLiteral("ronda %1:\n%2").arg(round).arg(described(ran));
        }
    }
    void file(bool ok, int round, const QString& why) {
        if (!ok) {
            ++badRounds;
            if (seen.size() < 6)
                seen << QStringLiteral("ronda %1: el archivo: %2").arg(round).arg(why);
        }
    }
    bool clean() const { return failedRuns == 0 && badRounds == 0; }
    QString summary() const {
        return QStringLiteral(
                   "%1 de %2 ejecuciones fallaron; %3 de %4 rondas sin una clave entera\n%5")
            .arg(failedRuns)
            .arg(runs)
            .arg(badRounds)
            .arg(kRounds)
            .arg(seen.join(QLatin1Char('\n')));
    }
};

}  // namespace

class TestKeyFileRaces : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void eightNewKeysAtOnce();
    void eightFirstUsesAtOnce();
    void pairingWhileNewKeysAreMade();
};

void TestKeyFileRaces::initTestCase() {
    QVERIFY2(QFileInfo(station()).isExecutable(), qPrintable(station()));
}

// Eight «Tormelo --web-new-key» at once on one settings folder.
void TestKeyFileRaces::eightNewKeysAtOnce() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = home.filePath(QStringLiteral("sarvelo"));
    const QString said =
        QStringLiteral("Clave nueva de la consola web en %1/clave-web.").arg(folder);
    QString previous;
    Tally tally;
    for (int round = 1; round <= kRounds; ++round) {
        const auto ran = runAtOnce(
            home.path(), std::vector<QStringList>(kAtOnce, {QStringLiteral("--web-new-key")}));
        for (const Ran& r : ran)
            tally.run(!r.crashed && r.exitCode == 0 && r.out.startsWith(said), round, ran);
        QString why;
        const QString key = wholeKey(folder, &why);
        if (!key.isEmpty() && key == previous)
            why = QStringLiteral("la misma clave que en la ronda anterior");
        tally.file(!key.isEmpty() && key != previous, round, why);
        previous = key;
    }
    qInfo().noquote() << tally.summary();
    QVERIFY2(tally.clean(), qPrintable(tally.summary()));
    // The folder made for the key is this account's alone.
    QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
}

// Eight first uses at once (no key yet, a new settings folder each round):
// all print the one key that is then in the file; none reads a half-made one.
void TestKeyFileRaces::eightFirstUsesAtOnce() {
    Tally tally;
    for (int round = 1; round <= kRounds; ++round) {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const auto ran = runAtOnce(
            home.path(), std::vector<QStringList>(
                             kAtOnce, {QStringLiteral("--web-address"),
                                       QStringLiteral("--web-port"), QStringLiteral("8080")}));
        QString why;
        const QString key = wholeKey(home.filePath(QStringLiteral("sarvelo")), &why);
        tally.file(!key.isEmpty(), round, why);
        for (const Ran& r : ran)
            tally.run(!r.crashed && r.exitCode == 0 && !key.isEmpty() && printedKey(r.out) == key,
                      round, ran);
    }
    qInfo().noquote() << tally.summary();
    QVERIFY2(tally.clean(), qPrintable(tally.summary()));
}

// Four phones being paired (--web-address) while four new keys are made:
// each pairing shows a whole key, and the file stays one.
void TestKeyFileRaces::pairingWhileNewKeysAreMade() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = home.filePath(QStringLiteral("sarvelo"));
    const QStringList pairing{QStringLiteral("--web-address"), QStringLiteral("--web-port"),
                              QStringLiteral("8080")};
    Tally tally;
    for (int round = 1; round <= kRounds; ++round) {
        std::vector<QStringList> runs;
        for (int i = 0; i < kAtOnce; ++i)
            runs.push_back(i % 2 ? QStringList{QStringLiteral("--web-new-key")} : pairing);
        const auto ran = runAtOnce(home.path(), runs);
        for (int i = 0; i < kAtOnce; ++i) {
            const Ran& r = ran[size_t(i)];
            const bool shown = i % 2 ? r.out.startsWith(QStringLiteral("Clave nueva"))
                                     : !printedKey(r.out).isEmpty();
            tally.run(!r.crashed && r.exitCode == 0 && shown, round, ran);
        }
        QString why;
        tally.file(!wholeKey(folder, &why).isEmpty(), round, why);
    }
    qInfo().noquote() << tally.summary();
    QVERIFY2(tally.clean(), qPrintable(tally.summary()));
}

QTEST_GUILESS_MAIN(TestKeyFileRaces)
#include "test_key_file_races.moc"
