// SPDX-License-Identifier: GPL-3.0-or-later
// The crop combo box: a crop is picked from its list, never typed. Every way
// of changing the text of its edit field is refused here, and each refusal is
// told with the code the window's KeyPress is given for it; copying,
// selecting, moving in the field and picking from the list stay.
#pragma once

#include <QComboBox>

class QInputMethodEvent;
class QLineEdit;

class CropChoiceBox : public QComboBox {
    Q_OBJECT
  public:
    explicit CropChoiceBox(QWidget* parent = nullptr);

  signals:
    // A change refused: keyAscii is the character typed (Backspace 8, Enter
    // 13 and Escape 27 included), or for an editing action the control code
    // of its usual key (Ctrl+V 22, Ctrl+X 24, Ctrl+Y 25, Ctrl+Z 26; DEL 127
    // for every way of deleting).
    void changeRefused(int keyAscii);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // True when event is refused, and so taken. field: the edit field, when
    // the event is its own.
    bool refuses(QEvent& event, QLineEdit* field);
    bool refusesInput(const QInputMethodEvent& input);
    // Tells a refusal; false for 0, a change allowed.
    bool tell(int keyAscii);
    void showMenu(QLineEdit& field, const QPoint& at);
};
