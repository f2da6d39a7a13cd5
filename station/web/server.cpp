// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/server.h"

#include "platform/core/steady_clock.h"
#include "platform/program/peer_address.h"

#include "station/web/key_file.h"
#include "station/web/listen_error.h"

#include <QFile>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <memory>

// Outside any namespace, as the resource's own function is.
static void initWebResources() {
    Q_INIT_RESOURCE(web_page);
}

namespace web {

namespace {

// The page's own files only: no script, style or picture from anywhere else,
// no frame around it, and no form anywhere may post to it.
QByteArray securityHeaders(const QByteArray& host) {
    QByteArray csp =
        "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
        "connect-src 'self'";
    if (!host.isEmpty())
        csp += " ws://" + host;
    csp += "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    return "Content-Security-Policy: " + csp +
           "\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "X-Frame-Options: DENY\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "Cache-Control: no-store\r\n";
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Error";
    }
}

QByteArray resource(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QHostAddress peerOf(qintptr handle) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(int(handle), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return QHostAddress();
    return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

}  // namespace

// Takes every connection first, as a bare descriptor: its peer is judged
// before anything is made for it. Qt accepts all that wait in one turn; they
// are looked at a bounded number a turn, so that a flood never holds the
// station's timers.
class Front : public QTcpServer {
  public:
    static constexpr int kPerTurn = 64;

    explicit Front(Server* owner) : QTcpServer(owner), owner_(owner) {}
    ~Front() override { dropWaiting(); }
    void dropWaiting() {
        for (const qintptr handle : std::as_const(waiting_))
            ::close(int(handle));
        waiting_.clear();
    }

  protected:
    void incomingConnection(qintptr handle) override {
        waiting_.append(handle);
        if (waiting_.size() == 1)
            QTimer::singleShot(0, this, &Front::takeSome);
    }

  private:
    void takeSome() {
        for (int n = 0; n < kPerTurn && !waiting_.isEmpty(); ++n) {
            const qintptr handle = waiting_.takeFirst();
            const QHostAddress peer = peerOf(handle);
            if (owner_->admit(peer))
                owner_->take(handle, peer);
            else
                ::close(int(handle));
        }
        if (!waiting_.isEmpty())
            QTimer::singleShot(0, this, &Front::takeSome);
    }

    Server* owner_;
    QList<qintptr> waiting_;
};

Server::Server(const platform::PeerAllowList& allowed, const QByteArray& key, QObject* parent)
    : QObject(parent),
      allowed_(allowed),
      key_(key),
      webSockets_(
          new QWebSocketServer(QStringLiteral("Tormelo"), QWebSocketServer::NonSecureMode, this)),
      sweeper_(new QTimer(this)),
      clock_(&platform::steadyMilliseconds) {
    // The page's files live in this library: a static one needs them named.
    initWebResources();
    page_ = resource(":/web/index.html");
    script_ = resource(":/web/app.js");
    style_ = resource(":/web/app.css");
    stateJson_ = stateJson(state_);
    webSockets_->setMaxPendingConnections(kConnectionLimit);
    connect(webSockets_, &QWebSocketServer::newConnection, this, &Server::onWebSocket);
    sweeper_->setInterval(1000);
    connect(sweeper_, &QTimer::timeout, this, &Server::sweep);
}

Server::~Server() {
    close();
}

bool Server::listen(quint16 port, QString* error) {
    front_ = new Front(this);
    // A flood is taken and closed at once rather than left in the kernel's
    // queue, where it would keep the farm's phones waiting.
    front_->setListenBacklogSize(1024);
    if (!front_->listen(QHostAddress::Any, port)) {
        if (error)
            *error = webListenError(port, front_->serverError(), front_->errorString());
        delete front_;
        front_ = nullptr;
        return false;
    }
    return true;
}

quint16 Server::port() const {
    return front_ ? front_->serverPort() : 0;
}

void Server::close() {
    if (front_) {
        front_->close();
        front_->dropWaiting();
    }
    sweeper_->stop();
    const auto followers = followers_;
    for (QWebSocket* follower : followers)
        follower->abort();
    const auto held = held_.values();
    for (const Held& h : held) {
        if (auto* socket = qobject_cast<QTcpSocket*>(h.connection))
            socket->abort();
        else if (auto* page = qobject_cast<QWebSocket*>(h.connection))
            page->abort();
    }
}

// Whether a connection from peer is taken at all; when every place is held,
// the busiest address gives up its oldest, unless peer is as busy.
bool Server::admit(const QHostAddress& peer) {
    // Reset before it was taken: gone, and no stranger to name.
    if (peer.isNull())
        return false;
    if (!allowed_.allows(peer)) {
        emit peerRefused(platform::peerText(peer));
        return false;
    }
    QHash<QString, int> perAddress;
    for (const Held& h : std::as_const(held_))
        ++perAddress[platform::peerText(h.peer)];
    const int mine = perAddress.value(platform::peerText(peer));
    if (mine >= kPerAddressLimit)
        return false;
    if (held_.size() < kConnectionLimit)
        return true;
    const auto busiest = std::max_element(perAddress.cbegin(), perAddress.cend());
    if (busiest == perAddress.cend() || *busiest <= mine + 1)
        return false;
    const Held* oldest = nullptr;
    for (const Held& h : std::as_const(held_))
        if (platform::peerText(h.peer) == busiest.key() && (!oldest || h.order < oldest->order))
            oldest = &h;
    QObject* victim = oldest->connection;
    held_.remove(victim);
    if (auto* socket = qobject_cast<QTcpSocket*>(victim))
        socket->abort();
    else if (auto* page = qobject_cast<QWebSocket*>(victim))
        page->abort();
    return true;
}

void Server::take(qintptr handle, const QHostAddress& peer) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        ::close(int(handle));
        delete socket;
        return;
    }
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    hold(socket, peer);
    if (guard_.blocked(peer, clock_()))
        return refuse(socket, 429,
                      "Demasiadas claves incorrectas desde esta dirección: espere un minuto.");
    // What Qt reads ahead is held to one byte past the limit.
    socket->setReadBufferSize(kHeadLimit + 1);
    connect(socket, &QIODevice::readyRead, this, [this, socket] { onHeadData(socket); });
}

