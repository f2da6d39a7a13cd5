// A multi-line text box whose text reads back exactly as it was written. The
// document behind QPlainTextEdit folds CR LF into line breaks and no-break
// spaces into spaces, so the exact text is kept beside the one shown.
#pragma once

#include <QPlainTextEdit>
#include <QString>

class TextBox : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TextBox(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // Adds at the end; costs the length added, not the length already held.
    void append(const QString& more);
    // Brings the last line into view (the user cannot scroll).
    void showEnd();

  private:
    QString text_;
};
