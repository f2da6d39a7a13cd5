// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs for tests: records every box and answers input boxes from a script.
#pragma once

#include "platform/widgets/dialogs.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace platform {

class ScriptedDialogs : public Dialogs {
  public:
    enum class Kind { Message, Input, Beep };
    struct Box {
        Kind kind;
        QString text;  // message text or input prompt
        MessageStyle style = kPlain;
        QString title;  // as shown: the application title when none was given
    };

    using Dialogs::Dialogs;

    // Answers for the next input boxes, in order; none left answers as cancel.
    void answer(const QString& text) { answers_.push_back(text); }
    // Runs while each box is "open" (with the gate held), e.g. to fire a timer.
    void whileOpen(std::function<void(const Box&)> hook) { whileOpen_ = std::move(hook); }

    const std::vector<Box>& boxes() const { return boxes_; }
    QStringList messageTexts() const;
    int beeps() const;
    void clear() { boxes_.clear(); }

    void beep() override;

  protected:
    void showMessage(const QString& text, MessageStyle style, const QString& title) override;
    QString askInput(const QString& prompt, const QString& title) override;

  private:
    std::vector<Box> boxes_;
    std::deque<QString> answers_;
    std::function<void(const Box&)> whileOpen_;
};

}  // namespace platform
