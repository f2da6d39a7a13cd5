// SPDX-License-Identifier: GPL-3.0-or-later
// The serial monitor's window: gathers status frames from the serial line and
// shows the wells that are on and every crop reported.
#pragma once

#include "monitor/links/frame_reader.h"
#include "monitor/options.h"

#include <QMainWindow>
#include <QString>

#include <array>

class QCheckBox;
class QLabel;
class TextBox;

namespace platform {
class Dialogs;
class EventGate;
class SerialLineOpener;
}  // namespace platform

class Form1 : public QMainWindow {
    Q_OBJECT
  public:
    Form1(const platform::MonitorSettings& settings, platform::Dialogs& dialogs,
          QWidget* parent = nullptr);
    ~Form1() override;

    // Opens Comm2. On failure the error has been shown and false is
    // returned: the caller ends the program without showing the window.
    bool Form_Load();
    // The same, with the line that opener has opened meanwhile (the program's
    // start: the window is built while the port opens).
    bool Form_Load(platform::SerialLineOpener& opener);

    // --- controls (object names as their member names) ---
    QLabel* Label1 = nullptr;
    QCheckBox* chkPozo1 = nullptr;
    QCheckBox* chkPozo2 = nullptr;
    QCheckBox* chkPozo3 = nullptr;
    QCheckBox* chkPozo4 = nullptr;
    QLabel* Label2 = nullptr;
    TextBox* txtCultivos = nullptr;
    TextBox* txtTexto = nullptr;   // hidden: what has arrived of the current frame
    FrameReader* Comm2 = nullptr;  // the serial line, reopened after it went away

    static QString droppedFrameLine();
    // The first line of txtCultivos once its oldest lines have been taken
    // away to keep the program's memory bounded however long it runs.
    static QString olderLinesRemovedLine();
    // txtCultivos keeps at most this many lines and characters, newest last.
    static constexpr int kKeptLines = 20000;
    static constexpr qsizetype kKeptChars = 1000000;

    // --- handlers (callable as routines) ---
    // Every port event: reads what is waiting and shows a frame once its "@"
    // has arrived.
    void Comm2_OnComm();
    // Shows the complete frame held in txtTexto.
    void mostrar();
    // Tries to open the line again; stops trying once it is open.
    void tmrReabrir_Timer();

  private:
    // What Form_Load does once the line has been opened, or refused with error.
    bool loaded(bool opened, const QString& error);
    void buildControls();
    void connectHandlers();
    // What one read of Comm2 does to the frame and the wells.
    void showChunk(FrameAssembler::Step step, const QString& text);
    // The line went away: the frame cut short is forgotten.
    void forgetFrame();
    std::array<QCheckBox*, 4> wells() const;

    platform::MonitorSettings settings_;
    platform::Dialogs& dialogs_;
    platform::EventGate& gate_;
};
