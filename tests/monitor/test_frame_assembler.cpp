// SPDX-License-Identifier: GPL-3.0-or-later
// Where a frame ends and where it grows too long, at the exact bound.
#include "monitor/links/frame_assembler.h"

#include <QtTest>

using Step = FrameAssembler::Step;
// next_data() stores Step values in a column and QFETCH reads them back, so Qt's meta-type system
// has to know the type.
Q_DECLARE_METATYPE(Step)

class TestFrameAssembler : public QObject {
    Q_OBJECT
  private slots:
    void next_data();
    void next();
    void droppedFrameRunsToTheNextFinalAt();
};

void TestFrameAssembler::next_data() {
    QTest::addColumn<qsizetype>("gathered");
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("skipping");

    // The limit counts the text without its final @: kMax - 1 gathered plus "A@" makes exactly
    // kMax and is shown, while kMax plus "A@" makes one more and is dropped.
    constexpr qsizetype kMax = FrameAssembler::kLongestFrame;
    // An empty read keeps nothing, ends nothing and drops nothing.
    QTest::newRow("empty") << qsizetype(0) << QString() << Step::Gather << false;
    QTest::newRow("empty, long frame") << kMax << QString() << Step::Gather << false;
    QTest::newRow("piece") << qsizetype(0) << "UVA#" << Step::Gather << false;
    // Only an @ at the end of a chunk ends a frame; one in the middle is gathered as text.
    QTest::newRow("@ inside") << qsizetype(3) << "#@UVA#" << Step::Gather << false;
    QTest::newRow("@ last") << qsizetype(3) << "#@" << Step::Show << false;
    QTest::newRow("@ alone") << qsizetype(0) << "@" << Step::Show << false;
    QTest::newRow("longest, ended") << kMax - 1 << "A@" << Step::Show << false;
    QTest::newRow("longest, open") << kMax - 1 << "A" << Step::Gather << false;
    QTest::newRow("one over, ended") << kMax << "A@" << Step::Drop << false;
    // Too long with no @ yet, so more of the frame is still to come and skipping turns on; the row
    // above has its @ and leaves it off.
    QTest::newRow("one over, open") << kMax << "A" << Step::Drop << true;
    QTest::newRow("longest then @") << kMax << "@" << Step::Show << false;
}

void TestFrameAssembler::next() {
    QFETCH(qsizetype, gathered);
    QFETCH(QString, chunk);
    QFETCH(Step, step);
    QFETCH(bool, skipping);
    FrameAssembler assembler;
    QCOMPARE(assembler.next(gathered, chunk), step);
    QCOMPARE(assembler.skipping(), skipping);
}

void TestFrameAssembler::droppedFrameRunsToTheNextFinalAt() {
    FrameAssembler assembler;
    QCOMPARE(assembler.next(FrameAssembler::kLongestFrame, QStringLiteral("A")), Step::Drop);
    QCOMPARE(assembler.next(0, QString()), Step::Skip);  // nothing ends the dropped frame
    QCOMPARE(assembler.next(0, QStringLiteral("A#@UVA#")), Step::Skip);
    QVERIFY(assembler.skipping());
    // The read that carries the closing @ still belongs to the dropped frame, so it is skipped
    // too.
    QCOMPARE(assembler.next(0, QStringLiteral("Pozo 1#@")), Step::Skip);
    QVERIFY(!assembler.skipping());
    QCOMPARE(assembler.next(0, QStringLiteral("UVA#@")), Step::Show);

    // A lost line ends the dropped frame too.
    QCOMPARE(assembler.next(FrameAssembler::kLongestFrame, QStringLiteral("A")), Step::Drop);
    // No @ has arrived since the drop; without reset() the next read would be skipped as the tail
    // of the old frame.
    assembler.reset();
    QCOMPARE(assembler.next(0, QStringLiteral("UVA#@")), Step::Show);
}

QTEST_GUILESS_MAIN(TestFrameAssembler)
#include "test_frame_assembler.moc"
