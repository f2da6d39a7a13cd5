// SPDX-License-Identifier: GPL-3.0-or-later
// The control-table builder on a small window of its own: sizing to the
// caption as a caption changes, control arrays, the tab chain and naming.
#include "platform/widgets/control_table.h"

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

using platform::ControlKind;
using platform::Sizing;

// Builds small windows through platform::buildControls and measures the widgets that come out. A
// table row gives in .member the pointer to fill, and the tests read size, text, focus chain or
// painted pixels through it. Each test makes its own window, so no state passes between them.
class TestControlTable : public QObject {
    Q_OBJECT
  private slots:
    void sizingFollowsCaption_data();
    void sizingFollowsCaption();
    void arraysTabOrderAndNames();
    void pictureKeepsItsProportions_data();
    void pictureKeepsItsProportions();
};

void TestControlTable::sizingFollowsCaption_data() {
    QTest::addColumn<Sizing>("sizing");
    QTest::addColumn<bool>("changedWhileHidden");
    QTest::addColumn<bool>("followsCaption");

    // Only KeepsToCaption follows the caption. It is tried twice because a label whose text
    // changes while it is hidden must still have the right size once it is shown again.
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
    // clang-format off
    platform::buildControls(window, {
        {.member = &label, .name = "label", .kind = ControlKind::Label, .caption = "Corto", .place = place, .sizing = sizing},
        {.member = &other, .name = "other", .kind = ControlKind::Label, .caption = "Otro", .place = {10, 60, 30, 13}, .sizing = Sizing::KeepsToCaption},
    });
    // clang-format on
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
    // Much longer than "Corto", so the size hint grows and a label that follows cannot be mistaken
    // for one that stays.
    label->setText(QStringLiteral("Un texto bastante mas largo"));
    if (changedWhileHidden)
        label->show();
    // setText() may leave layout requests in the event queue; they are delivered here, before
    // anything is measured.
    QCoreApplication::processEvents();

    QCOMPARE(label->pos(), place.topLeft());
    if (followsCaption)
        QCOMPARE(label->size(), label->sizeHint());
    else
        QCOMPARE(label->size(), before);
    // Pinned goes further than Given: equal minimum and maximum sizes leave a later resize() no
    // room.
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
    // clang-format off
    std::vector<platform::Control> table{
        {.member = &caption, .name = "caption", .kind = ControlKind::Label, .caption = "Puerto", .place = {0, 0, 40, 13}, .sizing = Sizing::ToCaption, .tabIndex = 3},
        {.member = &edit, .name = "edit", .kind = ControlKind::LineEdit, .place = {50, 0, 80, 19}, .tabIndex = 0, .labelledBy = "caption", .accessibleDescription = QStringLiteral("Número del puerto")},
    };
    // Created left to right, tabbed right to left.
    for (int i = 0; i < 3; ++i)
        table.push_back({.member = {buttons, i}, .name = "button", .kind = ControlKind::Button, .caption = QStringLiteral("B%1").arg(i), .place = {10 + 40 * i, 40, 30, 25}, .font = {10, QFont::Bold}, .state = i == 1 ? platform::kHiddenDisabled : platform::kShown, .tabIndex = 6 - i});
    // clang-format on
    platform::buildControls(window, table);

    // labelledBy refers to another row by its .name. It has two effects: the label gets the field
    // as its buddy, and the field takes the caption text as its accessible name.
    QCOMPARE(caption->buddy(), edit);
    QCOMPARE(edit->accessibleName(), QStringLiteral("Puerto"));
    QCOMPARE(edit->accessibleDescription(), QStringLiteral("Número del puerto"));
    for (int i = 0; i < 3; ++i) {
        // The three rows share the name "button"; the array index given in .member tells them
        // apart, as in button(0).
        QCOMPARE(buttons[i]->objectName(), QStringLiteral("button(%1)").arg(i));
        QVERIFY(buttons[i]->accessibleDescription().isEmpty());
        QCOMPARE(buttons[i]->text(), QStringLiteral("B%1").arg(i));
        QCOMPARE(buttons[i]->geometry(), QRect(10 + 40 * i, 40, 30, 25));
        QCOMPARE(buttons[i]->property("tabIndex").toInt(), 6 - i);
        QCOMPARE(buttons[i]->font().pointSizeF(), 10.0);
        QVERIFY(buttons[i]->font().bold());
        QCOMPARE(buttons[i]->isEnabled(), i != 1);
        // The window is never shown, so isVisible() would be false throughout; isVisibleTo() asks
        // whether the button would appear along with the window.
        QCOMPARE(buttons[i]->isVisibleTo(&window), i != 1);
    }
    QCOMPARE(caption->property("tabIndex").toInt(), 3);
    QVERIFY(!caption->font().bold());

    // The label keeps its index but is left out of the chain.
    QWidget* const expected[] = {edit, buttons[2], buttons[1], buttons[0], edit};
    // Tab indexes are 0 for edit and 6, 5, 4 for buttons 0 to 2, so the order is edit, 2, 1, 0 and
    // round to edit again. Button 1 is hidden and disabled yet keeps its place.
    for (std::size_t i = 1; i < std::size(expected); ++i) {
        QWidget* next = expected[i - 1]->nextInFocusChain();
        // The focus chain also holds widgets Tab does not stop at, such as the label and the
        // window itself; these are stepped over.
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, expected[i]);
    }
}

