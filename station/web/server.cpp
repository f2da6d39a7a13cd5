// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/server.h"

#include "station/web/key_file.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <chrono>

#include <unistd.h>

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

// 127.0.0.1, not ::ffff:127.0.0.1: as the operator knows the address.
QString peerText(const QHostAddress& peer) {
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    return mapped && peer.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(v4).toString()
                                                                      : peer.toString();
}

struct Route {
    const char* path;
    const char* method;
    bool key;  // the request must carry it
};
// What is served at all; everything else is 404, another method 405.
constexpr Route kRoutes[] = {
    {"/", "GET", false},
    {"/app.js", "GET", false},
    {"/app.css", "GET", false},
    {"/api/estado", "GET", true},
    {"/api/inicio", "POST", true},
    {"/api/detener", "POST", true},
    {"/api/eventos", "GET", false},  // the key comes in its first message
};

QHttpServerResponse resource(const char* path, const QByteArray& type) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    return QHttpServerResponse(type, file.readAll());
}

}  // namespace

// Takes every connection first; hands a vetted one to the HTTP server.
// Qt accepts all that wait in one turn of the loop: a thousand at once would
// hold the station's timers for tens of milliseconds, so they are looked at
// a few at a time, a turn each.
class Front : public QTcpServer {
  public:
    static constexpr int kPerTurn = 16;

    explicit Front(WebConsole* owner) : QTcpServer(owner), owner_(owner) {}
    ~Front() override { dropWaiting(); }
    void handOver(QTcpSocket* socket) { addPendingConnection(socket); }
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
            auto* socket = new QTcpSocket(owner_);
            if (!socket->setSocketDescriptor(waiting_.takeFirst())) {
                delete socket;
                continue;
            }
            owner_->onIncoming(socket);
        }
        if (!waiting_.isEmpty())
            QTimer::singleShot(0, this, &Front::takeSome);
    }

    WebConsole* owner_;
    QList<qintptr> waiting_;
};

