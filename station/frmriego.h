// SPDX-License-Identifier: GPL-3.0-or-later
// The station window: crop selection, the irrigation run, the time change, the
// serial status link and the remote control server. Its handlers are split by
// concern over the frmriego_*.cpp files; this header is the program's chief one.
#pragma once

#include "messages/status_messages.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/event_gate.h"
#include "station/crop_choice_box.h"
#include "station/links/remote_control_server.h"
#include "station/links/status_line.h"
#include "station/options.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QTime>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;

class Catalogue;

namespace rules {
enum class SessionState;
class StateChanges;
}  // namespace rules

namespace mqtt {
class StationLink;
}  // namespace mqtt

namespace web {
class ServerLink;
struct StationState;
}  // namespace web

class frmriego : public QMainWindow {
    Q_OBJECT
  public:
    // Builds the controls and links; nothing opens before Form_Load.
    frmriego(const platform::StationSettings& settings, platform::Dialogs& dialogs,
             QWidget* parent = nullptr);
    ~frmriego() override;

    // The start-up, once: the remote control server listens, the serial line and the
    // catalogue open, the crop list is filled and the clock starts. On failure
    // the error has been shown and false is returned: the caller destroys the
    // window and ends the program.
    bool Form_Load();
    // Closes the remote control server (the console's socket, and the port if
    // still listening) and the web console's server; the rest goes with the
    // window.
    void Form_Unload();

    // --- controls (object names as their member names) ---
    QMenu* mnuAyuda = nullptr;  // "&Comentario"
    QAction* mnuAyuda_AcercadelProyecto = nullptr;

    QLabel* lblSeleccion = nullptr;
    CropChoiceBox* cboCultivos = nullptr;
    QPushButton* cmdQuitar = nullptr;
    QLabel* lblTiempo = nullptr;
    QLabel* lbltriego = nullptr;
    QLabel* lblRegar = nullptr;
    QListWidget* lstRegar = nullptr;
    QPushButton* cmdModifica = nullptr;
    QGroupBox* fraPozos = nullptr;
    QCheckBox* chkp0 = nullptr;
    QCheckBox* chkp1 = nullptr;
    QCheckBox* chkp2 = nullptr;
    QCheckBox* chkp3 = nullptr;
    QPushButton* cmdListo = nullptr;
    QLabel* lblBuscar = nullptr;
    QLineEdit* txtBuscar = nullptr;
    QPushButton* cmdBuscar = nullptr;
    QPushButton* cmdEnviar = nullptr;
    QPushButton* cmdInicio = nullptr;
    QPushButton* cmdDetener = nullptr;
    QLabel* lblMensaje = nullptr;
    QLabel* lblIip = nullptr;
    QLabel* lblIP = nullptr;
    QLabel* lblHora = nullptr;
    QPushButton* cmdSalir = nullptr;

    // Crop slots 0 to 7 (control arrays). picCult(i) is a label showing a pixmap.
    std::array<QLabel*, 8> picCult{};
    std::array<QLabel*, 8> lblRegandose{};
    std::array<QLabel*, 8> lblTVisual{};
    std::array<QLabel*, 8> lblrtermino{};
    std::array<QLabel*, 8> lblTCul{};
    std::array<QLabel*, 8> lblhrs{};

    QTimer* tmrTCult = nullptr;          // countdown, 3000 ms, precise
    QTimer* tmrControlTiempo = nullptr;  // clock, re-armed just after each second

    StatusLine* Comm1 = nullptr;              // the serial status line, written only
    RemoteControlServer* Winsock1 = nullptr;  // listening until the one console of this load
    web::ServerLink* WebConsole1 = nullptr;   // only with --web-port
    mqtt::StationLink* Mqtt1 = nullptr;       // only with --mqtt
    // Raised by every handler that changes what webState() shows; the links
    // that follow the state send it from here, never on a timer.
    rules::StateChanges* stateChanges = nullptr;

    // --- window-level values ---
    std::int16_t numCultivos = 0;
    std::unique_ptr<Catalogue> rsCultivo;  // the open catalogue and its record set
    QString strImagen;

