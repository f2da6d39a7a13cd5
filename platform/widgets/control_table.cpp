// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/control_table.h"

#include "platform/widgets/accessibility.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

constexpr char kTabIndex[] = "tabIndex";

// A picture box shows its picture as it is, enabled or not: a disabled QLabel
// would draw it greyed.
class PictureBox : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent*) override {
        const QPixmap picture = pixmap();
        if (picture.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(fittedPicture(picture.size(), contentsRect()), picture);
    }
};

// Labels that size themselves to their caption: a caption changed while shown
// asks the parent for a new layout; one changed while hidden is measured when
// it shows.
class CaptionSizer : public QObject {
  public:
    explicit CaptionSizer(QWidget& parent) : QObject(&parent), parent_(parent) {
        parent.installEventFilter(this);
    }
    void keepSized(QWidget* control) {
        controls_.push_back(control);
        control->installEventFilter(this);
        control->adjustSize();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && watched == &parent_) {
            for (const QPointer<QWidget>& control : controls_)
                if (control)
                    control->adjustSize();
        } else if (event->type() == QEvent::Show && watched != &parent_) {
            static_cast<QWidget*>(watched)->adjustSize();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget& parent_;
    std::vector<QPointer<QWidget>> controls_;
};

// A caption wider than its button breaks over two lines, as the designed
// buttons do; Qt's buttons would clip it. The button keeps its text (and its
// access key); a label in front of it shows the text broken.
void wrapCaption(QPushButton* button) {
    QString shown = button->text().toHtmlEscaped();
    const int amp = shown.indexOf(QStringLiteral("&amp;"));
    if (amp >= 0 && amp + 5 < shown.size())
        shown = shown.left(amp) + QStringLiteral("<u>") + shown.mid(amp + 5, 1) +
                QStringLiteral("</u>") + shown.mid(amp + 6);
    auto* face = new QLabel(shown, button);
    face->setObjectName(button->objectName() + QStringLiteral("_caption"));
    face->setTextFormat(Qt::RichText);
    face->setWordWrap(true);
    face->setAlignment(Qt::AlignCenter);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->setGeometry(button->rect().adjusted(3, 2, -3, -2));
    QPalette hidden = button->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        hidden.setColor(group, QPalette::ButtonText, Qt::transparent);
    button->setPalette(hidden);
    face->setPalette(QApplication::palette(face));
    // On a button a child's text takes the button's (hidden) text colour.
    face->setForegroundRole(QPalette::WindowText);
}

// Enter presses a focused button, as Space does: users of other desktops
// expect it, and Qt's buttons outside dialogs ignore it.
class EnterPresses : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return QObject::eventFilter(watched, event);
        // A held key presses once.
        if (!key->isAutoRepeat())
            static_cast<QAbstractButton*>(watched)->click();
        return true;
    }
};

QWidget* make(const Control& row, QWidget& parent) {
    switch (row.kind) {
        case ControlKind::Label:
            return new QLabel(row.caption, &parent);
        case ControlKind::Picture: {
            return new PictureBox(&parent);
        }
        case ControlKind::Button:
            return new QPushButton(row.caption, &parent);
        case ControlKind::CheckBox:
            return new QCheckBox(row.caption, &parent);
        case ControlKind::ComboBox:
            return new QComboBox(&parent);
        case ControlKind::ListBox:
            return new QListWidget(&parent);
        case ControlKind::LineEdit: {
            auto* edit = new QLineEdit(&parent);
            edit->setText(row.caption);
            return edit;
        }
        case ControlKind::Frame:
            return new QGroupBox(row.caption, &parent);
        case ControlKind::Custom:
            break;
    }
    return row.member.makeOwn(&parent);
}

// The row's font, place and sizing; sizer is made for the first row that
// keeps to its caption.
void placeControl(const Control& row, QWidget& w, QWidget& parent, CaptionSizer*& sizer) {
    if (row.font.points > 0) {
        QFont font(parent.font().family());
        font.setPointSizeF(row.font.points);
        font.setWeight(row.font.weight);
        if (row.font.underline)
            font.setUnderline(true);
        w.setFont(font);
    }
    w.setGeometry(row.place);
    switch (row.sizing) {
        case Sizing::Given:
            break;
        case Sizing::Pinned:
            w.setFixedSize(row.place.size());
            break;
        case Sizing::ToCaption:
            w.adjustSize();
            break;
        case Sizing::KeepsToCaption:
            if (!sizer)
                sizer = new CaptionSizer(parent);
            sizer->keepSized(&w);
            break;
        case Sizing::WrapsCaption:
            if (auto* button = qobject_cast<QPushButton*>(&w))
                wrapCaption(button);
            break;
    }
}

// The name a screen reader gives the control: its label's caption or the
// row's own. An editable combo box's edit field is named too: the focus goes
// there.
void nameForReader(const Control& row, QWidget& w, const QHash<QString, QWidget*>& built) {
    QString name = row.accessibleName;
    if (row.labelledBy) {
        auto* label = qobject_cast<QLabel*>(built.value(QLatin1String(row.labelledBy)));
        Q_ASSERT(label);
        label->setBuddy(&w);
        if (name.isEmpty())
            name = label->text();
    }
    if (name.isEmpty())
        return;
    w.setAccessibleName(name);
    if (auto* combo = qobject_cast<QComboBox*>(&w); combo && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(name);
}

// Labels and pictures keep their index although they never take the focus:
// chaining them would break Qt's chain.
void chainTabs(std::vector<std::pair<int, QWidget*>> tabbing) {
    std::stable_sort(tabbing.begin(), tabbing.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QWidget* previous = nullptr;
    for (const auto& [index, w] : tabbing) {
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

QString objectName(const Control& row) {
    const QString name = QLatin1String(row.name);
    const int index = row.member.index();
    return index < 0 ? name : QStringLiteral("%1(%2)").arg(name).arg(index);
}

}  // namespace

QRect fittedPicture(QSize picture, const QRect& box) {
    if (picture.isEmpty())
        return QRect();
    const QSize shown = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return QRect(box.topLeft() +
                     QPoint((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2),
                 shown);
}

void pressOnEnter(QAbstractButton& button) {
    static QPointer<EnterPresses> presser;
    if (!presser)
        presser = new EnterPresses(QCoreApplication::instance());
    button.installEventFilter(presser);
}

void buildControls(QWidget& parent, const std::vector<Control>& table) {
    installAccessibility();
    CaptionSizer* sizer = nullptr;
    QHash<QString, QWidget*> built;
    std::vector<std::pair<int, QWidget*>> tabbing;

    for (const Control& row : table) {
        QWidget* w = make(row, parent);
        const QString name = objectName(row);
        w->setObjectName(name);
        if (!row.accessibleDescription.isEmpty())
            w->setAccessibleDescription(row.accessibleDescription);
        placeControl(row, *w, parent, sizer);
        nameForReader(row, *w, built);
        if (!row.state.enabled)
            w->setEnabled(false);
        if (!row.state.visible)
            w->setVisible(false);
        if (row.kind == ControlKind::Button)
            pressOnEnter(*static_cast<QAbstractButton*>(w));
        if (row.setUp)
            row.setUp(*w);
        if (row.tabIndex >= 0) {
            w->setProperty(kTabIndex, row.tabIndex);
            tabbing.emplace_back(row.tabIndex, w);
        }
        row.member.store(w);
        built.insert(name, w);
    }
    chainTabs(std::move(tabbing));
}

}  // namespace platform
