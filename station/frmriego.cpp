// The station window itself: the start-up steps, unloading and the
// window-level routines. Its controls are built in frmriego_controls.cpp.
#include "frmriego.h"

#include "catalogue.h"
#include "control_values.h"
#include "program_end.h"
#include "reader_order.h"
#include "serial_line.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The clock's face: the window's family (frmriego_controls.cpp), larger.
QFont sansFont(qreal points) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(points);
    font.setBold(false);
    return font;
}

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
    connectHandlers();
}

frmriego::~frmriego() = default;

void frmriego::connectHandlers() {
    connect(mnuAyuda_AcercadelProyecto, &QAction::triggered, this,
            [this] { mnuAyuda_AcercadelProyecto_Click(); });
    connect(cboCultivos, &QComboBox::activated, this, [this] { cboCultivos_Click(); });
    const std::pair<QPushButton*, void (frmriego::*)()> clicks[] = {
        {cmdQuitar, &frmriego::cmdQuitar_Click},   {cmdModifica, &frmriego::cmdModifica_Click},
        {cmdListo, &frmriego::cmdListo_Click},     {cmdBuscar, &frmriego::cmdBuscar_Click},
        {cmdEnviar, &frmriego::cmdEnviar_Click},   {cmdInicio, &frmriego::cmdInicio_Click},
        {cmdDetener, &frmriego::cmdDetener_Click}, {cmdSalir, &frmriego::cmdSalir_Click},
    };
    for (const auto& [b, handler] : clicks)
        connect(b, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
    gate_.connectTick(tmrTCult, [this] { tmrTCult_Timer(); });
    // The clock re-arms itself from its tick, so a tick that falls while a box
    // is open waits for it instead of being dropped: the clock never stops.
    connect(tmrControlTiempo, &QTimer::timeout, this, [this] {
        gate_.runOrDefer([self = QPointer<frmriego>(this)] {
            if (self)
                self->tmrControlTiempo_Timer();
        });
    });
}

bool frmriego::Form_Load() {
    QString error;
    auto fail = [&] {
        dialogs_.message(error, platform::kCritical);
        return false;
    };
    // Steps 1 to 3: own address, port, listen.
    if (!startListening(&error))
        return fail();
    // Step 4.
    // The station only ever writes to its line.
    if (!platform::openSerialLine(*Comm1, settings_.serialPort, &error, QIODevice::WriteOnly))
        return fail();
    // Steps 5 and 6: the catalogue and its table.
    const QString path = settings_.cataloguePath.isEmpty()
                             ? platform::programFolder() + QStringLiteral("/cultivos.mdb")
                             : settings_.cataloguePath;
    rsCultivo = Catalogue::open(path, &error);
    if (!rsCultivo)
        return fail();
    // Step 7: the list is kept sorted, whatever the order of adding.
    for (const char* crop :
         {"MANZANA", "NARANJA", "UVA", "FRESA", "PIÑA", "DURAZNO", "LIMON", "CAFE"})
        platform::addSorted(*cboCultivos, QString::fromUtf8(crop));
    cboCultivos->setCurrentIndex(-1);
    cboCultivos->clearEditText();
    // Step 8.
    lblHora->setFont(sansFont(18));
    // The clock's own tick shows the time now and arms the next one.
    tmrControlTiempo_Timer();
    // Step 9.
    cmdModifica->setEnabled(false);

    numCultivos = 0;
    cboCultivos->setFocus();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return true;
}

void frmriego::Form_Unload() {
    if (Winsock1Client)
        Winsock1Client->close();
    if (Winsock1)
        Winsock1->close();
}

void frmriego::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

bool frmriego::eventFilter(QObject* watched, QEvent* event) {
    const bool combo =
        watched == cboCultivos || (cboCultivos && watched == cboCultivos->lineEdit());
    if (combo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        int keyAscii = 0;
        if (key->key() == Qt::Key_Backspace)
            keyAscii = 8;
        else if (!key->text().isEmpty() && key->text().at(0).unicode() < 256)
            keyAscii = key->text().at(0).unicode();
        if (keyAscii != 0 && (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0) {
            cboCultivos_KeyPress(keyAscii);
            if (keyAscii == 0)
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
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

quint16 frmriego::listeningPort() const {
    return Winsock1 ? Winsock1->serverPort() : 0;
}
