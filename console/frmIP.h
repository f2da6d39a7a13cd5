// SPDX-License-Identifier: GPL-3.0-or-later
// The remote console window: connects to the station, shows the wells and
// crops it reported when it accepted, and sends the start and stop commands.
#pragma once

#include "console/links/station_link.h"
#include "console/options.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace platform {
class EventGate;
}

class frmIP : public QWidget {
    Q_OBJECT
  public:
    explicit frmIP(const platform::IpSettings& settings, QWidget* parent = nullptr);
    frmIP(const platform::IpSettings& settings, platform::EventGate& gate,
          QWidget* parent = nullptr);

    // Shows the default server address and port; does not connect.
    void Form_Load();
    void Form_Unload();

    // A station sends at most twelve short tokens; these bound what a station
    // that sends far more can cost the display (StationLink bounds each read):
    // the list stops growing at kMaxListedCrops entries, and an entry shows at
    // most kMaxEntryLength characters of its token (laying out longer texts
    // each time the list repaints would stall the window).
    static constexpr int kMaxListedCrops = 1000;
    static constexpr int kMaxEntryLength = 255;

    // --- controls (object names as their member names) ---
    QLabel* Label1 = nullptr;
    QLineEdit* txtIPServidor = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtPuerto = nullptr;
    QPushButton* cmdConectar = nullptr;
    QCheckBox* chkPozo1 = nullptr;
    QCheckBox* chkPozo2 = nullptr;
    QCheckBox* chkPozo3 = nullptr;
    QCheckBox* chkPozo4 = nullptr;
    QListWidget* lstCultivos = nullptr;
    QLabel* lblMensaje = nullptr;
    QPushButton* cmdInicio = nullptr;
    QPushButton* cmdDetener = nullptr;

    StationLink* Winsock2 = nullptr;  // the link to the station

    // --- handlers ---
    void cmdConectar_Click();
    void Winsock2_Connect();
    void Winsock2_Close();
    void Winsock2_DataArrival();
    void cmdInicio_Click();
    void cmdDetener_Click();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    void connectHandlers();
    void setMessage(const QString& text);
    void sendCommand(const char* command);
    // Ticks the wells and lists the crops of one piece the station sent.
    void showTokens(const QList<messages::Token>& tokens);

    platform::IpSettings settings_;
    platform::EventGate& gate_;
};