void Server::hold(QObject* connection, const QHostAddress& peer) {
    held_.insert(connection, Held{connection, peer, clock_() + kTimeoutMs, ++admitted_});
    // The pointer is only a key here: the object is half gone when this runs.
    connect(connection, &QObject::destroyed, this,
            [this, connection] { held_.remove(connection); });
    keepSweeping();
}

void Server::onHeadData(QTcpSocket* socket) {
    const HeadScan scan = scanHead(socket->peek(kHeadLimit + 1));
    switch (scan.kind) {
        case HeadScan::Incomplete:
            return;
        case HeadScan::Whole:
            return vet(socket, scan.size);
        case HeadScan::Malformed:
            return refuse(socket, 400, "Petición no válida.");
        case HeadScan::TooLong:
            return refuse(socket, 431, "La petición es demasiado larga.");
        case HeadScan::Trailing: {
            // A body is told as one; anything else after the head is a
            // second request.
            const auto request = parseHead(socket->peek(scan.size));
            if (request && (request->has("transfer-encoding") || request->has("content-length")))
                return refuse(socket, 413, "Las peticiones no llevan cuerpo.");
            return refuse(socket, 400, "Una sola petición por conexión.");
        }
    }
}

void Server::vet(QTcpSocket* socket, qsizetype headSize) {
    QObject::disconnect(socket, &QIODevice::readyRead, this, nullptr);
    const std::optional<Request> request = parseHead(socket->peek(headSize));
    if (!request)
        return refuse(socket, 400, "Petición no válida.");
    const Verdict verdict = judge(*request, identity());
    if (!verdict.route)
        return refuse(socket, verdict.status, verdict.text, verdict.extraHeaders);
    if (routeNeedsKey(*verdict.route) && keyRefusal(socket, presentedKey(*request)))
        return;
    serve(socket, *verdict.route, request->header("host"));
}

