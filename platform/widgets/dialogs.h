// SPDX-License-Identifier: GPL-3.0-or-later
// Message box, input box and beep, as the windows use them.
#pragma once

#include <QString>

namespace platform {

class EventGate;

inline constexpr char kApplicationTitle[] = "Sarvelo";

// Styles: 0 no icon, 16 error icon, 48 warning icon; always one OK button.
enum MessageStyle { kPlain = 0, kCritical = 16, kExclamation = 48 };

class Dialogs {
  public:
    explicit Dialogs(EventGate& gate) : gate_(gate) {}
    virtual ~Dialogs() = default;

    // An empty title shows the application title. The gate is held while open.
    void message(const QString& text, MessageStyle style = kPlain,
                 const QString& title = QString());
    // The typed text, or empty text on cancel. The gate is held while open.
    QString input(const QString& prompt, const QString& title = QString());
    virtual void beep() = 0;
    EventGate& gate() const { return gate_; }

  protected:
    virtual void showMessage(const QString& text, MessageStyle style, const QString& title) = 0;
    virtual QString askInput(const QString& prompt, const QString& title) = 0;

  private:
    EventGate& gate_;
};

// Real modal boxes (QMessageBox, QInputDialog).
class QtDialogs : public Dialogs {
  public:
    using Dialogs::Dialogs;
    void beep() override;

  protected:
    void showMessage(const QString& text, MessageStyle style, const QString& title) override;
    QString askInput(const QString& prompt, const QString& title) override;
};

}  // namespace platform
