// SPDX-License-Identifier: GPL-3.0-or-later
// The about window: the project's credits, read-only.
#pragma once

#include <QWidget>

class QPlainTextEdit;

class frmAcerca : public QWidget {
    Q_OBJECT
  public:
    explicit frmAcerca(QWidget* parent = nullptr);

    // The credits as designed: 17 lines, each ended by CR LF.
    static QString creditsText();

    QPlainTextEdit* txtInforma = nullptr;
};
