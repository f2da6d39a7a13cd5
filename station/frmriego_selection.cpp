// Crop selection: the combo box, the search, the removal and the confirmation.
#include "conversions.h"
#include "frmriego.h"
#include "frmriego_session.h"
#include "picture_list.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <vector>

namespace {

const QString kNoLand = QStringLiteral("Ya no hay terreno para sembrar");
const QString kNoSuchCrop = QStringLiteral("No existe ese tipo de cultivo");
const QString kNothingToRemove = QStringLiteral("No hay cultivos que quitar");
const QString kReminderTitle = QStringLiteral("Recordatorio del Sistema");
const QString kNotRegistered = QStringLiteral("Ese cultivo no se tiene registrado");

}  // namespace

void frmriego::cboCultivos_Click() {
    if (numCultivos > 7) {
        dialogs_.message(kNoLand, platform::kCritical);
        return;
    }
    // With no item picked there is nothing to add; counting it anyway would
    // make the counter disagree with the list and refuse crops too early.
    const QString crop = cboCultivos->currentText();
    if (crop.isEmpty())
        return;
    ++numCultivos;
    lstRegar->addItem(crop);
    if (lstRegar->count() != 0)
        cmdListo->setEnabled(true);
}

void frmriego::cboCultivos_KeyPress(int& keyAscii) {
    dialogs_.beep();
    keyAscii = 0;
}

void frmriego::cmdBuscar_Click() {
    txtBuscar->setText(platform::trimSpaces(platform::upperCase(txtBuscar->text())));
    const QString name = txtBuscar->text();
    bool ended = false;
    const auto record = session::lookupCrop(rsCultivo.get(), name, dialogs_, &ended);
    if (ended || record.isFailed())
        return;
    if (record.isNotFound()) {
        dialogs_.message(kNoSuchCrop);
        return;
    }
    if (numCultivos > 7) {
        dialogs_.message(kNoLand, platform::kCritical);
        return;
    }
    ++numCultivos;
    lstRegar->addItem(name);
    lbltriego->setText(record->tiempo);
    // The picture waits, hidden, in the new entry's slot until the start.
    picCult[static_cast<size_t>(numCultivos - 1)]->setPixmap(platform::cropPicture(record->imagen));
}

void frmriego::cmdQuitar_Click() {
    if (lstRegar->count() == 0) {
        dialogs_.message(kNothingToRemove, platform::kExclamation, kReminderTitle);
        return;
    }
    // The selection is read before anything is removed: taking the current
    // item out makes the list select its neighbour, which must not go too.
    std::vector<int> selected;
    for (int i = lstRegar->count() - 1; i >= 0; --i) {
        if (lstRegar->item(i)->isSelected())
            selected.push_back(i);
    }
    for (int i : selected) {
        delete lstRegar->takeItem(i);
        --numCultivos;
    }
    // As after any removal, no entry stays selected.
    if (!selected.empty()) {
        lstRegar->clearSelection();
        lstRegar->setCurrentRow(-1);
    }
}

void frmriego::cmdListo_Click() {
    const int n = session::slotCount(*lstRegar);
    for (int i = 0; i < n; ++i) {
        const auto slot = static_cast<size_t>(i);
        lblrtermino[slot]->setVisible(false);
        bool ended = false;
        const auto record =
            session::lookupCrop(rsCultivo.get(), lstRegar->item(i)->text(), dialogs_, &ended);
        if (ended)
            return;
        // The slot keeps the hours and picture it had.
        if (record.isFailed())
            continue;
        if (record.isNotFound()) {
            dialogs_.message(kNotRegistered);
            continue;
        }
        lblTCul[slot]->setText(record->tiempo);
        strImagen = record->imagen;
        picCult[slot]->setPixmap(platform::cropPicture(strImagen));
    }
    cmdListo->setEnabled(false);
    cboCultivos->setEnabled(false);
    cmdQuitar->setEnabled(false);
    cmdInicio->setEnabled(true);
    cmdBuscar->setEnabled(false);
    txtBuscar->setEnabled(false);
}