void TestControlTable::pictureKeepsItsProportions_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    // In a 97 x 89 box, as large as it fits: the crops' own sizes.
    QTest::newRow("tall, piña") << QSize(73, 110) << QSize(59, 89);
    // The smaller ratio decides: 97/134 is below 89/101, so the width fills the box and the height
    // becomes 101 * 97/134, about 73. In the row above 89/110 is the smaller, giving a width of 73
    // * 89/110, about 59.
    QTest::newRow("wide, LECHUGA") << QSize(134, 101) << QSize(97, 73);
    QTest::newRow("small and tall, uva") << QSize(70, 103) << QSize(60, 89);
    QTest::newRow("square, durazno") << QSize(122, 122) << QSize(89, 89);
}

// What the box draws: the picture's pixels, undistorted and centred, also
// when the box is disabled (a crop slot's picture box is).
void TestControlTable::pictureKeepsItsProportions() {
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QWidget window;
    window.resize(200, 150);
    QLabel* box = nullptr;
    platform::buildControls(window, {{.member = &box,
                                      .name = "picture",
                                      .kind = ControlKind::Picture,
                                      .place = {10, 10, 97, 89},
                                      .state = platform::kDisabled}});
    QPixmap solid(picture);
    solid.fill(Qt::red);
    box->setPixmap(solid);
    QCOMPARE(box->size(), QSize(97, 89));
    const QImage drawn = box->grab().toImage();
    // Grows into the bounding box of the red pixels, since uniting a null rectangle with another
    // gives the other. If nothing red is drawn its width stays 0 and the size checks fail.
    QRect red;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Full red passes; the greyed look a style can give a disabled label's pixmap does
            // not.
            if (c.red() > 200 && c.green() < 60 && c.alpha() > 200)
                red |= QRect(x, y, 1, 1);
        }
    QVERIFY2(std::abs(red.width() - shown.width()) <= 1, qPrintable(QString::number(red.width())));
    QVERIFY2(std::abs(red.height() - shown.height()) <= 1,
             qPrintable(QString::number(red.height())));
    // Centred: the same room on either side, give or take a pixel.
    QVERIFY(std::abs(red.left() - (97 - 1 - red.right())) <= 1);
    // bottom() is the last row inside the picture, hence the - 1. A picture 73 high leaves 16
    // rows: 8 above and 8 below.
    QVERIFY(std::abs(red.top() - (89 - 1 - red.bottom())) <= 1);
}

QTEST_MAIN(TestControlTable)
#include "test_control_table.moc"
