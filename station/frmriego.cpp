// The station window itself: the start-up steps, unloading and the
// window-level routines. Its controls are built in frmriego_controls.cpp.
#include "frmriego.h"

#include "catalogue.h"
#include "control_values.h"
#include "gate_connect.h"
#include "program_end.h"
#include "reader_order.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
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

// What KeyPress is given for the refused ways of changing the edit field
// that carry no character of their own: the control codes of Ctrl+V, Ctrl+X,
// Ctrl+Z and Ctrl+Y, and DEL for deleting.
constexpr int kPasteCode = 22;
constexpr int kCutCode = 24;
constexpr int kUndoCode = 26;
constexpr int kRedoCode = 25;
constexpr int kDeleteCode = 127;

// A key that puts a character into a line edit, by the rule Qt's own edit
// fields follow: Ctrl alone (or with Shift) never types, AltGr does.
bool typesCharacter(const QKeyEvent& key) {
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// The code KeyPress gets for a key that would change the edit field's text
// (the character typed, Backspace 8, the editing keys' codes above); 0 for a
// key that leaves the text alone.
int editingKeyCode(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Backspace)
        return 8;
    // Enter and Escape change nothing here, but are character keys the
    // refusal has always answered with its beep.
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        return 13;
    if (key.key() == Qt::Key_Escape)
        return 27;
    if (typesCharacter(key))
        return key.text().at(0).unicode();
    const struct {
        QKeySequence::StandardKey keys;
        int code;
    } editing[] = {
        {QKeySequence::Paste, kPasteCode},
        {QKeySequence::Cut, kCutCode},
        {QKeySequence::Undo, kUndoCode},
        {QKeySequence::Redo, kRedoCode},
        {QKeySequence::Delete, kDeleteCode},
        {QKeySequence::Backspace, 8},
        {QKeySequence::DeleteStartOfWord, kDeleteCode},
        {QKeySequence::DeleteEndOfWord, kDeleteCode},
        {QKeySequence::DeleteEndOfLine, kDeleteCode},
        {QKeySequence::DeleteCompleteLine, kDeleteCode},
    };
    for (const auto& [keys, code] : editing)
        if (key.matches(keys))
            return code;
    if (key.key() == Qt::Key_Delete)
        return kDeleteCode;
    return 0;
}