WebConsole::WebConsole(const platform::PeerAllowList& allowed, const QByteArray& key,
                       QObject* parent)
    : QObject(parent),
      allowed_(allowed),
      key_(key),
      http_(new QHttpServer(this)),
      sweeper_(new QTimer(this)),
      clock_([] {
          using namespace std::chrono;
          return qint64(
              duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
      }) {
    // The page's files live in this library: a static one needs them named.
    initWebResources();
    stateJson_ = stateJson(state_);
    setUpRoutes();
    connect(http_, &QHttpServer::newWebSocketConnection, this, &WebConsole::onWebSocket);
    sweeper_->setInterval(1000);
    connect(sweeper_, &QTimer::timeout, this, &WebConsole::sweep);
}

WebConsole::~WebConsole() = default;

void WebConsole::setUpRoutes() {
    http_->route("/", [] { return resource(":/web/index.html", "text/html; charset=utf-8"); });
    http_->route("/app.js",
                 [] { return resource(":/web/app.js", "text/javascript; charset=utf-8"); });
    http_->route("/app.css", [] { return resource(":/web/app.css", "text/css; charset=utf-8"); });
    http_->route("/api/estado",
                 [this] { return QHttpServerResponse("application/json", stateJson_); });
    http_->route("/api/inicio", [this] {
        return QHttpServerResponse("application/json", command(&WebConsole::startRequested));
    });
    http_->route("/api/detener", [this] {
        return QHttpServerResponse("application/json", command(&WebConsole::stopRequested));
    });
    // Qt hands a WebSocket upgrade on only for a route that answers nothing.
    http_->route("/api/eventos", [](const QHttpServerRequest&, QHttpServerResponder&&) {});
    http_->afterRequest([](QHttpServerResponse&& response, const QHttpServerRequest& request) {
        for (const QByteArray& line : securityHeaders(request.value("host")).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                response.setHeader(line.left(colon), line.mid(colon + 1).trimmed());
        }
        response.setHeader("Connection", "close");
        return std::move(response);
    });
}

bool WebConsole::listen(quint16 port, QString* error) {
    front_ = new Front(this);
    // A flood is taken and closed at once rather than left in the kernel's
    // queue, where it would keep the farm's phones waiting.
    front_->setListenBacklogSize(1024);
    if (!front_->listen(QHostAddress::Any, port)) {
        if (error)
            *error = front_->serverError() == QAbstractSocket::AddressInUseError
                         ? QStringLiteral(
                               "No se puede servir la consola web en el puerto TCP %1: "
                               "ya está en uso. Elija otro con --web-port.")
                               .arg(port)
                         : QStringLiteral(
                               "No se puede servir la consola web en el puerto TCP %1: "
                               "%2. Elija otro con --web-port.")
                               .arg(QString::number(port), front_->errorString());
        delete front_;
        front_ = nullptr;
        return false;
    }
    http_->bind(front_);
    sweeper_->start();
    return true;
}

quint16 WebConsole::port() const {
    return front_ ? front_->serverPort() : 0;
}

void WebConsole::close() {
    if (front_) {
        front_->close();
        front_->dropWaiting();
    }
    sweeper_->stop();
    const auto followers = followers_;
    for (QWebSocket* follower : followers)
        follower->abort();
    const auto held = deadlines_.values();
    for (const Held& h : held)
        if (h.socket)
            h.socket->abort();
}

int WebConsole::openConnections() const {
    int held = 0;
    for (const Held& h : deadlines_)
        held += h.socket ? 1 : 0;
    return held + int(followers_.size());
}

void WebConsole::forget(QObject* connection) {
    deadlines_.remove(connection);
    followers_.remove(static_cast<QWebSocket*>(connection));
}

void WebConsole::onIncoming(QTcpSocket* socket) {
    connect(socket, &QObject::destroyed, this, &WebConsole::forget);
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // Reset before it was taken: gone, and no stranger to name.
    if (socket->peerAddress().isNull()) {
        socket->abort();
        return;
    }
    const QString peer = peerText(socket->peerAddress());
    if (!allowed_.allows(socket->peerAddress())) {
        emit peerRefused(peer);
        socket->abort();
        return;
    }
    for (auto it = deadlines_.begin(); it != deadlines_.end();)
        it = it->socket ? std::next(it) : deadlines_.erase(it);
    if (int(deadlines_.size()) >= kConnectionLimit) {
        socket->abort();
        return;
    }
    deadlines_.insert(socket, Held{socket, clock_() + kTimeoutMs});
    if (blocked(peer)) {
        refuse(socket, 429,
               "Demasiadas claves incorrectas desde esta dirección: espere un minuto.");
        return;
    }
    // What Qt reads ahead is held to one byte past the limit.
    socket->setReadBufferSize(kHeadLimit + 1);
    connect(socket, &QIODevice::readyRead, this, [this, socket] { onHeadData(socket); });
}

void WebConsole::onHeadData(QTcpSocket* socket) {
    const QByteArray data = socket->peek(kHeadLimit + 1);
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end >= 0 && end + 4 <= kHeadLimit)
        return vet(socket, data.left(end), end + 4);
    if (data.size() > kHeadLimit)
        refuse(socket, 431, "La petición es demasiado larga.");
}

// A request as the front reads it: its line and its headers, names lower-case.
struct WebConsole::Head {
    QByteArray method;
    QByteArray target;
    QHash<QByteArray, QByteArray> headers;
};

// The request line and headers; nothing when they are not HTTP as served
// here. Each line ends with CR LF; a bare LF inside one is no line end, and
// a header that decides who asks may come only once.
std::optional<WebConsole::Head> WebConsole::parseHead(const QByteArray& head) {
    QList<QByteArray> lines;
    for (qsizetype from = 0; from <= head.size();) {
        qsizetype to = head.indexOf("\r\n", from);
        if (to < 0)
            to = head.size();
        lines.append(head.mid(from, to - from));
        from = to + 2;
    }
    const QList<QByteArray> requestLine = lines.first().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") ||
        !requestLine[1].startsWith('/'))
        return std::nullopt;
    Head parsed{requestLine[0], requestLine[1], {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.contains('\n') || line.contains('\r') || line.startsWith(' ') ||
            line.startsWith('\t'))
            return std::nullopt;
        const QByteArray name = line.left(colon).toLower();
        if (parsed.headers.contains(name) &&
            (name == "host" || name == "origin" || name == "authorization" ||
             name == "content-length" || name == "upgrade"))
            return std::nullopt;
        parsed.headers.insert(name, line.mid(colon + 1).trimmed());
    }
    return parsed;
}

namespace {

const Route* routeOf(const QByteArray& target) {
    for (const Route& r : kRoutes)
        if (target == r.path)
            return &r;
    return nullptr;
}

}  // namespace

