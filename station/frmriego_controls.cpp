// SPDX-License-Identifier: GPL-3.0-or-later
// The station window's controls as they stand when it loads: one row each,
// the crop slots' six control arrays written once and placed per slot.
#include "station/frmriego.h"

#include "platform/widgets/control_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

namespace {

using platform::ControlKind;
using platform::kDisabled;
using platform::kHidden;
using platform::kHiddenDisabled;
using platform::kShown;
using platform::Sizing;

// The nearest the free font sets come to the designed faces: Liberation Sans
// has Arial's metrics and stands in for MS Sans Serif and Arial; Arial Black
// has no free twin, so it is the heaviest weight of the same family.
const QString kSansFamily = QStringLiteral("Liberation Sans");
constexpr platform::ControlFont kBold{8.25, QFont::Bold};
constexpr platform::ControlFont kBlackUnderlined{8.25, QFont::Black, true};
constexpr platform::ControlFont kHours{12, QFont::Bold};

constexpr Sizing kAuto = Sizing::KeepsToCaption;

// An edit field whose typing the selection handler refuses; the list is only
// ever filled by the start-up, each entry at its place (platform::addSorted).
void cropCombo(QWidget& w) {
    auto& combo = static_cast<QComboBox&>(w);
    combo.setEditable(true);
    combo.setInsertPolicy(QComboBox::NoInsert);
}

void oneSelectable(QWidget& w) {
    static_cast<QListWidget&>(w).setSelectionMode(QAbstractItemView::SingleSelection);
}

std::vector<platform::Control> controlTable(frmriego& w) {
    // Creation order is stacking order: the frame first, so that the well
    // check boxes, which are the window's own, stand in front of it.
    // clang-format off
    std::vector<platform::Control> table{
        // member, name, kind, caption, left/top/width/height, sizing, font, state, tab index,
        // accessible name, labelled by, set-up, accessible description
        {&w.fraPozos, "fraPozos", ControlKind::Frame, "Pozos Utilizados para el Riego:", {8, 168, 161, 137}, Sizing::Given, {}, kShown, 5},
        {&w.lblSeleccion, "lblSeleccion", ControlKind::Label, "Elija Cultivo:", {8, 16, 57, 13}, kAuto, {}, kShown, 1},
        {&w.cboCultivos, "cboCultivos", ControlKind::ComboBox, {}, {72, 16, 161, 21}, Sizing::Given, {}, kShown, 0, {}, "lblSeleccion", cropCombo},
        {&w.cmdQuitar, "cmdQuitar", ControlKind::Button, "Quitar", {256, 16, 57, 25}, Sizing::Given, {}, kShown, 14},
        {&w.lblTiempo, "lblTiempo", ControlKind::Label, "Tiempo de Riego del Ultimo Cultivo:", {8, 64, 168, 13}, kAuto, {}, kShown, 2},
        {&w.lbltriego, "lbltriego", ControlKind::Label, {}, {8, 88, 95, 17}, Sizing::Given, {}, kShown, 13, {}, nullptr, nullptr, "Tiempo de riego del cultivo buscado"},
        {&w.lblRegar, "lblRegar", ControlKind::Label, "Cultivos que se regaran:", {192, 72, 114, 13}, kAuto, {}, kShown, 4},
        {&w.lstRegar, "lstRegar", ControlKind::ListBox, {}, {192, 96, 113, 108}, Sizing::Given, {}, kShown, 3, {}, "lblRegar", oneSelectable},
        // The start-up disables it.
        {&w.cmdModifica, "cmdModifica", ControlKind::Button, "Modificar Tiempo", {8, 120, 97, 25}, Sizing::Given, {}, kShown, 9},
        {&w.chkp0, "chkp0", ControlKind::CheckBox, "Pozo 1", {24, 192, 81, 33}, Sizing::Given, {}, kShown, 6},
        {&w.chkp1, "chkp1", ControlKind::CheckBox, "Pozo 2", {24, 216, 81, 33}, Sizing::Given, {}, kShown, 7},
        {&w.chkp2, "chkp2", ControlKind::CheckBox, "Pozo 3", {24, 240, 81, 33}, Sizing::Given, {}, kShown, 8},
        {&w.chkp3, "chkp3", ControlKind::CheckBox, "Pozo 4", {24, 272, 81, 13}, Sizing::Given, {}, kShown, 68},
        {&w.cmdListo, "cmdListo", ControlKind::Button, "Seleccion Lista", {192, 224, 113, 25}, Sizing::Given, {}, kDisabled, 40},
        {&w.lblBuscar, "lblBuscar", ControlKind::Label, "Cultivo a Buscar:", {192, 264, 80, 13}, kAuto, {}, kShown, 43},
        {&w.txtBuscar, "txtBuscar", ControlKind::LineEdit, {}, {192, 288, 113, 25}, Sizing::Given, {}, kShown, 41, {}, "lblBuscar"},
        {&w.cmdBuscar, "cmdBuscar", ControlKind::Button, "Buscar", {232, 336, 113, 25}, Sizing::Given, {}, kShown, 42},
        {&w.cmdEnviar, "cmdEnviar", ControlKind::Button, "&Enviar", {104, 336, 113, 25}, Sizing::Given, {}, kShown, 72},
        {&w.cmdInicio, "cmdInicio", ControlKind::Button, "&Iniciar Riegos", {16, 344, 81, 33}, Sizing::WrapsCaption, kBold, kDisabled, 10},
        {&w.cmdDetener, "cmdDetener", ControlKind::Button, "&Terminar Riegos", {16, 392, 81, 33}, Sizing::WrapsCaption, kBold, kDisabled, 11},
        {&w.lblMensaje, "lblMensaje", ControlKind::Label, {}, {200, 392, 3, 13}, kAuto, {}, kShown, 71},
        {&w.lblIip, "lblIip", ControlKind::Label, "IP:", {192, 424, 13, 13}, kAuto, {}, kShown, 70},
        {&w.lblIP, "lblIP", ControlKind::Label, {}, {208, 424, 7, 17}, kAuto, {}, kShown, 69, {}, nullptr, nullptr, "Dirección IP de la estación"},
        // Its text changes every second: a fixed size keeps that from asking
        // the window for a layout, which re-measures every self-sizing label.
        {&w.lblHora, "lblHora", ControlKind::Label, {}, {8, 472, 113, 25}, Sizing::Pinned, {}, kShown, 15},
        {&w.cmdSalir, "cmdSalir", ControlKind::Button, "&Salir de la Ejecucion", {184, 472, 121, 33}, Sizing::Given, {}, kShown, 12},
    };
    // Crop slot i: slot 0's places, moved 208 right per column and 128 down
    // per row. The pictures' and hours' tab indexes go down the columns.
    for (int i = 0; i < 8; ++i) {
        const QPoint at(208 * (i % 2), 128 * (i / 2));
        const int byColumn = 4 * (i % 2) + i / 2;
        // Most slot captions are the same in every slot; the description says
        // whose. The labels that show values keep them as their names.
        const QString slot = QStringLiteral("Cultivo %1").arg(i + 1);
        table.insert(table.end(), {
            {{w.picCult, i}, "picCult", ControlKind::Picture, {}, QRect(352, 24, 97, 89).translated(at), Sizing::Given, {}, kHiddenDisabled, 16 + byColumn, QStringLiteral("Imagen del cultivo %1").arg(i + 1), nullptr, nullptr, slot},
            {{w.lblRegandose, i}, "lblRegandose", ControlKind::Label, "Regandose", QRect(456, 24, 65, 15).translated(at), kAuto, kBlackUnderlined, kHidden, 44 + i, {}, nullptr, nullptr, slot},
            {{w.lblTVisual, i}, "lblTVisual", ControlKind::Label, QStringLiteral("Tiempo de Riego%1").arg(i + 1), QRect(456, 56, 87, 13).translated(at), kAuto, {}, kHiddenDisabled, 32 + i, {}, nullptr, nullptr, slot},
            {{w.lblrtermino, i}, "lblrtermino", ControlKind::Label, "Riego Terminado", QRect(456, 72, 97, 13).translated(at), kAuto, kBold, kHidden, 60 + i, {}, nullptr, nullptr, slot},
            {{w.lblTCul, i}, "lblTCul", ControlKind::Label, {}, QRect(456, 88, 49, 25).translated(at), Sizing::Given, kHours, kHiddenDisabled, 24 + byColumn, {}, nullptr, nullptr, QStringLiteral("Horas del cultivo %1").arg(i + 1)},
            {{w.lblhrs, i}, "lblhrs", ControlKind::Label, "HRS.", QRect(512, 96, 26, 13).translated(at), kAuto, {}, kHidden, 52 + i, {}, nullptr, nullptr, slot},
        });
    }
    // clang-format on
    return table;
}

}  // namespace

void frmriego::buildControls() {
    setObjectName(QStringLiteral("frmriego"));
    setWindowTitle(QStringLiteral("Sarvelo"));
    QFont face(kSansFamily);
    face.setPointSizeF(8.25);
    face.setBold(false);
    setFont(face);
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
    cboCultivos->installEventFilter(this);
    cboCultivos->lineEdit()->installEventFilter(this);
    // Not focused by the wheel: a turn over it must not pick crops.
    cboCultivos->setFocusPolicy(Qt::StrongFocus);
    // The focus starts in its edit field: a screen reader names it there too.
    cboCultivos->lineEdit()->setAccessibleName(cboCultivos->accessibleName());

    tmrTCult = new QTimer(this);
    tmrTCult->setObjectName(QStringLiteral("tmrTCult"));
    tmrTCult->setTimerType(Qt::PreciseTimer);
    tmrTCult->setInterval(3000);
    tmrControlTiempo = new QTimer(this);
    tmrControlTiempo->setObjectName(QStringLiteral("tmrControlTiempo"));
    tmrControlTiempo->setTimerType(Qt::PreciseTimer);
    tmrControlTiempo->setSingleShot(true);

    // The window's client area is 768 x 546 below its menu bar.
    adjustSize();
}
