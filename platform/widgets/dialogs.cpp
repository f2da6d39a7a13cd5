// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/dialogs.h"

#include "platform/widgets/event_gate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

#include <cstdio>

namespace platform {

namespace {
QString shownTitle(const QString& title) {
    return title.isEmpty() ? QString::fromLatin1(kApplicationTitle) : title;
}

// Qt's box breaks any text wider than about 500 pixels; the text's own lines
// are shown whole, as far as the screen has room for them (Qt's own bound).
void keepLinesWhole(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : box.text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const int bound = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    // What the box puts around its label: margins, icon and spacing.
    box.layout()->activate();
    const int frame = box.layout()->minimumSize().width() - label->minimumSizeHint().width();
    label->setMinimumWidth(std::min(widest + 4, bound - frame));
}
}  // namespace

void Dialogs::message(const QString& text, MessageStyle style, const QString& title) {
    EventGate::Hold hold(gate_);
    showMessage(text, style, shownTitle(title));
}

QString Dialogs::input(const QString& prompt, const QString& title) {
    EventGate::Hold hold(gate_);
    return askInput(prompt, shownTitle(title));
}

void QtDialogs::beep() {
    QApplication::beep();
}

void QtDialogs::showMessage(const QString& text, MessageStyle style, const QString& title) {
    const QString shown = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Errors and warnings also go to standard error, in the same words, so a
    // terminal, a launcher's log or the journal keeps them after the box is gone.
    if (style == kCritical || style == kExclamation) {
        std::fputs(shown.toLocal8Bit().append('\n').constData(), stderr);
        std::fflush(stderr);
    }
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    // Shown as written: no rich text guessed from a "<", CR LF as a line break.
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    box.setIcon(style == kCritical      ? QMessageBox::Critical
                : style == kExclamation ? QMessageBox::Warning
                                        : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    keepLinesWhole(box);
    box.exec();
}

QString QtDialogs::askInput(const QString& prompt, const QString& title) {
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                               QLineEdit::Normal, QString(), &ok);
    return ok ? text : QString();
}

}  // namespace platform
