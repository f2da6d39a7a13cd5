// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/frmIP.h"

#include "messages/status_messages.h"
#include "platform/core/conversions.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/control_table.h"
#include "platform/widgets/control_values.h"
#include "platform/widgets/gate_connect.h"
#include "platform/widgets/reader_order.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <array>
#include <cmath>

frmIP::frmIP(const platform::IpSettings& settings, QWidget* parent)
    : frmIP(settings, platform::EventGate::instance(), parent) {}

frmIP::frmIP(const platform::IpSettings& settings, platform::EventGate& gate, QWidget* parent)
    : QWidget(parent), settings_(settings), gate_(gate) {
    buildControls();
    connectHandlers();
}

namespace {

// Sorted in the reader's order (its entries are platform::ReaderOrderItem).
// One line per entry: measuring every entry's text again on each insert would
// make a long list slow to grow.
void sortedCropList(QWidget& w) {
    auto& list = static_cast<QListWidget&>(w);
    list.setSortingEnabled(true);
    list.setUniformItemSizes(true);
}

}  // namespace

void frmIP::buildControls() {
    setObjectName(QStringLiteral("frmIP"));
    setWindowTitle(QStringLiteral("IP"));
    resize(666, 328);

    // The labels take no focus. A screen reader names the text boxes by their
    // labels; the list has none, so it is named for what it holds.
    using enum platform::ControlKind;
    using enum platform::Sizing;
    // clang-format off
    platform::buildControls(*this, {
        {.member = &Label1, .name = "Label1", .kind = Label, .caption = "IP", .place = {104, 16, 10, 13}, .sizing = ToCaption, .tabIndex = 9},
        {.member = &txtIPServidor, .name = "txtIPServidor", .kind = LineEdit, .place = {128, 16, 185, 19}, .tabIndex = 7, .labelledBy = "Label1"},
        {.member = &Label2, .name = "Label2", .kind = Label, .caption = "Puerto", .place = {80, 48, 31, 13}, .sizing = ToCaption, .tabIndex = 10},
        {.member = &txtPuerto, .name = "txtPuerto", .kind = LineEdit, .place = {128, 48, 185, 19}, .tabIndex = 8, .labelledBy = "Label2"},
        {.member = &cmdConectar, .name = "cmdConectar", .kind = Button, .caption = "&Conectar", .place = {352, 24, 89, 25}, .tabIndex = 11},
        {.member = &chkPozo1, .name = "chkPozo1", .kind = CheckBox, .caption = "Pozo1", .place = {112, 96, 57, 17}, .tabIndex = 0},
        {.member = &chkPozo2, .name = "chkPozo2", .kind = CheckBox, .caption = "Pozo2", .place = {112, 136, 57, 17}, .tabIndex = 1},
        {.member = &chkPozo3, .name = "chkPozo3", .kind = CheckBox, .caption = "Pozo3", .place = {112, 176, 57, 17}, .tabIndex = 2},
        {.member = &chkPozo4, .name = "chkPozo4", .kind = CheckBox, .caption = "Pozo4", .place = {112, 216, 57, 17}, .tabIndex = 3},
        {.member = &lstCultivos, .name = "lstCultivos", .kind = ListBox, .place = {216, 96, 257, 134}, .tabIndex = 4, .accessibleName = "Cultivos", .setUp = sortedCropList, .accessibleDescription = "Cultivos en riego en la estación"},
        {.member = &lblMensaje, .name = "lblMensaje", .kind = Label, .place = {496, 96, 3, 13}, .sizing = ToCaption, .tabIndex = 12, .accessibleDescription = "Estado de la conexión"},
        {.member = &cmdInicio, .name = "cmdInicio", .kind = Button, .caption = "&Iniciar Riego", .place = {136, 264, 113, 25}, .tabIndex = 5},
        {.member = &cmdDetener, .name = "cmdDetener", .kind = Button, .caption = "&Detener Riego", .place = {376, 264, 129, 25}, .tabIndex = 6},
    });
    // clang-format on
    // Entries come from the link and may hold any byte.
    platform::keepEntriesReadable(*lstCultivos);

    Winsock2 = new StationLink(this);
    Winsock2->setObjectName(QStringLiteral("Winsock2"));
}

void frmIP::connectHandlers() {
    connect(cmdConectar, &QPushButton::clicked, this, &frmIP::cmdConectar_Click);
    connect(cmdInicio, &QPushButton::clicked, this, &frmIP::cmdInicio_Click);
    connect(cmdDetener, &QPushButton::clicked, this, &frmIP::cmdDetener_Click);

    // A handler held past an open box may find the window gone.
    using platform::WhileHeld;
    platform::connectThroughGate(gate_, Winsock2, &StationLink::connected, this,
                                 &frmIP::Winsock2_Connect, WhileHeld::Defer);
    platform::connectThroughGate(gate_, Winsock2, &StationLink::closed, this,
                                 &frmIP::Winsock2_Close, WhileHeld::Defer);
    platform::connectThroughGate(gate_, Winsock2, &StationLink::dataArrived, this,
                                 &frmIP::Winsock2_DataArrival, WhileHeld::Coalesce);
    // Raised from inside Winsock2_DataArrival, which the gate already let run.
    connect(Winsock2, &StationLink::tokensRead, this, &frmIP::showTokens);
}

void frmIP::Form_Load() {
    txtIPServidor->setText(settings_.server);
    txtPuerto->setText(QString::number(settings_.port));
    chkPozo1->setFocus();
}

void frmIP::Form_Unload() {
    Winsock2->closeOwn();
}

void frmIP::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmIP::setMessage(const QString& text) {
    lblMensaje->setText(text);
    lblMensaje->adjustSize();
}

// A press always lets go of the link it finds, whatever the port text: so the
// label's "[Puerto no válido]" never stands beside a connection still open.
void frmIP::cmdConectar_Click() {
    Winsock2->closeOwn();
    const std::optional<double> number = platform::toNumber(txtPuerto->text());
    const double port = number ? std::floor(*number) : -1.0;
    if (!(port >= 0.0 && port <= 65535.0)) {
        setMessage(QStringLiteral("[Puerto no válido]"));
        return;
    }
    // Before connecting: a loopback connect can report back at once.
    setMessage(QStringLiteral("[Conectando..]"));
    Winsock2->connectTo(txtIPServidor->text(), static_cast<quint16>(port));
}

void frmIP::Winsock2_Connect() {
    setMessage(QStringLiteral("[Conectado!!]"));
}

void frmIP::Winsock2_Close() {
    setMessage(QStringLiteral("[Sin Conexión]"));
}

void frmIP::Winsock2_DataArrival() {
    Winsock2->readTokens();
}

void frmIP::showTokens(const QList<messages::Token>& tokens) {
    const std::array<QCheckBox*, 4> wells = {chkPozo1, chkPozo2, chkPozo3, chkPozo4};
    for (const messages::Token& token : tokens) {
        if (token.isWell())
            platform::setCheckBoxValue(*wells[static_cast<std::size_t>(token.well - 1)], 1);
        else if (lstCultivos->count() < kMaxListedCrops)
            platform::addSorted(*lstCultivos, token.text.left(kMaxEntryLength));
    }
}

void frmIP::sendCommand(const char* command) {
    if (!Winsock2->send(command))
        setMessage(QStringLiteral("[Sin Conexión]"));
}

void frmIP::cmdInicio_Click() {
    sendCommand(messages::kStartCommand);
}

void frmIP::cmdDetener_Click() {
    sendCommand(messages::kStopCommand);
}