// Refuses a request without the key, or from a blocked address; true if it did.
bool Server::keyRefusal(QTcpSocket* socket, const QByteArray& presented) {
    const QHostAddress peer = socket->peerAddress();
    if (guard_.blocked(peer, clock_())) {
        refuse(socket, 429,
               "Demasiadas claves incorrectas desde esta dirección: espere un minuto.");
        return true;
    }
    if (keyMatches(key_, presented))
        return false;
    // The one that blocks is answered as counted; those after it, as blocked.
    const bool throttled = guard_.wrongKey(peer, clock_()) == KeyGuard::Outcome::Throttled;
    wrongKey(peer);
    if (throttled)
        refuse(socket, 429, "Demasiadas claves incorrectas: espere un minuto.");
    else
        refuse(socket, 401, "Falta la clave de la estación o no es la suya.",
               "WWW-Authenticate: Bearer\r\n");
    return true;
}

void Server::serve(QTcpSocket* socket, Route route, const QByteArray& host) {
    // It has shown the key, or asks for what needs none: no longer held.
    held_.remove(socket);
    switch (route) {
        case Route::Page:
            return respond(socket, 200, "text/html; charset=utf-8", page_, host);
        case Route::Script:
            return respond(socket, 200, "text/javascript; charset=utf-8", script_, host);
        case Route::Style:
            return respond(socket, 200, "text/css; charset=utf-8", style_, host);
        case Route::State:
            return respond(socket, 200, "application/json", stateJson_, host);
        case Route::Start:
            return respond(socket, 200, "application/json", command(&Server::startRequested), host);
        case Route::Stop:
            return respond(socket, 200, "application/json", command(&Server::stopRequested), host);
        case Route::Events:
            // Held until its first message shows the key. Qt's WebSocket
            // server reads the vetted head, the only bytes there are.
            hold(socket, socket->peerAddress());
            socket->setReadBufferSize(0);
            QObject::disconnect(socket, &QAbstractSocket::disconnected, socket,
                                &QObject::deleteLater);
            webSockets_->handleConnection(socket);
            return;
    }
}

void Server::respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                     const QByteArray& host, const QByteArray& extraHeaders) {
    // Nothing more is read from it, and nothing unread is left to reset the
    // connection before the answer arrives.
    socket->readAll();
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n" +
                  securityHeaders(host) + "Content-Type: " + type +
                  "\r\n"
                  "Content-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders +
                  "\r\n" + body);
    // Our side is shut once the answer is out, and what the client still
    // sends is read and dropped until it closes: a client caught writing
    // when the answer came gets the answer, not a reset.
    connect(socket, &QIODevice::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    });
    auto dropped = std::make_shared<qint64>(0);
    connect(socket, &QIODevice::readyRead, socket, [socket, dropped] {
        *dropped += socket->readAll().size();
        if (*dropped > kDrainLimit)
            socket->abort();
    });
    // One that has had its answer but never closes goes in time.
    if (socket->state() != QAbstractSocket::UnconnectedState && !closing_.contains(socket)) {
        closing_.insert(socket, clock_() + kTimeoutMs);
        connect(socket, &QObject::destroyed, this, [this, socket] { closing_.remove(socket); });
        keepSweeping();
    }
}

void Server::refuse(QTcpSocket* socket, int status, const QByteArray& text,
                    const QByteArray& extraHeaders) {
    QObject::disconnect(socket, &QIODevice::readyRead, this, nullptr);
    respond(socket, status, "text/plain; charset=utf-8", text + '\n', QByteArray(), extraHeaders);
}

void Server::wrongKey(const QHostAddress& peer) {
    const QString text = platform::peerText(peer);
    if (guard_.blocked(peer, clock_()))
        emit keyRefused(QStringLiteral("Consola web: %1 bloqueada durante un minuto (cinco claves "
                                       "incorrectas)")
                            .arg(text));
    else
        emit keyRefused(
            QStringLiteral("Consola web: clave incorrecta o ausente desde %1").arg(text));
    keepSweeping();
}

