// The control-table builder on a small window of its own: sizing to the
// caption as a caption changes, control arrays, the tab chain and naming.
#include "control_table.h"

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

using platform::ControlKind;
using platform::Sizing;

class TestControlTable : public QObject {
    Q_OBJECT
  private slots:
    void sizingFollowsCaption_data();
    void sizingFollowsCaption();
    void arraysTabOrderAndNames();
};

void TestControlTable::sizingFollowsCaption_data() {
    QTest::addColumn<Sizing>("sizing");
    QTest::addColumn<bool>("changedWhileHidden");
    QTest::addColumn<bool>("followsCaption");

    QTest::newRow("keeps to caption, shown") << Sizing::KeepsToCaption << false << true;
    QTest::newRow("keeps to caption, hidden") << Sizing::KeepsToCaption << true << true;
    QTest::newRow("to caption once") << Sizing::ToCaption << false << false;
    QTest::newRow("given") << Sizing::Given << false << false;
    QTest::newRow("pinned") << Sizing::Pinned << false << false;
}

void TestControlTable::sizingFollowsCaption() {
    QFETCH(Sizing, sizing);
    QFETCH(bool, changedWhileHidden);
    QFETCH(bool, followsCaption);

    QWidget window;
    QLabel* label = nullptr;
    QLabel* other = nullptr;
    const QRect place(10, 20, 30, 13);
    platform::buildControls(
        window,
        {{&label, "label", ControlKind::Label, "Corto", place, sizing},
         {&other, "other", ControlKind::Label, "Otro", {10, 60, 30, 13}, Sizing::KeepsToCaption}},
        platform::Describe::None);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize before = label->size();
    QCOMPARE(label->pos(), place.topLeft());
    if (sizing == Sizing::Given || sizing == Sizing::Pinned)
        QCOMPARE(before, place.size());
    else
        QCOMPARE(before, label->sizeHint());

    if (changedWhileHidden)
        label->hide();
    label->setText(QStringLiteral("Un texto bastante mas largo"));
    if (changedWhileHidden)
        label->show();
    QCoreApplication::processEvents();

    QCOMPARE(label->pos(), place.topLeft());
    if (followsCaption)
        QCOMPARE(label->size(), label->sizeHint());
    else
        QCOMPARE(label->size(), before);
    if (sizing == Sizing::Pinned)
        QCOMPARE(label->minimumSize(), label->maximumSize());
    // A label that keeps to its caption is not resized by another's change.
    QCOMPARE(other->size(), other->sizeHint());
}

void TestControlTable::arraysTabOrderAndNames() {
    QWidget window;
    QLabel* caption = nullptr;
    QLineEdit* edit = nullptr;
    std::array<QPushButton*, 3> buttons{};
    std::vector<platform::Control> table{
        {&caption,
         "caption",
         ControlKind::Label,
         "Puerto",
         {0, 0, 40, 13},
         Sizing::ToCaption,
         {},
         platform::kShown,
         3},
        {&edit,
         "edit",
         ControlKind::LineEdit,
         {},
         {50, 0, 80, 19},
         Sizing::Given,
         {},
         platform::kShown,
         0,
         {},
         "caption"},
    };
    // Created left to right, tabbed right to left.
    for (int i = 0; i < 3; ++i)
        table.push_back({{buttons, i},
                         "button",
                         ControlKind::Button,
                         QStringLiteral("B%1").arg(i),
                         {10 + 40 * i, 40, 30, 25},
                         Sizing::Given,
                         {10, QFont::Bold},
                         i == 1 ? platform::kHiddenDisabled : platform::kShown,
                         6 - i});
    platform::buildControls(window, table, platform::Describe::ByName);

    QCOMPARE(caption->buddy(), edit);
    QCOMPARE(edit->accessibleName(), QStringLiteral("Puerto"));
    QCOMPARE(edit->accessibleDescription(), QStringLiteral("edit"));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(buttons[i]->objectName(), QStringLiteral("button(%1)").arg(i));
        QCOMPARE(buttons[i]->accessibleDescription(), buttons[i]->objectName());
        QCOMPARE(buttons[i]->text(), QStringLiteral("B%1").arg(i));
        QCOMPARE(buttons[i]->geometry(), QRect(10 + 40 * i, 40, 30, 25));
        QCOMPARE(buttons[i]->property("tabIndex").toInt(), 6 - i);
        QCOMPARE(buttons[i]->font().pointSizeF(), 10.0);
        QVERIFY(buttons[i]->font().bold());
        QCOMPARE(buttons[i]->isEnabled(), i != 1);
        QCOMPARE(buttons[i]->isVisibleTo(&window), i != 1);
    }
    QCOMPARE(caption->property("tabIndex").toInt(), 3);
    QVERIFY(!caption->font().bold());

    // The label keeps its index but is left out of the chain.
    QWidget* const expected[] = {edit, buttons[2], buttons[1], buttons[0], edit};
    for (std::size_t i = 1; i < std::size(expected); ++i) {
        QWidget* next = expected[i - 1]->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, expected[i]);
    }
}

QTEST_MAIN(TestControlTable)
#include "test_control_table.moc"