// The field's own menu, with its editing entries refused: copying and
// selecting stay as they are. Entries are known by Qt's own captions (the
// access key's "&" and the shortcut after the TAB aside).
template <typename Refuse>
void showRefusingContextMenu(QLineEdit& field, const QPoint& at, Refuse refuse) {
    QMenu* menu = field.createStandardContextMenu();
    if (!menu)
        return;
    const std::pair<QString, int> entries[] = {
        {QLineEdit::tr("&Undo"), kUndoCode},    {QLineEdit::tr("&Redo"), kRedoCode},
        {QLineEdit::tr("Cu&t"), kCutCode},      {QLineEdit::tr("&Paste"), kPasteCode},
        {QLineEdit::tr("Delete"), kDeleteCode},
    };
    for (QAction* action : menu->actions()) {
        const QString caption = action->text().section(QLatin1Char('\t'), 0, 0);
        for (const auto& [entry, code] : entries) {
            if (caption != entry)
                continue;
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            QObject::connect(action, &QAction::triggered, &field,
                             [refuse, code = code] { refuse(code); });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

}  // namespace

frmriego::frmriego(const platform::StationSettings& settings, platform::Dialogs& dialogs,
                   QWidget* parent)
    : QMainWindow(parent), settings_(settings), dialogs_(dialogs), gate_(dialogs.gate()) {
    buildControls();
    Comm1 = new StatusLine(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));
    Winsock1 = new ConsoleServer(settings_.allowed, this);
    Winsock1->setObjectName(QStringLiteral("Winsock1"));
    connectHandlers();
}

frmriego::~frmriego() = default;

void frmriego::connectHandlers() {
    connect(mnuAyuda_AcercadelProyecto, &QAction::triggered, this,
            [this] { mnuAyuda_AcercadelProyecto_Click(); });
    connect(cboCultivos, &QComboBox::activated, this, [this] { cboCultivos_Click(); });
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
    using platform::WhileHeld;
    platform::connectThroughGate(gate_, tmrTCult, &QTimer::timeout, this, &frmriego::tmrTCult_Timer,
                                 WhileHeld::Drop);
    // The clock re-arms itself from its tick, so a tick that falls while a box
    // is open waits for it instead of being dropped: the clock never stops.
    platform::connectThroughGate(gate_, tmrControlTiempo, &QTimer::timeout, this,
                                 &frmriego::tmrControlTiempo_Timer, WhileHeld::Defer);

    // A request that falls while a box is open waits for it to close.
    platform::connectThroughGate(gate_, Winsock1, &ConsoleServer::connectionRequested, this,
                                 &frmriego::Winsock1_ConnectionRequest, WhileHeld::Defer);
    platform::connectThroughGate(gate_, Winsock1, &ConsoleServer::dataArrived, this,
                                 &frmriego::Winsock1_DataArrival, WhileHeld::Coalesce);
    platform::connectThroughGate(gate_, Winsock1, &ConsoleServer::moreWaiting, this,
                                 &frmriego::Winsock1_DataArrival, WhileHeld::Defer);
    // Raised from inside Winsock1_DataArrival, which the gate already let run.
    connect(Winsock1, &ConsoleServer::startRequested, this, [this] { remoteStart(); });
    connect(Winsock1, &ConsoleServer::stopRequested, this, [this] { cmdDetener_Click(); });
    connect(Winsock1, &ConsoleServer::peerRefused, this, [this](const QString& peer) {
        lblMensaje->setText(QStringLiteral("Conexión rechazada: %1 (su dirección no es una de "
                                           "las permitidas; véase --allow)")
                                .arg(peer));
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
    if (!Comm1->open(settings_.serialPort, &error))
        return fail();
    // Steps 5 and 6: the catalogue and its table.
    const QString path = settings_.cataloguePath.isEmpty()
                             ? platform::programFolder() + QStringLiteral("/cultivos.mdb")
                             : settings_.cataloguePath;
    rsCultivo = Catalogue::open(path, &error);
    if (!rsCultivo)
        return fail();
    if (!rsCultivo->namesRefusedReport().isEmpty())
        dialogs_.message(rsCultivo->namesRefusedReport(), platform::kExclamation);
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
    Winsock1->close();
}

void frmriego::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

bool frmriego::eventFilter(QObject* watched, QEvent* event) {
    QLineEdit* field = cboCultivos ? cboCultivos->lineEdit() : nullptr;
    if (!field || (watched != cboCultivos && watched != field))
        return QMainWindow::eventFilter(watched, event);
    // Every way text gets into or out of the edit field goes through the
    // typing refusal; keys that leave the text alone (Tab, arrows, copy) pass.
    auto refuse = [this](int keyAscii) {
        cboCultivos_KeyPress(keyAscii);
        return keyAscii == 0;
    };
    switch (event->type()) {
        case QEvent::KeyPress:
            if (const int code = editingKeyCode(*static_cast<QKeyEvent*>(event)))
                return refuse(code);
            break;
        case QEvent::InputMethod:
            if (!static_cast<QInputMethodEvent*>(event)->commitString().isEmpty())
                return refuse(kPasteCode);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The middle button pastes the selection on release.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
                return true;
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
                refuse(kPasteCode);
                return true;
            }
            break;
        case QEvent::ContextMenu:
            if (watched == field) {
                showRefusingContextMenu(*field, static_cast<QContextMenuEvent*>(event)->globalPos(),
                                        refuse);
                return true;
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            return true;
        case QEvent::Wheel:
            // A wheel turn while the pointer merely passes over the box would
            // pick crops; with the focus it moves the choice as the arrows do.
            if (!cboCultivos->hasFocus()) {
                event->ignore();
                return true;
            }
            break;
        default:
            break;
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
    return Winsock1->port();
}