Identity Server::identity() const {
    return Identity{port(), QHostInfo::localHostName(), platform::PeerAllowList::systemAddresses()};
}

void Server::onWebSocket() {
    while (webSockets_->hasPendingConnections()) {
        QWebSocket* page = webSockets_->nextPendingConnection();
        page->setParent(this);
        page->setMaxAllowedIncomingFrameSize(256);
        page->setMaxAllowedIncomingMessageSize(256);
        // Its socket's place and deadline pass to it.
        qint64 deadline = clock_() + kTimeoutMs;
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            auto* socket = qobject_cast<QTcpSocket*>(it->connection);
            if (socket && socket->peerPort() == page->peerPort() &&
                socket->peerAddress() == page->peerAddress()) {
                deadline = it->deadline;
                held_.erase(it);
                break;
            }
        }
        hold(page, page->peerAddress());
        held_[page].deadline = deadline;
        connect(page, &QWebSocket::disconnected, page, &QObject::deleteLater);
        connect(page, &QObject::destroyed, this, [this, page] { followers_.remove(page); });
        connect(page, &QWebSocket::textMessageReceived, this,
                [this, page](const QString& message) { onFollowerMessage(page, message); });
        connect(page, &QWebSocket::binaryMessageReceived, page, &QWebSocket::abort);
    }
}

// The first message is the key; after it the page only listens.
void Server::onFollowerMessage(QWebSocket* page, const QString& message) {
    if (followers_.contains(page))
        return;
    const QHostAddress peer = page->peerAddress();
    const bool blocked = guard_.blocked(peer, clock_());
    if (blocked || !keyMatches(key_, message.toLatin1())) {
        if (!blocked) {
            guard_.wrongKey(peer, clock_());
            wrongKey(peer);
        }
        page->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("clave"));
        return;
    }
    if (int(followers_.size()) >= kFollowerLimit) {
        page->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("lleno"));
        return;
    }
    held_.remove(page);
    followers_.insert(page);
    page->sendTextMessage(QString::fromUtf8(stateJson_));
}

void Server::sweep() {
    const qint64 now = clock_();
    QList<QPointer<QObject>> late;
    for (auto it = held_.begin(); it != held_.end();) {
        if (!it->connection || it->deadline <= now) {
            late.append(it->connection);
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = closing_.begin(); it != closing_.end();) {
        if (it.value() <= now) {
            late.append(it.key());
            it = closing_.erase(it);
        } else {
            ++it;
        }
    }
    for (const QPointer<QObject>& connection : late) {
        if (auto* socket = qobject_cast<QTcpSocket*>(connection)) {
            socket->abort();
            // Until Qt's WebSocket server has made a page of it, it is ours.
            if (socket->parent() == this)
                socket->deleteLater();
        } else if (auto* page = qobject_cast<QWebSocket*>(connection)) {
            page->abort();
        }
    }
    if (!guard_.sweep(now) && held_.isEmpty() && closing_.isEmpty())
        sweeper_->stop();
}

// The sweeper runs only while something may run out: an idle console wakes
// nobody.
void Server::keepSweeping() {
    if (!sweeper_->isActive())
        sweeper_->start();
}

void Server::setState(const StationState& state) {
    if (state == state_)
        return;
    state_ = state;
    stateJson_ = stateJson(state_);
    const QString message = QString::fromUtf8(stateJson_);
    for (QWebSocket* follower : std::as_const(followers_))
        follower->sendTextMessage(message);
}

void Server::commandDone(const StationState& state) {
    commandPending_ = false;
    setState(state);
}

QByteArray Server::command(void (Server::*signal)()) {
    commandPending_ = true;
    const QPointer<Server> self = this;
    emit(this->*signal)();
    if (!self)
        return QByteArray();
    const bool waits = commandPending_;
    commandPending_ = false;
    // Run at once, or held until a box on the station's screen closes.
    return commandJson(waits, state_);
}

}  // namespace web
