// SPDX-License-Identifier: GPL-3.0-or-later
// Crop selection: the combo box, the search, the removal and the confirmation.
#include "data/pictures/picture_list.h"
#include "platform/core/conversions.h"
#include "station/frmriego.h"
#include "station/frmriego_session.h"
#include "station/rules/selection.h"
#include "station/rules/session_states.h"
#include "station/rules/state_changes.h"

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
    const QString crop = cboCultivos->currentText();
    switch (rules::choice(numCultivos, crop)) {
        case rules::Choice::Refused:
            dialogs_.message(kNoLand, platform::kCritical);
            return;
        case rules::Choice::Nothing:
            // Counting it anyway would make the counter disagree with the
            // list and refuse crops too early.
            return;
        case rules::Choice::Added:
            break;
    }
    ++numCultivos;
    lstRegar->addItem(crop);
    if (lstRegar->count() != 0)
        cmdListo->setEnabled(true);
    stateChanges->announce();
}

void frmriego::cboCultivos_KeyPress(int& keyAscii) {
    dialogs_.beep();
    keyAscii = 0;
}

void frmriego::cmdBuscar_Click() {
    txtBuscar->setText(platform::trimSpaces(txtBuscar->text().toUpper()));
    const QString name = txtBuscar->text();
    bool ended = false;
    const auto record = session::lookupCrop(rsCultivo.get(), name, dialogs_, &ended);
    if (ended || record.isFailed())
        return;
    if (record.isNotFound()) {
        dialogs_.message(kNoSuchCrop);
        return;
    }
    if (!rules::roomForAnotherCrop(numCultivos)) {
        dialogs_.message(kNoLand, platform::kCritical);
        return;
    }
    ++numCultivos;
    lstRegar->addItem(name);
    stateChanges->announce();
    lbltriego->setText(record->tiempo);
    // The picture waits, hidden, in the new entry's slot until the start.
    picCult[static_cast<size_t>(numCultivos - 1)]->setPixmap(platform::cropPicture(record->imagen));
}

void frmriego::cmdQuitar_Click() {
    std::vector<bool> selected;
    for (int i = 0; i < lstRegar->count(); ++i)
        selected.push_back(lstRegar->item(i)->isSelected());
    const rules::Removal removal = rules::removal(selected, numCultivos);
    if (removal.refused) {
        dialogs_.message(kNothingToRemove, platform::kExclamation, kReminderTitle);
        return;
    }
    for (int row : removal.rows)
        delete lstRegar->takeItem(row);
    numCultivos = removal.counter;
    stateChanges->announce();
    // As after any removal, no entry stays selected.
    if (!removal.rows.empty()) {
        lstRegar->clearSelection();
        lstRegar->setCurrentRow(-1);
    }
}

void frmriego::cmdListo_Click() {
    if (confirmList())
        applySessionState(rules::SessionState::Ready);
}

bool frmriego::confirmList() {
    const QStringList& listed = listedNames();
    const int n = rules::listedSlots(int(listed.size()));
    const QStringList names = listed.size() == n ? listed : listed.mid(0, n);
    // One check of the file for the whole list. Listed names never hold "#"
    // or "@", so a passing failure is another program holding the file: each
    // further lookup would wait its second and fail the same, so the list
    // ends there, the operator is told once and the rest keep theirs too.
    const std::vector<LookupResult> records =
        rsCultivo ? rsCultivo->lookupList(names) : std::vector<LookupResult>();
    for (int i = 0; i < n; ++i) {
        const auto slot = static_cast<size_t>(i);
        lblrtermino[slot]->setVisible(false);
        if (rsCultivo && slot >= records.size())
            continue;
        bool ended = false;
        const auto record =
            rsCultivo ? session::told(records[slot], dialogs_, &ended) : LookupResult::notFound();
        if (ended) {
            stateChanges->announce();
            return false;
        }
        // The slot keeps the hours and picture it had.
        if (record.isFailed())
            continue;
        if (record.isNotFound()) {
            dialogs_.message(kNotRegistered);
            continue;
        }
        lblTCul[slot]->setText(record->tiempo);
        strImagen = record->imagen;
        // A start over shows the pictures the slots already have: setting the
        // same one again would only lay the label out anew.
        const QPixmap picture = platform::cropPicture(strImagen);
        if (picCult[slot]->pixmap().cacheKey() != picture.cacheKey())
            picCult[slot]->setPixmap(picture);
    }
    // The hours and looks it gave, whatever box came between, are announced
    // with the session state each caller enters next: a remote start's then
    // follows its frame, since announcing wakes the event loop.
    return true;
}
