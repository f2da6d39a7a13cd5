// SPDX-License-Identifier: GPL-3.0-or-later
// The web module's entry: the one object the station's loader asks for, which
// makes the web console's server and draws the QR codes.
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
    std::unique_ptr<ServerInterface> createServer(const platform::PeerAllowList& allowed,
                                                  const QByteArray& key,
                                                  ConsoleRequests requests) override {
        auto server = std::make_unique<Server>(allowed, key);
        Server* c = server.get();
        // The requests run in the station; the server dies before it.
        connect(c, &Server::startRequested, c, requests.start);
        connect(c, &Server::stopRequested, c, requests.stop);
        connect(c, &Server::peerRefused, c, requests.peerRefused);
        connect(c, &Server::keyRefused, c, requests.keyRefused);
        return server;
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
