// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/mqtt/client.h"

#include "platform/core/system_error_text.h"
#include "station/mqtt/topics.h"

#include <QFile>
#include <QSocketNotifier>

#include <mosquitto.h>

#include <cerrno>

namespace mqtt {

namespace {

// Long enough to cost nothing, short enough that the broker gives the will
// within a minute of a station that vanished without closing its socket.
constexpr int kKeepAliveSeconds = 20;

// The static is initialised on the first call only, so the library is set up once however many
// clients start.
void initLibraryOnce() {
    static const int init = mosquitto_lib_init();
    (void)init;
}

// Words for a socket errno, made to fit in the brackets of a status line; a number without a
// phrase of its own gets the system's text.
QString networkCause(int errnum) {
    switch (errnum) {
        case ECONNREFUSED:
            return QStringLiteral("nadie escucha en ese puerto");
        case ETIMEDOUT:
            return QStringLiteral("no contesta");
        case EHOSTUNREACH:
        case ENETUNREACH:
            return QStringLiteral("no hay camino hasta esa máquina");
        case ECONNRESET:
        case EPIPE:
            return QStringLiteral("cortó la conexión");
        default:
            return platform::systemErrorText(errnum);
    }
}

// The library's code, in the station's words; errnum read right after the call.
QString cause(int rc, int errnum) {
    // MOSQ_ERR_ERRNO only says that the reason is in errno, so that case alone looks at errnum.
    switch (rc) {
        case MOSQ_ERR_ERRNO:
            return networkCause(errnum);
        case MOSQ_ERR_EAI:
            return QStringLiteral("no se encuentra ese nombre de máquina");
        case MOSQ_ERR_TLS:
        case MOSQ_ERR_TLS_HANDSHAKE:
            return QStringLiteral(
                "falla la conexión cifrada: el certificado del broker no es de confianza, "
                "véase --mqtt-ca");
        case MOSQ_ERR_CONN_LOST:
        case MOSQ_ERR_KEEPALIVE:
            return QStringLiteral("la conexión se perdió");
        case MOSQ_ERR_CONN_REFUSED:
            return QStringLiteral("rechaza la conexión");
        case MOSQ_ERR_PROTOCOL:
            return QStringLiteral("no habla MQTT 3.1.1");
        default:
            return QString::fromUtf8(mosquitto_strerror(rc));
    }
}

// The broker's answer to the connection (MQTT 3.1.1 CONNACK).
QString refusal(int rc) {
    // A code with no phrase here is shown as a number: 1 gives «código 1».
    switch (rc) {
        case 4:
            return QStringLiteral("usuario o contraseña incorrectos");
        case 5:
            return QStringLiteral("no autorizada");
        case 2:
            return QStringLiteral("nombre de cliente rechazado");
        case 3:
            return QStringLiteral("el broker no está disponible");
        default:
            return QStringLiteral("código %1").arg(rc);
    }
}

}  // namespace

Client::Client(const BrokerSettings& broker, StationRequests requests, Later later)
    : broker_(broker), requests_(std::move(requests)), later_(std::move(later)) {
    // The default clock ties the wait to this object, so a pending retry dies with it. A clock
    // passed in may not do so, which is why failed() guards its callback itself.
    if (!later_)
        later_ = [this](std::chrono::milliseconds wait, std::function<void()> what) {
            QTimer::singleShot(wait, this, std::move(what));
        };
    // Pings and the library's own time-outs; it never publishes.
    housekeeping_.setInterval(1000);
    // The handler uses mosq_, so the timer is started only in start(), once the handle exists, and
    // close() stops it.
    connect(&housekeeping_, &QTimer::timeout, this, [this] { settle(mosquitto_loop_misc(mosq_)); });
}

Client::~Client() {
    // Null if start() never ran or could not make the handle. Otherwise close() must come before
    // the destroy: it removes the timer and notifiers whose handlers use mosq_.
    if (mosq_) {
        close();
        mosquitto_destroy(mosq_);
    }
}

void Client::start() {
    initLibraryOnce();
    // A broker drops the connection it has when another arrives with the same client id, so two
    // stations on one broker need different ids.
    const QByteArray clientId = "sarvelo-" + broker_.id.toUtf8();
    // true asks for a clean session: the broker keeps no subscriptions from one connection to the
    // next, and connectedNow() makes them again each time. The last argument comes back as self in
    // the callbacks.
    mosq_ = mosquitto_new(clientId.constData(), true, this);
    if (!mosq_) {
        say(QStringLiteral("MQTT: no se puede preparar la conexión (%1).")
                .arg(platform::systemErrorText(errno)));
        return;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // A state goes out at once, not held back by Nagle's algorithm until the
    // broker acknowledges the one before (up to its 40 ms delayed ACK).
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    const QByteArray available = topic(broker_.id, "disponible");
    // The will travels in the connection request itself, so it has to be set before attempt(). It
    // is retained, so someone who subscribes later also learns that the station is off; 7 is the
    // length of "offline".
    mosquitto_will_set(mosq_, available.constData(), 7, "offline", 1, true);
    // With no user the station connects without credentials.
    if (!broker_.user.isEmpty())
        mosquitto_username_pw_set(mosq_, broker_.user.constData(), broker_.password.constData());
    // Without a CA file of its own the station relies on the system's certificate folder. This too
    // must be settled before connecting.
    if (broker_.tls) {
        const QByteArray ca = QFile::encodeName(broker_.caFile);
        const int rc =
            ca.isEmpty()
                ? mosquitto_tls_set(mosq_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                : mosquitto_tls_set(mosq_, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        // Returning here leaves the callbacks unset and the timer stopped: no attempt is made,
        // setState() only stores, and the destructor still frees the handle.
        if (rc != MOSQ_ERR_SUCCESS) {
            say(QStringLiteral("MQTT: no se puede usar la CA %1 (%2). Tormelo sigue sin MQTT.")
                    .arg(broker_.caFile, cause(rc, errno)));
            return;
        }
    }
    mosquitto_connect_callback_set(mosq_, &Client::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &Client::onDisconnect);
    mosquitto_message_callback_set(mosq_, &Client::onMessage);
    housekeeping_.start();
    attempt(true);
}

// The first attempt gives the library the host, port and keep-alive; later ones reuse what it
// remembers. A success here only means the attempt is under way: the outcome arrives through the
// callbacks or settle().
void Client::attempt(bool first) {
    if (closing_)
        return;
    // A refusal belongs to one attempt; left set, it would make lost() repeat the old refusal for
    // a different failure.
    refusedByBroker_ = false;
    const QByteArray host = broker_.host.toUtf8();
    const int rc =
        first ? mosquitto_connect_async(mosq_, host.constData(), broker_.port, kKeepAliveSeconds)
              : mosquitto_reconnect_async(mosq_);
    // Saved now because the calls inside followSocket() may change errno before cause() reads it.
    const int errnum = errno;
    followSocket();
    if (rc != MOSQ_ERR_SUCCESS)
        failed(QStringLiteral("MQTT: no se puede llegar al broker %1:%2 (%3); la estación sigue "
                              "sin él y lo intenta de nuevo.")
                   .arg(broker_.host)
                   .arg(broker_.port)
                   .arg(cause(rc, errnum)));
}

// Reports the trouble and books one retry. retrying_ keeps it at one: a refusal comes here from
// onConnect() and again from lost(), yet takes a single step of the backoff. Repeated failures
// wait 1, 2, 4, 8, 16, 32 and then 60 seconds.
void Client::failed(const QString& why) {
    connected_ = false;
    say(why);
    if (closing_ || retrying_)
        return;
    retrying_ = true;
    later_(backoff_.next(), [guard = QPointer<Client>(this)] {
        if (!guard)
            return;
        // Cleared before the attempt, so that one failing at once can book the next retry.
        guard->retrying_ = false;
        guard->attempt(false);
    });
}

void Client::onConnect(mosquitto*, void* self, int rc) {
    auto* c = static_cast<Client*>(self);
    if (rc == 0) {
        c->connectedNow();
        return;
    }
    // Refused by the broker, which then closes the connection.
    c->refusedByBroker_ = true;
    c->failed(QStringLiteral("MQTT: el broker %1:%2 no acepta a esta estación (%3); revise "
                             "mqtt-clave en la carpeta de ajustes de Sarvelo.")
                  .arg(c->broker_.host)
                  .arg(c->broker_.port)
                  .arg(refusal(rc)));
}

void Client::onDisconnect(mosquitto*, void* self, int rc) {
    auto* c = static_cast<Client*>(self);
    // Counted so that settle(), which regains control after this callback, knows the loss has been
    // reported already.
    ++c->disconnects_;
    c->lost(rc, errno);
}

void Client::lost(int rc, int errnum) {
    // Kept from before the reset: it chooses between "lost the connection" and "could not reach"
    // in the message.
    const bool was = connected_;
    connected_ = false;
    if (closing_)
        return;
    // The broker's refusal has been said; that it then closes is no news.
    if (refusedByBroker_) {
        // The same line again, so say() stays silent; the call only makes sure a retry is booked.
        failed(said_);
        return;
    }
    failed(QStringLiteral("MQTT: %1 broker %2:%3 (%4); la estación sigue sin él y lo "
                          "intenta de nuevo.")
               .arg(was ? QStringLiteral("se perdió la conexión con el")
                        : QStringLiteral("no se puede llegar al"),
                    broker_.host)
               .arg(broker_.port)
               .arg(cause(rc, errnum)));
}

void Client::onMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* c = static_cast<Client*>(self);
    // The library frees the message when the callback returns, so topic and payload are copied
    // before the call is queued.
    const QByteArray topicName(m->topic);
    const QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
    const bool retained = m->retain;
    // Out of the library's read first: what the station does with it may
    // open a box, whose nested loop would read the socket again.
    QMetaObject::invokeMethod(
        c, [c, topicName, payload, retained] { c->message(topicName, payload, retained); },
        Qt::QueuedConnection);
}

void Client::connectedNow() {
    // Something has been said before only if there was trouble, so a first connection that goes
    // well is not announced.
    const bool wasLost = !said_.isEmpty();
    connected_ = true;
    backoff_.reset();
    const QByteArray orders = topic(broker_.id, "orden");
    mosquitto_subscribe(mosq_, nullptr, orders.constData(), 1);
    mosquitto_subscribe(mosq_, nullptr, kHomeAssistantStatus, 1);
    // The broker may have missed states set while the connection was down; the newest one goes out
    // now.
    publishAll();
    if (wasLost)
        say(QStringLiteral("MQTT: conectada de nuevo al broker %1:%2.")
                .arg(broker_.host)
                .arg(broker_.port));
}

void Client::message(const QByteArray& topicName, const QByteArray& payload, bool retained) {
    // Home Assistant announces "online" when it starts, and is then given the discovery message
    // again. This runs from the event queue, so the connection may have gone since the message
    // came in.
    if (topicName == kHomeAssistantStatus) {
        if (payload == "online" && connected_)
            publishDiscovery();
        return;
    }
    if (topicName != topic(broker_.id, "orden"))
        return;
    // A retained order is an old one the broker keeps: a stale "inicio" must
    // not start the pumps at a reconnection.
    // Empty is how a retained order is taken back, not an order.
    if (retained || payload.isEmpty())
        return;
    if (payload == "inicio") {
        requests_.start();
    } else if (payload == "detener") {
        requests_.stop();
    } else {
        // The running count tells repeated refusals apart: the second bad order reads "2 desde el
        // arranque".
        ++refused_;
        requests_.refused(QStringLiteral("MQTT: orden no reconocida en %1 (%2 desde el arranque); "
                                         "solo se obedecen «inicio» y «detener».")
                              .arg(QString::fromUtf8(topicName))
                              .arg(refused_));
    }
}

// Stored even when disconnected, and sent by publishAll() at the next connection. Each state
// replaces the one before, so only the newest survives an outage.
void Client::setState(const QByteArray& json) {
    state_ = json;
    if (connected_)
        publish(topic(broker_.id, "estado"), state_, true);
}

void Client::publishAll() {
    publish(topic(broker_.id, "disponible"), "online", true);
    // Nothing to send until the first setState(); an empty retained message would erase the one
    // the broker keeps.
    if (!state_.isEmpty())
        publish(topic(broker_.id, "estado"), state_, true);
    publishDiscovery();
}

void Client::publishDiscovery() {
    publish(discoveryTopic(broker_.id), discoveryConfig(broker_.id), true);
}

void Client::publish(const QByteArray& topicName, const QByteArray& payload, bool retain) {
    mosquitto_publish(mosq_, nullptr, topicName.constData(), int(payload.size()),
                      payload.constData(), 1, retain);
    // Bytes the socket did not take stay queued in the library; this turns the write notifier on
    // for them.
    followSocket();
}

void Client::close() {
    // A second call does nothing, such as the destructor's after an earlier close().
    if (!mosq_ || closing_)
        return;
    if (connected_) {
        // A clean disconnect sends no will: the broker is told in words.
        publish(topic(broker_.id, "disponible"), "offline", true);
        mosquitto_disconnect(mosq_);
        mosquitto_loop_write(mosq_, 1);
    }
    closing_ = true;
    connected_ = false;
    housekeeping_.stop();
    delete reader_;
    delete writer_;
    reader_ = writer_ = nullptr;
    socket_ = -1;
}

// The argument is the library call itself, already finished, so errno is read before anything
// else. If disconnects_ moved during it, say from 2 to 3, onDisconnect() has already called lost()
// and a second report is held back. MOSQ_ERR_NO_CONN is left out because the housekeeping timer
// keeps ticking between attempts and would report a loss each second.
void Client::settle(int rc) {
    const int errnum = errno;
    const bool told = disconnectsSeen_ != disconnects_;
    disconnectsSeen_ = disconnects_;
    // A failed TLS handshake ends the connection without the library's
    // disconnect callback: the station is told all the same.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN && !told && !closing_)
        lost(rc, errnum);
    followSocket();
}

void Client::followSocket() {
    if (!mosq_ || closing_)
        return;
    const int fd = mosquitto_socket(mosq_);
    if (fd != socket_) {
        for (QSocketNotifier* n : {reader_, writer_})
            if (n) {
                // Disabled now but deleted later: this can run inside the notifier's own activated
                // signal, where deleting it outright would destroy the sender in mid-call.
                n->setEnabled(false);
                n->deleteLater();
            }
        reader_ = writer_ = nullptr;
        socket_ = fd;
        // The library gives -1 while it has no connection, and then there are no notifiers.
        if (fd >= 0) {
            reader_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(reader_, &QSocketNotifier::activated, this,
                    [this] { settle(mosquitto_loop_read(mosq_, 1)); });
            writer_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            connect(writer_, &QSocketNotifier::activated, this,
                    [this] { settle(mosquitto_loop_write(mosq_, 1)); });
        }
    }
    // A socket can nearly always be written to, so a write notifier left on would wake the event
    // loop without pause.
    if (writer_)
        writer_->setEnabled(mosquitto_want_write(mosq_));
}

// A line equal to the last one is not repeated, so a broker that stays away for hours with the
// same cause gives one message and not one per retry. said_ also tells connectedNow() whether
// there was trouble before.
void Client::say(const QString& line) {
    if (line == said_)
        return;
    said_ = line;
    requests_.status(line);
}

}  // namespace mqtt
