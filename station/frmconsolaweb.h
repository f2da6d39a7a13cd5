// SPDX-License-Identifier: GPL-3.0-or-later
// "Consola web": the page's address with the station's key and its QR code,
// so that a phone pairs by pointing its camera at the station's screen.
#pragma once

#include <QWidget>

class QLabel;

class frmConsolaWeb : public QWidget {
    Q_OBJECT
  public:
    frmConsolaWeb(quint16 port, const QByteArray& key, QWidget* parent = nullptr);

    QLabel* lblDireccion = nullptr;
    QLabel* picCodigo = nullptr;
};
