// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/scripted_dialogs.h"

namespace platform {

QStringList ScriptedDialogs::messageTexts() const {
    QStringList out;
    for (const Box& box : boxes_)
        if (box.kind == Kind::Message)
            out << box.text;
    return out;
}

int ScriptedDialogs::beeps() const {
    int n = 0;
    for (const Box& box : boxes_)
        if (box.kind == Kind::Beep)
            ++n;
    return n;
}

// Recorded in the same sequence as the boxes, so tests can compare their order, but the whileOpen
// hook does not run.
void ScriptedDialogs::beep() {
    boxes_.push_back({Kind::Beep, QString(), kPlain, QString()});
}

void ScriptedDialogs::showMessage(const QString& text, MessageStyle style, const QString& title) {
    boxes_.push_back({Kind::Message, text, style, title});
    // The box is recorded first, so a hook that reads boxes() or messageTexts() already finds it
    // there.
    if (whileOpen_)
        whileOpen_(boxes_.back());
}

QString ScriptedDialogs::askInput(const QString& prompt, const QString& title) {
    boxes_.push_back({Kind::Input, prompt, kPlain, title});
    // The hook runs before the script is consulted: with no answers left, one it queues through
    // answer() still serves this prompt.
    if (whileOpen_)
        whileOpen_(boxes_.back());
    if (answers_.empty())
        return QString();
    QString text = answers_.front();
    answers_.pop_front();
    return text;
}

}  // namespace platform
