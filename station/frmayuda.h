// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the workflow explained, read-only.
#pragma once

#include <QWidget>

class QPlainTextEdit;

class frmAyuda : public QWidget {
    Q_OBJECT
  public:
    explicit frmAyuda(QWidget* parent = nullptr);

    // The help text as designed: lines ended by CR LF, TABs and trailing spaces kept.
    static QString helpText();

    QPlainTextEdit* txtAyuda = nullptr;
};
