// SPDX-License-Identifier: GPL-3.0-or-later
// What the station asks of its web console module (tormelo_web.so beside the
// program). The module holds all that links Qt WebSockets and
// libqrencode, and is loaded only when the web console is asked for: a station
// without it maps none of them.
#pragma once

#include "station/web/state.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

namespace platform {
class PeerAllowList;
}

namespace web {

// The console's requests, as the station obeys them.
struct ConsoleRequests {
    std::function<void()> start;
    std::function<void()> stop;
    std::function<void(const QString& peer)> peerRefused;  // a stranger's address
    std::function<void(const QString& line)> keyRefused;   // a wrong or missing key, a block
};

// A running web console server (server.h), as the station holds it.
class ServerInterface {
  public:
    virtual ~ServerInterface() = default;
    // IPv4 and IPv6, every address. On failure *error says why and what to do.
    virtual bool listen(quint16 port, QString* error) = 0;
    virtual quint16 port() const = 0;
    // Stops listening and drops every connection.
    virtual void close() = 0;
    // The state to serve; pages following it get it when it changes.
    virtual void setState(const StationState& state) = 0;
    virtual const StationState& state() const = 0;
    // Once a start or stop request has been obeyed.
    virtual void commandDone(const StationState& state) = 0;
    // Pages following the state with the key.
    virtual int followers() const = 0;
};

class Module {
  public:
    virtual ~Module() = default;
    virtual std::unique_ptr<ServerInterface> createServer(const platform::PeerAllowList& allowed,
                                                          const QByteArray& key,
                                                          ConsoleRequests requests) = 0;
    // The QR code of text as the terminal shows it: two rows of modules a
    // line, with its quiet margin; dark on light by colour codes when ansi.
    virtual QString qrTerminalText(const QString& text, bool ansi) const = 0;
    // The QR code as a picture, scale pixels a module, margin included; a null
    // picture if the text cannot be encoded.
    virtual QImage qrImage(const QString& text, int scale) const = 0;
};

}  // namespace web

#define SARVELO_WEB_MODULE_IID "org.sarvelo.Tormelo.WebModule/1"
Q_DECLARE_INTERFACE(web::Module, SARVELO_WEB_MODULE_IID)
