// SPDX-License-Identifier: GPL-3.0-or-later
// The station window's controls as they stand when it loads: one row each,
// the crop slots' six control arrays written once and placed per slot.
#include "station/frmriego.h"

#include "platform/widgets/control_table.h"
#include "platform/widgets/window_look.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

namespace {

using platform::kApplicationPoints;
using platform::kDisabled;
using platform::kHidden;
using platform::kHiddenDisabled;

// Arial Black has no free twin: it is the heaviest weight of the window's
// family (platform::applicationFont).
constexpr platform::ControlFont kBold{kApplicationPoints, QFont::Bold};
constexpr platform::ControlFont kBlackUnderlined{kApplicationPoints, QFont::Black, true};
constexpr platform::ControlFont kHours{12, QFont::Bold};

void oneSelectable(QWidget& w) {
    static_cast<QListWidget&>(w).setSelectionMode(QAbstractItemView::SingleSelection);
}

// The longest messages (a refused console, with where to allow it) are wider
// than the window: they break over the lines of their box instead.
void wrapsWords(QWidget& w) {
    auto& label = static_cast<QLabel&>(w);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Crop slot i's controls: slot 0's places, moved 208 right per column and
// 128 down per row. The pictures' and hours' tab indexes go down the columns.
std::vector<platform::Control> slotControls(frmriego& w, int i) {
    using enum platform::ControlKind;
    using enum platform::Sizing;
    const QPoint at(208 * (i % 2), 128 * (i / 2));
    const int byColumn = 4 * (i % 2) + i / 2;
    // Most slot captions are the same in every slot; the description says
    // whose. The labels that show values keep them as their names.
    const QString slot = QStringLiteral("Cultivo %1").arg(i + 1);
    // clang-format off
    return {
        {.member = {w.picCult, i}, .name = "picCult", .kind = Picture, .place = QRect(352, 24, 97, 89).translated(at), .state = kHiddenDisabled, .tabIndex = 16 + byColumn, .accessibleName = QStringLiteral("Imagen del cultivo %1").arg(i + 1), .accessibleDescription = slot},
        {.member = {w.lblRegandose, i}, .name = "lblRegandose", .kind = Label, .caption = "Regandose", .place = QRect(456, 24, 65, 15).translated(at), .sizing = KeepsToCaption, .font = kBlackUnderlined, .state = kHidden, .tabIndex = 44 + i, .accessibleDescription = slot},
        {.member = {w.lblTVisual, i}, .name = "lblTVisual", .kind = Label, .caption = QStringLiteral("Tiempo de Riego%1").arg(i + 1), .place = QRect(456, 56, 87, 13).translated(at), .sizing = KeepsToCaption, .state = kHiddenDisabled, .tabIndex = 32 + i, .accessibleDescription = slot},
        {.member = {w.lblrtermino, i}, .name = "lblrtermino", .kind = Label, .caption = "Riego Terminado", .place = QRect(456, 72, 97, 13).translated(at), .sizing = KeepsToCaption, .font = kBold, .state = kHidden, .tabIndex = 60 + i, .accessibleDescription = slot},
        {.member = {w.lblTCul, i}, .name = "lblTCul", .kind = Label, .place = QRect(456, 88, 49, 25).translated(at), .font = kHours, .state = kHiddenDisabled, .tabIndex = 24 + byColumn, .accessibleDescription = QStringLiteral("Horas del cultivo %1").arg(i + 1)},
        {.member = {w.lblhrs, i}, .name = "lblhrs", .kind = Label, .caption = "HRS.", .place = QRect(512, 96, 26, 13).translated(at), .sizing = KeepsToCaption, .state = kHidden, .tabIndex = 52 + i, .accessibleDescription = slot},
    };
    // clang-format on
}

std::vector<platform::Control> controlTable(frmriego& w) {
    using enum platform::ControlKind;
    using enum platform::Sizing;
    // Creation order is stacking order: the frame first, so that the well
    // check boxes, which are the window's own, stand in front of it.
    // clang-format off
    std::vector<platform::Control> table{
        {.member = &w.fraPozos, .name = "fraPozos", .kind = Frame, .caption = "Pozos Utilizados para el Riego:", .place = {8, 168, 161, 137}, .tabIndex = 5},
        {.member = &w.lblSeleccion, .name = "lblSeleccion", .kind = Label, .caption = "Elija Cultivo:", .place = {8, 16, 57, 13}, .sizing = KeepsToCaption, .tabIndex = 1},
        {.member = &w.cboCultivos, .name = "cboCultivos", .kind = Custom, .place = {72, 16, 161, 21}, .tabIndex = 0, .labelledBy = "lblSeleccion"},
        {.member = &w.cmdQuitar, .name = "cmdQuitar", .kind = Button, .caption = "Quitar", .place = {256, 16, 57, 25}, .tabIndex = 14},
        {.member = &w.lblTiempo, .name = "lblTiempo", .kind = Label, .caption = "Tiempo de Riego del Ultimo Cultivo:", .place = {8, 64, 168, 13}, .sizing = KeepsToCaption, .tabIndex = 2},
        {.member = &w.lbltriego, .name = "lbltriego", .kind = Label, .place = {8, 88, 95, 17}, .tabIndex = 13, .accessibleDescription = "Tiempo de riego del cultivo buscado"},
        {.member = &w.lblRegar, .name = "lblRegar", .kind = Label, .caption = "Cultivos que se regaran:", .place = {192, 72, 114, 13}, .sizing = KeepsToCaption, .tabIndex = 4},
        {.member = &w.lstRegar, .name = "lstRegar", .kind = ListBox, .place = {192, 96, 113, 108}, .tabIndex = 3, .labelledBy = "lblRegar", .setUp = oneSelectable},
        // The start-up disables it.
        {.member = &w.cmdModifica, .name = "cmdModifica", .kind = Button, .caption = "Modificar Tiempo", .place = {8, 120, 97, 25}, .tabIndex = 9},
        {.member = &w.chkp0, .name = "chkp0", .kind = CheckBox, .caption = "Pozo 1", .place = {24, 192, 81, 33}, .tabIndex = 6},
        {.member = &w.chkp1, .name = "chkp1", .kind = CheckBox, .caption = "Pozo 2", .place = {24, 216, 81, 33}, .tabIndex = 7},
        {.member = &w.chkp2, .name = "chkp2", .kind = CheckBox, .caption = "Pozo 3", .place = {24, 240, 81, 33}, .tabIndex = 8},
        {.member = &w.chkp3, .name = "chkp3", .kind = CheckBox, .caption = "Pozo 4", .place = {24, 272, 81, 13}, .tabIndex = 68},
        {.member = &w.cmdListo, .name = "cmdListo", .kind = Button, .caption = "Seleccion Lista", .place = {192, 224, 113, 25}, .state = kDisabled, .tabIndex = 40},
        {.member = &w.lblBuscar, .name = "lblBuscar", .kind = Label, .caption = "Cultivo a Buscar:", .place = {192, 264, 80, 13}, .sizing = KeepsToCaption, .tabIndex = 43},
        {.member = &w.txtBuscar, .name = "txtBuscar", .kind = LineEdit, .place = {192, 288, 113, 25}, .tabIndex = 41, .labelledBy = "lblBuscar"},
        {.member = &w.cmdBuscar, .name = "cmdBuscar", .kind = Button, .caption = "Buscar", .place = {232, 336, 113, 25}, .tabIndex = 42},
        {.member = &w.cmdEnviar, .name = "cmdEnviar", .kind = Button, .caption = "&Enviar", .place = {104, 336, 113, 25}, .tabIndex = 72},
        {.member = &w.cmdInicio, .name = "cmdInicio", .kind = Button, .caption = "&Iniciar Riegos", .place = {16, 344, 81, 33}, .sizing = WrapsCaption, .font = kBold, .state = kDisabled, .tabIndex = 10},
        {.member = &w.cmdDetener, .name = "cmdDetener", .kind = Button, .caption = "&Terminar Riegos", .place = {16, 392, 81, 33}, .sizing = WrapsCaption, .font = kBold, .state = kDisabled, .tabIndex = 11},
        {.member = &w.lblMensaje, .name = "lblMensaje", .kind = Label, .place = {200, 392, 560, 32}, .tabIndex = 71, .setUp = wrapsWords},
        {.member = &w.lblIip, .name = "lblIip", .kind = Label, .caption = "IP:", .place = {192, 424, 13, 13}, .sizing = KeepsToCaption, .tabIndex = 70},
        {.member = &w.lblIP, .name = "lblIP", .kind = Label, .place = {208, 424, 7, 17}, .sizing = KeepsToCaption, .tabIndex = 69, .accessibleDescription = "Dirección IP de la estación"},
        // Its text changes every second: a fixed size keeps that from asking
        // the window for a layout, which re-measures every self-sizing label.
        {.member = &w.lblHora, .name = "lblHora", .kind = Label, .place = {8, 472, 113, 25}, .sizing = Pinned, .tabIndex = 15},
        {.member = &w.cmdSalir, .name = "cmdSalir", .kind = Button, .caption = "&Salir de la Ejecucion", .place = {184, 472, 121, 33}, .tabIndex = 12},
    };
    // clang-format on
    for (int i = 0; i < 8; ++i) {
        const std::vector<platform::Control> slot = slotControls(w, i);
        table.insert(table.end(), slot.begin(), slot.end());
    }
    return table;
}

QTimer* preciseTimer(QObject& owner, const char* name) {
    auto* timer = new QTimer(&owner);
    timer->setObjectName(QLatin1String(name));
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

}  // namespace

void frmriego::buildControls() {
    setObjectName(QStringLiteral("frmriego"));
    setWindowTitle(QStringLiteral("Sarvelo"));
    setFont(platform::applicationFont());
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    // The default disabled text is as light as this grey; the locked wells and
    // buttons must stay readable.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        grey.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    setPalette(grey);
    setAutoFillBackground(true);

    mnuAyuda = menuBar()->addMenu(QStringLiteral("&Comentario"));
    mnuAyuda->setObjectName(QStringLiteral("mnuAyuda"));
    mnuAyuda_AcercadelProyecto = mnuAyuda->addAction(QStringLiteral("A&cerca del Proyecto"));
    mnuAyuda_AcercadelProyecto->setObjectName(QStringLiteral("mnuAyuda_AcercadelProyecto"));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(768, 546);
    setCentralWidget(client);

    platform::buildControls(*client, controlTable(*this));

    tmrTCult = preciseTimer(*this, "tmrTCult");
    tmrTCult->setInterval(3000);
    // Armed for each second anew from its own tick (scheduleClock).
    tmrControlTiempo = preciseTimer(*this, "tmrControlTiempo");
    tmrControlTiempo->setSingleShot(true);

    // The window's client area is 768 x 546 below its menu bar.
    adjustSize();
}