    // --- handlers (callable as routines, whatever the buttons' state) ---
    // selection (frmriego_selection.cpp)
    void cboCultivos_Click();
    // Every change the crop box refuses (CropChoiceBox::changeRefused): beeps
    // and sets keyAscii to 0.
    void cboCultivos_KeyPress(int& keyAscii);
    void cmdBuscar_Click();
    void cmdQuitar_Click();
    void cmdListo_Click();
    // run: start, countdown, clock, stop (frmriego_run.cpp)
    void cmdInicio_Click();
    void tmrTCult_Timer();
    void tmrControlTiempo_Timer();
    void cmdDetener_Click();
    // time change (frmriego_time_change.cpp)
    void cmdModifica_Click();
    // serial status link (frmriego_serial.cpp)
    void cmdEnviar_Click();
    void sendStatusFrame();
    // remote control server (frmriego_remote.cpp)
    void Winsock1_ConnectionRequest();
    void Winsock1_DataArrival();
    void showPeerRefused(const QString& peer);
    // web console (frmriego_web.cpp)
    void WebConsole1_Inicio();
    void WebConsole1_Detener();
    web::StationState webState() const;
    // the farm's MQTT broker (frmriego_mqtt.cpp)
    void Mqtt1_Inicio();
    void Mqtt1_Detener();
    // window, menu and exit (frmriego.cpp)
    void cmdSalir_Click();
    void mnuAyuda_AcercadelProyecto_Click();

    // Wells as the frame and the list read them.
    messages::WellValues wellValues() const;
    QStringList irrigationList() const;

    // The time of day shown by lblHora; tests may replace it.
    std::function<QTime()> clock = [] { return QTime::currentTime(); };
    // The port the server listens on (useful with tcpPort 0).
    quint16 listeningPort() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    void connectHandlers();
    void connectControls();
    void connectTimers();
    void connectKeptState();  // what the kept status frame and names follow
    void connectRemoteControl();
    void scheduleClock(const QTime& now);
    void showFinished(std::size_t slot);  // frmriego_run.cpp
    void storeHours(std::size_t slot);    // frmriego_time_change.cpp
    // The confirmation's lookups and pictures; false when the program was
    // ended. The caller announces what it changed (applySessionState does).
    bool confirmList();                        // frmriego_selection.cpp
    void startRun(rules::SessionState state);  // the start, entering state (frmriego_run.cpp)
    // The start's two halves: the wells and the frame, then the window's own
    // changes (frmriego_run.cpp).
    void sendStartFrame();
    void showRun(rules::SessionState state);
    void remoteStart();  // a console's "inicio" (frmriego_remote.cpp)
    // Sets the controls as entering the session state does (frmriego_run.cpp).
    void applySessionState(rules::SessionState state);
    bool startListening(QString* error);   // frmriego_remote.cpp
    void connectWebConsole();              // frmriego_web.cpp
    bool startWebConsole(QString* error);  // frmriego_web.cpp
    void sendWebState();                   // frmriego_web.cpp
    void connectMqtt();                    // frmriego_mqtt.cpp
    bool startMqtt(QString* error);        // frmriego_mqtt.cpp
    void sendMqttState();                  // frmriego_mqtt.cpp
    std::unique_ptr<Catalogue> openCatalogue(const QString& path, QString* error);

    platform::StationSettings settings_;
    QString mqttRefused_;  // why the broker link could not be made
    platform::Dialogs& dialogs_;
    platform::EventGate& gate_;
    // The list's names, read from it once after each change of it.
    const QStringList& listedNames();
    std::optional<QStringList> listedNames_;
    // The status frame in Windows-1252, kept until the list or a well changes.
    std::optional<QByteArray> statusFrame_;
    // The last session state entered; none at load (selecting).
    std::optional<rules::SessionState> sessionState_;
    QWidget* sessionControl(std::string_view name);  // frmriego_run.cpp
    std::vector<std::pair<std::string_view, QWidget*>> sessionControls_;
};
