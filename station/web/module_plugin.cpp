// SPDX-License-Identifier: GPL-3.0-or-later
// The web module's entry: the one object the station's loader asks for, which
// makes the console and draws the QR codes.
#include "station/web/module.h"
#include "station/web/qr.h"
#include "station/web/server.h"

#include <QObject>

namespace web {

class WebModulePlugin : public QObject, public Module {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SARVELO_WEB_MODULE_IID)
    Q_INTERFACES(web::Module)
  public:
    std::unique_ptr<Console> createConsole(const platform::PeerAllowList& allowed,
                                           const QByteArray& key,
                                           ConsoleRequests requests) override {
        auto console = std::make_unique<Server>(allowed, key);
        Server* c = console.get();
        // The requests run in the station; the console dies before it.
        connect(c, &Server::startRequested, c, requests.start);
        connect(c, &Server::stopRequested, c, requests.stop);
        connect(c, &Server::peerRefused, c, requests.peerRefused);
        connect(c, &Server::keyRefused, c, requests.keyRefused);
        return console;
    }
    QString qrTerminalText(const QString& text, bool ansi) const override {
        return web::qrTerminalText(text, ansi);
    }
    QImage qrImage(const QString& text, int scale) const override {
        return web::qrImage(text, scale);
    }
};

}  // namespace web

#include "module_plugin.moc"
