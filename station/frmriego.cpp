// SPDX-License-Identifier: GPL-3.0-or-later
// The station window itself: the start-up steps, unloading and the
// window-level routines. Its controls are built in frmriego_controls.cpp.
#include "station/frmriego.h"

#include "platform/program/program_end.h"
#include "platform/widgets/control_values.h"
#include "platform/widgets/gate_connect.h"
#include "platform/widgets/reader_order.h"
#include "platform/widgets/window_look.h"
#include "station/catalogue/catalogue.h"
#include "station/rules/state_changes.h"
#include "station/web/link.h"
#include "station/web/module_loader.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace {

const QString kProjectMessage = QStringLiteral(
    "1.-Este proyecto servira para automatizar el riego de los cultivos sin "
    "importar de que tipo que sean.\r\n"
    "2.-Ademas podra modificar los tiempos de rocio(predefinidos), tipo de "
    "cultivo(predefinidos),medidas del terreno, etc.\r\n"
    "3.-Reportara si se a presentado alguna falla; ya sea por falta del "
    "suministro de agua, o que empiece a llover.\r\n"
    "4.-A traves de la comunicacion serial y de internet se podra decidir que "
    "hacer con las fallas desde cualquier lugar.");

}  // namespace

frmriego::frmriego(const platform::StationSettings& settings, platform::Dialogs& dialogs,
                   QWidget* parent)
    : QMainWindow(parent), settings_(settings), dialogs_(dialogs), gate_(dialogs.gate()) {
    buildControls();
    stateChanges = new rules::StateChanges(this);
    Comm1 = new StatusLine(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));
    Winsock1 = new RemoteControlServer(settings_.allowed, this);
    Winsock1->setObjectName(QStringLiteral("Winsock1"));
    if (settings_.webPort) {
        QString missing;  // said when the window loads (startWebConsole)
        if (web::Module* module = web::webModule(&missing)) {
            WebConsole1 = new web::ServerLink(*module, settings_.allowed, settings_.webKey, this);
            WebConsole1->setObjectName(QStringLiteral("WebConsole1"));
        }
    }
    connectHandlers();
}

frmriego::~frmriego() = default;

void frmriego::connectHandlers() {
    connectControls();
    connectTimers();
    connectKeptState();
    connectRemoteControl();
    connectWebConsole();
    connectMqtt();
}

