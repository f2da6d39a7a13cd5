// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's frame reader by itself, with no window, on a real
// pseudo-terminal pair: what each read reports, and the line going and coming.
#include "monitor/links/frame_reader.h"
#include "tests/support/pty_pair.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(FrameAssembler::Step)

class TestFrameReader : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { qRegisterMetaType<FrameAssembler::Step>(); }
    void eachReadReportsItsStep();
    void lineGoesAndComesBack();
};

// The caller keeps the frame; the reader says what to keep of each read.
void TestFrameReader::eachReadReportsItsStep() {
    PtyPair pty;
    FrameReader reader;
    QVERIFY(reader.open(pty.slavePath(), nullptr));
    QSignalSpy chunks(&reader, &FrameReader::chunkRead);
    QSignalSpy ready(&reader, &FrameReader::readyRead);

    reader.read(0);  // nothing waiting: nothing to report
    QCOMPARE(chunks.count(), 0);

    qsizetype gathered = 0;
    const struct {
        QByteArray write;
        FrameAssembler::Step step;
        QString kept;
    } reads[] = {
        {"UVA#Po", FrameAssembler::Step::Gather, QStringLiteral("UVA#Po")},
        {"zo 1#@", FrameAssembler::Step::Show, QStringLiteral("zo 1#")},
        {"@", FrameAssembler::Step::Show, QString()},
        {"A@B#", FrameAssembler::Step::Gather, QStringLiteral("A@B#")},
    };
    for (const auto& r : reads) {
        ready.clear();
        QVERIFY(pty.write(r.write));
        QVERIFY(ready.wait(5000));
        reader.read(gathered);
        QCOMPARE(chunks.count(), 1);
        const auto args = chunks.takeFirst();
        QCOMPARE(args.at(0).value<FrameAssembler::Step>(), r.step);
        QCOMPARE(args.at(1).toString(), r.kept);
        gathered = r.step == FrameAssembler::Step::Show ? 0 : gathered + r.kept.size();
    }
}

void TestFrameReader::lineGoesAndComesBack() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("linea"));
    auto pty = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(pty->slavePath(), link));
    FrameReader reader;
    QVERIFY(reader.open(link, nullptr));
    QSignalSpy lost(&reader, &FrameReader::lineLost);
    QSignalSpy due(&reader, &FrameReader::reopenDue);

    // The master goes while its number stays taken.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, pty->masterFd());
    ::close(null);
    QVERIFY(lost.wait(5000));
    QVERIFY(!reader.port()->isOpen());
    QVERIFY(reader.reopenTimer()->isActive());
    QCOMPARE(reader.reopenTimer()->interval(), FrameReader::kReopenIntervalMs);
    QCoreApplication::processEvents();
    QCOMPARE(lost.count(), 1);  // once per loss, however often the dead line reports

    reader.reopen();  // nothing to open yet
    QVERIFY(reader.reopenTimer()->isActive());
    PtyPair again;
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(again.slavePath(), link));
    reader.reopen();
    QVERIFY(reader.port()->isOpen());
    QVERIFY(!reader.reopenTimer()->isActive());
    QCOMPARE(due.count(), 0);  // the ticks are the window's to take

    QSignalSpy ready(&reader, &FrameReader::readyRead);
    QVERIFY(again.write("LIMON#@"));
    QVERIFY(ready.wait(5000));
}

QTEST_GUILESS_MAIN(TestFrameReader)
#include "test_frame_reader.moc"
