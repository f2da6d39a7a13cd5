#include "dialogs.h"

#include "event_gate.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include <cstdio>

namespace platform {

namespace {
QString shownTitle(const QString& title) {
    return title.isEmpty() ? QString::fromLatin1(kApplicationTitle) : title;
}
}  // namespace

void Dialogs::message(const QString& text, int style, const QString& title) {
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

void QtDialogs::showMessage(const QString& text, int style, const QString& title) {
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
    box.exec();
}

QString QtDialogs::askInput(const QString& prompt, const QString& title) {
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                               QLineEdit::Normal, QString(), &ok);
    return ok ? text : QString();
}

}  // namespace platform