// Why a well-formed request is refused before its key is looked at, or
// nothing: parameters, another Host or Origin, a body, a second request, a
// path or method not served.
std::optional<WebConsole::Refusal> WebConsole::refusalOf(const Head& request, QTcpSocket* socket,
                                                         qsizetype headSize) const {
    const auto& headers = request.headers;
    if (request.target.contains('?') || request.target.contains('#'))
        return Refusal{400,
                       "La dirección no lleva parámetros: la clave va tras «#» en la dirección "
                       "de la página, y de ahí en la cabecera Authorization.",
                       {}};
    const QByteArray host = headers.value("host");
    if (!hostIsOurs(host))
        return Refusal{403, "Esta estación no se llama así (cabecera Host).", {}};
    if (headers.contains("origin") &&
        headers.value("origin").toLower() != "http://" + host.toLower())
        return Refusal{403, "Solo la página de la propia estación puede usarla.", {}};
    if ((headers.contains("content-length") && headers.value("content-length") != "0") ||
        headers.contains("transfer-encoding"))
        return Refusal{413, "Las peticiones no llevan cuerpo.", {}};
    if (socket->bytesAvailable() > headSize)
        return Refusal{400, "Una sola petición por conexión.", {}};
    const Route* route = routeOf(request.target);
    if (!route)
        return Refusal{404, "No existe.", {}};
    if (request.method != route->method)
        return Refusal{405, "Método no permitido.", QByteArray("Allow: ") + route->method + "\r\n"};
    const bool upgrade = headers.value("upgrade").toLower() == "websocket";
    if ((request.target == "/api/eventos") != upgrade)
        return Refusal{400, "Petición no válida.", {}};
    return std::nullopt;
}

void WebConsole::vet(QTcpSocket* socket, const QByteArray& head, qsizetype headSize) {
    QObject::disconnect(socket, &QIODevice::readyRead, this, nullptr);
    const std::optional<Head> request = parseHead(head);
    if (!request)
        return refuse(socket, 400, "Petición no válida.");
    if (const auto refusal = refusalOf(*request, socket, headSize))
        return refuse(socket, refusal->status, refusal->text, refusal->extra);
    if (routeOf(request->target)->key) {
        const QByteArray authorization = request->headers.value("authorization");
        if (!authorization.startsWith("Bearer ") ||
            !keyMatches(key_, authorization.mid(7).trimmed())) {
            wrongKey(peerText(socket->peerAddress()));
            return refuse(socket, 401, "Falta la clave de la estación o no es la suya.",
                          "WWW-Authenticate: Bearer\r\n");
        }
    }
    const bool upgrade = request->headers.value("upgrade").toLower() == "websocket";
    const QPointer<QTcpSocket> guard = socket;
    front_->handOver(socket);
    // What the front read ahead is already waiting in the socket.
    emit socket->readyRead();
    // A plain request has had its answer: nothing more is read from it.
    if (guard && !upgrade)
        guard->disconnectFromHost();
}

void WebConsole::refuse(QTcpSocket* socket, int status, const QByteArray& text,
                        const QByteArray& extraHeaders) {
    QObject::disconnect(socket, &QIODevice::readyRead, this, nullptr);
    const QByteArray body = text + '\n';
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n" +
                  securityHeaders(QByteArray()) +
                  "Content-Type: text/plain; charset=utf-8\r\n"
                  "Content-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders +
                  "\r\n" + body);
    socket->disconnectFromHost();
}

bool WebConsole::hostIsOurs(const QByteArray& host) const {
    QByteArray name = host;
    QByteArray portText;
    if (name.startsWith('[')) {
        const qsizetype close = name.indexOf(']');
        if (close < 0)
            return false;
        portText = name.mid(close + 1);
        name = name.mid(1, close - 1);
        if (!portText.isEmpty() && !portText.startsWith(':'))
            return false;
        portText = portText.mid(1);
    } else if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0) {
        portText = name.mid(colon + 1);
        name = name.left(colon);
    }
    bool ok = true;
    const uint givenPort = portText.isEmpty() ? 80 : portText.toUInt(&ok);
    if (!ok || givenPort != port() || name.isEmpty())
        return false;
    const QString text = QString::fromLatin1(name).toLower();
    const QString own = QHostInfo::localHostName().toLower();
    if (text == QLatin1String("localhost") ||
        (!own.isEmpty() && (text == own || text == own + ".local")))
        return true;
    const QHostAddress address(text);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    const auto addresses = platform::PeerAllowList::systemAddresses();
    for (const QHostAddress& a : addresses)
        if (a.isEqual(address, QHostAddress::TolerantConversion))
            return true;
    return false;
}

