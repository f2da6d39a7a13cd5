// SPDX-License-Identifier: GPL-3.0-or-later
// The time change: a running crop slot gets new hours, on screen and in the
// catalogue.
#include "platform/program/program_end.h"
#include "station/catalogue/catalogue.h"
#include "station/frmriego.h"
#include "station/rules/selection.h"
#include "station/rules/state_changes.h"
#include "station/rules/time_change.h"

#include <QLabel>
#include <QListWidget>

namespace {

const QString kTitle = QStringLiteral("TIEMPO DE RIEGO");
const QString kAskSlot = QStringLiteral("¿Que tiempo desea modificar?");
const QString kAskHours = QStringLiteral("¿Cuntas horas desea que dure el riego?");
const QString kNotNumeric = QStringLiteral("El dato no es valido(solo numeros)");
const QString kNotNumericTitle = QStringLiteral("Advertencia");
const QString kAlreadyOver =
    QStringLiteral("No se puede modificar el tiempo de riego por que ya concluyo ");
const QString kOutOfRange = QStringLiteral("El numero se encuentra fuera del rango de riegos");
const QString kOutOfRangeTitle = QStringLiteral("VERIFICA EL NUMERO");
const QString kFatal = QStringLiteral("Error Fatal");

}  // namespace

// Every box below holds the event gate while it is open, so no countdown tick
// is taken until the change is over.
void frmriego::cmdModifica_Click() {
    const auto index = rules::slotIndex(dialogs_.input(kAskSlot, kTitle));
    if (!index) {
        dialogs_.message(kNotNumeric, platform::kExclamation, kNotNumericTitle);
        return;
    }
    const int k = *index;

    if (rules::isCropSlot(k) && !lblrtermino[static_cast<size_t>(k)]->isHidden()) {
        dialogs_.message(kAlreadyOver);
        return;
    }

    const QString hoursText = dialogs_.input(kAskHours, kTitle);

    if (!rules::isListedSlot(k, rules::listedSlots(lstRegar->count()))) {
        dialogs_.message(kOutOfRange, platform::kExclamation, kOutOfRangeTitle);
        return;
    }
    const auto hours = rules::typedHours(hoursText);
    if (!hours) {
        dialogs_.message(kNotNumeric, platform::kExclamation, kNotNumericTitle);
        return;
    }

    const auto slot = static_cast<size_t>(k);
    lblTCul[slot]->setText(QString::number(*hours));
    stateChanges->announce();

    storeHours(slot);
}

// The slot's new hours into the catalogue; a refusal is told, and one that
// lasts ends the program.
void frmriego::storeHours(size_t slot) {
    const QString crop = lstRegar->item(int(slot))->text();
    const UpdateResult stored =
        rsCultivo ? rsCultivo->updateTime(crop, lblTCul[slot]->text()) : UpdateResult::notFound();
    switch (stored.outcome()) {
        case UpdateResult::Updated:
            break;
        case UpdateResult::NotFound:
            dialogs_.message(kFatal);
            break;
        case UpdateResult::Busy:  // the new hours stay on screen and the run goes on
            dialogs_.message(stored.message(), platform::kExclamation);
            break;
        case UpdateResult::Failed:
            dialogs_.message(stored.message(), platform::kCritical);
            platform::endProgram(1);
            break;
    }
}