void frmriego::connectControls() {
    connect(mnuAyuda_AcercadelProyecto, &QAction::triggered, this,
            [this] { mnuAyuda_AcercadelProyecto_Click(); });
    connect(cboCultivos, &QComboBox::activated, this, [this] { cboCultivos_Click(); });
    connect(cboCultivos, &CropChoiceBox::changeRefused, this,
            [this](int keyAscii) { cboCultivos_KeyPress(keyAscii); });
    // Enter in the search field searches, as its button does.
    connect(txtBuscar, &QLineEdit::returnPressed, cmdBuscar, &QPushButton::click);
    const std::pair<QPushButton*, void (frmriego::*)()> clicks[] = {
        {cmdQuitar, &frmriego::cmdQuitar_Click},   {cmdModifica, &frmriego::cmdModifica_Click},
        {cmdListo, &frmriego::cmdListo_Click},     {cmdBuscar, &frmriego::cmdBuscar_Click},
        {cmdEnviar, &frmriego::cmdEnviar_Click},   {cmdInicio, &frmriego::cmdInicio_Click},
        {cmdDetener, &frmriego::cmdDetener_Click}, {cmdSalir, &frmriego::cmdSalir_Click},
    };
    for (const auto& [b, handler] : clicks)
        connect(b, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
}

void frmriego::connectTimers() {
    using platform::WhileHeld;
    platform::connectThroughGate(gate_, tmrTCult, &QTimer::timeout, this, &frmriego::tmrTCult_Timer,
                                 WhileHeld::Drop);
    // The clock only shows the time, whatever the session does: it ticks
    // inside a box too.
    platform::connectThroughGate(gate_, tmrControlTiempo, &QTimer::timeout, this,
                                 &frmriego::tmrControlTiempo_Timer, WhileHeld::Runs);
}

void frmriego::connectKeptState() {
    // A well ticked by hand changes what the state shows, as the start's do.
    for (QCheckBox* well : {chkp0, chkp1, chkp2, chkp3})
        connect(well, &QCheckBox::stateChanged, stateChanges, &rules::StateChanges::announce);
    // The kept status frame holds the list's names and the wells: whatever
    // changes either, by any path, has it composed again (and the names read).
    const auto forgetFrame = [this] { statusFrame_.reset(); };
    for (QCheckBox* well : {chkp0, chkp1, chkp2, chkp3})
        connect(well, &QCheckBox::stateChanged, this, forgetFrame);
    const auto forgetNames = [this] {
        listedNames_.reset();
        statusFrame_.reset();
    };
    const QAbstractItemModel* list = lstRegar->model();
    connect(list, &QAbstractItemModel::rowsInserted, this, forgetNames);
    connect(list, &QAbstractItemModel::rowsRemoved, this, forgetNames);
    connect(list, &QAbstractItemModel::rowsMoved, this, forgetNames);
    connect(list, &QAbstractItemModel::dataChanged, this, forgetNames);
    connect(list, &QAbstractItemModel::layoutChanged, this, forgetNames);
    connect(list, &QAbstractItemModel::modelReset, this, forgetNames);
}

void frmriego::connectRemoteControl() {
    using platform::WhileHeld;
    // A request that falls while a box is open waits for it to close.
    platform::connectThroughGate(gate_, Winsock1, &RemoteControlServer::connectionRequested, this,
                                 &frmriego::Winsock1_ConnectionRequest, WhileHeld::Defer);
    platform::connectThroughGate(gate_, Winsock1, &RemoteControlServer::dataArrived, this,
                                 &frmriego::Winsock1_DataArrival, WhileHeld::Coalesce);
    // Raised from inside Winsock1_DataArrival, which the gate already let run.
    connect(Winsock1, &RemoteControlServer::startRequested, this, [this] { remoteStart(); });
    connect(Winsock1, &RemoteControlServer::stopRequested, this, [this] { cmdDetener_Click(); });
    connect(Winsock1, &RemoteControlServer::peerRefused, this, &frmriego::showPeerRefused);
}

void frmriego::showPeerRefused(const QString& peer) {
    lblMensaje->setText(QStringLiteral("Conexión rechazada: %1 (su dirección no es una de "
                                       "las permitidas; véase --allow o la línea allow = … "
                                       "de tormelo.conf)")
                            .arg(peer));
}

bool frmriego::Form_Load() {
    QString error;
    auto fail = [&] {
        dialogs_.message(error, platform::kCritical);
        return false;
    };
    // Every port is tried, in order, even after one is refused: one start then
    // names all that need another port, each refusal a paragraph of one box.
    QStringList refused;
    auto refuse = [&](bool opened) {
        if (!opened)
            refused << error;
        error.clear();
    };
    refuse(startListening(&error));
    refuse(startWebConsole(&error));
    refuse(startMqtt(&error));
    refuse(Comm1->open(settings_.serialPort, &error));
    if (!refused.isEmpty()) {
        error = refused.join(QStringLiteral("\n\n"));
        return fail();
    }
    const QString path = settings_.cataloguePath.isEmpty() ? platform::defaultCataloguePath()
                                                           : settings_.cataloguePath;
    rsCultivo = openCatalogue(path, &error);
    if (!rsCultivo)
        return fail();
    if (!rsCultivo->namesRefusedReport().isEmpty())
        dialogs_.message(rsCultivo->namesRefusedReport(), platform::kExclamation);
    // Kept sorted, whatever the order of adding.
    for (const char* crop :
         {"MANZANA", "NARANJA", "UVA", "FRESA", "PIÑA", "DURAZNO", "LIMON", "CAFE"})
        platform::addSorted(*cboCultivos, QString::fromUtf8(crop));
    cboCultivos->setCurrentIndex(-1);
    cboCultivos->clearEditText();
    lblHora->setFont(platform::applicationFont(18));
    // The clock's own tick shows the time now and arms the next one.
    tmrControlTiempo_Timer();
    // Nothing runs yet: there is no irrigation time to change.
    cmdModifica->setEnabled(false);

    numCultivos = 0;
    cboCultivos->setFocus();
    platform::centreOnScreen(*this);
    return true;
}

// The first opening of a large catalogue folds its names, which takes seconds
// before this window can show: past a second, a note says so until it ends.
// The gate is held as for a box, so that only what merely shows runs while
// the note paints.
std::unique_ptr<Catalogue> frmriego::openCatalogue(const QString& path, QString* error) {
    std::unique_ptr<QProgressDialog> note;
    std::optional<platform::EventGate::Hold> held;
    QElapsedTimer sincePainted;
    CatalogueOptions options;
    options.whileSlow = [&] {
        if (!note) {
            held.emplace(gate_);
            note = std::make_unique<QProgressDialog>(
                QStringLiteral("Preparando el catálogo de cultivos \"%1\", que es grande, para "
                               "su primer uso; la ventana de la estación se abrirá en cuanto "
                               "termine.")
                    .arg(QDir::toNativeSeparators(path)),
                QString(), 0, 0);
            note->setWindowTitle(QStringLiteral("Sarvelo"));
            note->setObjectName(QStringLiteral("catalogoPreparando"));
            note->setCancelButton(nullptr);
            note->setMinimumDuration(0);
            note->show();
        } else if (sincePainted.isValid() && !sincePainted.hasExpired(50)) {
            return;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sincePainted.start();
    };
    return Catalogue::open(path, error, options);
}

void frmriego::Form_Unload() {
    Winsock1->close();
    if (WebConsole1)
        WebConsole1->close();
}

void frmriego::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmriego::cmdSalir_Click() {
    platform::endProgram(0);
}

void frmriego::mnuAyuda_AcercadelProyecto_Click() {
    dialogs_.message(kProjectMessage, platform::kPlain);
}

messages::WellValues frmriego::wellValues() const {
    // Only a Value of exactly 1 runs a well: a grayed box (2) is not ticked.
    return {platform::checkBoxValue(*chkp0), platform::checkBoxValue(*chkp1),
            platform::checkBoxValue(*chkp2), platform::checkBoxValue(*chkp3)};
}

QStringList frmriego::irrigationList() const {
    QStringList crops;
    for (int i = 0; i < lstRegar->count(); ++i)
        crops << lstRegar->item(i)->text();
    return crops;
}

const QStringList& frmriego::listedNames() {
    if (!listedNames_)
        listedNames_ = irrigationList();
    return *listedNames_;
}

quint16 frmriego::listeningPort() const {
    return Winsock1->port();
}