namespace {

// Wrong keys are counted per host, and an IPv6 host is its /64: one machine
// may take any address of its network, and each would start a count anew.
QString failureKey(const QString& peer) {
    const QHostAddress address(peer);
    bool mapped = false;
    address.toIPv4Address(&mapped);
    if (address.protocol() != QAbstractSocket::IPv6Protocol || mapped)
        return peer;
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

}  // namespace

bool WebConsole::blocked(const QString& peer) {
    const auto it = failures_.constFind(failureKey(peer));
    return it != failures_.cend() && it->blockedUntil > clock_();
}

void WebConsole::wrongKey(const QString& peer) {
    const qint64 now = clock_();
    const QString key = failureKey(peer);
    // Bounded: past the bound a new host's wrong keys are refused uncounted.
    if (failures_.size() >= kTrackedHosts && !failures_.contains(key)) {
        emit keyRefused(
            QStringLiteral("Consola web: clave incorrecta o ausente desde %1").arg(peer));
        return;
    }
    Failures& f = failures_[key];
    while (!f.times.isEmpty() && now - f.times.first() >= kWrongKeyWindowMs)
        f.times.removeFirst();
    f.times.append(now);
    if (f.times.size() >= kWrongKeysToBlock) {
        f.times.clear();
        f.blockedUntil = now + kBlockMs;
        emit keyRefused(QStringLiteral("Consola web: %1 bloqueada durante un minuto (cinco claves "
                                       "incorrectas)")
                            .arg(peer));
    } else {
        emit keyRefused(
            QStringLiteral("Consola web: clave incorrecta o ausente desde %1").arg(peer));
    }
}

void WebConsole::onWebSocket() {
    while (http_->hasPendingWebSocketConnections()) {
        QWebSocket* socket = http_->nextPendingWebSocketConnection().release();
        socket->setParent(this);
        socket->setMaxAllowedIncomingFrameSize(256);
        socket->setMaxAllowedIncomingMessageSize(256);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, &WebConsole::forget);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& message) { onFollowerMessage(socket, message); });
        connect(socket, &QWebSocket::binaryMessageReceived, socket, &QWebSocket::abort);
    }
}

// The first message is the key; after it the page only listens.
void WebConsole::onFollowerMessage(QWebSocket* socket, const QString& message) {
    if (followers_.contains(socket))
        return;
    const QString peer = peerText(socket->peerAddress());
    if (!keyMatches(key_, message.toLatin1())) {
        wrongKey(peer);
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("clave"));
        return;
    }
    if (int(followers_.size()) >= kFollowerLimit) {
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("lleno"));
        return;
    }
    // Its connection has shown the key: it no longer counts against the limit.
    for (auto it = deadlines_.begin(); it != deadlines_.end(); ++it) {
        if (it->socket && it->socket->peerPort() == socket->peerPort() &&
            it->socket->peerAddress() == socket->peerAddress()) {
            deadlines_.erase(it);
            break;
        }
    }
    followers_.insert(socket);
    socket->sendTextMessage(QString::fromUtf8(stateJson_));
}

void WebConsole::sweep() {
    const qint64 now = clock_();
    QList<QPointer<QTcpSocket>> late;
    for (auto it = deadlines_.begin(); it != deadlines_.end();) {
        if (!it->socket || it->deadline <= now) {
            late.append(it->socket);
            it = deadlines_.erase(it);
        } else {
            ++it;
        }
    }
    for (const QPointer<QTcpSocket>& socket : late) {
        if (!socket)
            continue;
        socket->abort();
        // An upgrading socket belongs to the HTTP server's WebSocket part.
        if (socket->parent() == this)
            socket->deleteLater();
    }
    for (auto it = failures_.begin(); it != failures_.end();) {
        if (it->blockedUntil <= now &&
            (it->times.isEmpty() || now - it->times.last() >= kWrongKeyWindowMs))
            it = failures_.erase(it);
        else
            ++it;
    }
}

void WebConsole::setState(const StationState& state) {
    if (state == state_)
        return;
    state_ = state;
    stateJson_ = stateJson(state_);
    const QString message = QString::fromUtf8(stateJson_);
    for (QWebSocket* follower : std::as_const(followers_))
        follower->sendTextMessage(message);
}

void WebConsole::commandDone(const StationState& state) {
    commandPending_ = false;
    setState(state);
}

QByteArray WebConsole::command(void (WebConsole::*signal)()) {
    commandPending_ = true;
    const QPointer<WebConsole> self = this;
    emit(this->*signal)();
    if (!self)
        return QByteArray();
    const bool waits = commandPending_;
    commandPending_ = false;
    // Run at once, or held until a box on the station's screen closes.
    return commandJson(waits, state_);
}

}  // namespace web
