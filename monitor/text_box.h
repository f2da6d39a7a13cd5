// SPDX-License-Identifier: GPL-3.0-or-later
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
    // While the box is hidden its document is left alone, so that a box
    // that gathers text out of sight (the frame being received) pays no
    // layout for it; showing the box brings the document up to date.
    void setVisible(bool visible) override;

    // From now on the box holds at most maxLines lines and maxChars
    // characters. An append that goes past either takes the oldest lines
    // away, down to three quarters of both so that this happens rarely, and
    // puts notice first in their place, as a line of its own. Lines are the
    // lines shown, so a line is always kept or taken whole; the newest line
    // stays even when it alone is longer than the bound.
    void keepNewest(int maxLines, qsizetype maxChars, const QString& notice);

  private:
    void keepWithinBound();
    void dropOldest();

    QString text_;
    bool documentStale_ = false;  // text_ changed while hidden
    int maxLines_ = 0;            // 0: no bound
    qsizetype maxChars_ = 0;
    QString notice_;
};
