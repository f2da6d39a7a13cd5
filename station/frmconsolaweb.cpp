// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/frmconsolaweb.h"

#include "station/web/address.h"
#include "station/web/module_loader.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the whole window in one pass, stacking its rows from top to bottom. The first of the page
// addresses is used both for the selectable label and for the QR code, so the text and the picture
// lead to the same place; further addresses appear as text only. The widgets are children of the
// window and are deleted with it.
frmConsolaWeb::frmConsolaWeb(quint16 port, const QByteArray& key, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("frmConsolaWeb"));
    setWindowTitle(QStringLiteral("Consola web"));
    // Needs at least one entry, since first() is called on it without a check.
    const QStringList addresses = web::pageAddresses(port, key);
    auto* layout = new QVBoxLayout(this);
    auto* lblInstrucciones = new QLabel(
        QStringLiteral("Apunte la cámara del teléfono al código, o abra en su navegador esta "
                       "dirección:"),
        this);
    lblInstrucciones->setWordWrap(true);
    layout->addWidget(lblInstrucciones);
    lblDireccion = new QLabel(addresses.first(), this);
    lblDireccion->setObjectName(QStringLiteral("lblDireccion"));
    lblDireccion->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(lblDireccion);
    picCodigo = new QLabel(this);
    picCodigo->setObjectName(QStringLiteral("picCodigo"));
    // The module is loaded: the station does not start its web console without it.
    QString missing;
    // On a null module, the reason left in missing takes the picture's place.
    if (const web::Module* module = web::webModule(&missing))
        picCodigo->setPixmap(QPixmap::fromImage(module->qrImage(addresses.first(), 6)));
    else
        picCodigo->setText(missing);
    // A pixmap carries no text, so a screen reader needs this name.
    picCodigo->setAccessibleName(QStringLiteral("Código QR de la dirección"));
    layout->addWidget(picCodigo, 0, Qt::AlignHCenter);
    // With three addresses, mid(1) lists the second and third, one per line; with one, no label is
    // made.
    if (addresses.size() > 1) {
        auto* lblOtras = new QLabel(
            QStringLiteral("Otras direcciones de esta máquina:\n") + addresses.mid(1).join(u'\n'),
            this);
        lblOtras->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(lblOtras);
    }
    auto* lblNota = new QLabel(
        QStringLiteral("La página responde mientras la ventana de la estación está abierta, "
                       "solo desde las direcciones permitidas (véase --allow). Quien vea este "
                       "código puede manejar la estación: una clave nueva con "
                       "«Tormelo --web-new-key»."),
        this);
    lblNota->setWordWrap(true);
    layout->addWidget(lblNota);
    auto* cmdCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    cmdCerrar->setObjectName(QStringLiteral("cmdCerrar"));
    // close() only hides the window unless Qt::WA_DeleteOnClose is set, which is not done here.
    connect(cmdCerrar, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(cmdCerrar, 0, Qt::AlignRight);
    setMinimumWidth(420);
}
