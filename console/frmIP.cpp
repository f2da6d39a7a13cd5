#include "frmIP.h"

#include "control_values.h"
#include "conversions.h"
#include "cp1252_codec.h"
#include "gate_connect.h"
#include "status_messages.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <cmath>

frmIP::frmIP(const platform::ConsoleSettings& settings, QWidget* parent)
    : frmIP(settings, platform::EventGate::instance(), parent) {}

frmIP::frmIP(const platform::ConsoleSettings& settings, platform::EventGate& gate, QWidget* parent)
    : QWidget(parent), settings_(settings), gate_(gate) {
    buildControls();
    connectHandlers();
}

// The socket goes with the window's children; it must not report to a window
// that is half gone.
frmIP::~frmIP() {
    Winsock2->blockSignals(true);
    Winsock2->abort();
}

namespace {

QLabel* sizedLabel(const QString& text, const char* name, int left, int top, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* textBox(const char* name, const QRect& geometry, QLabel* caption, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    box->setAccessibleName(caption->text());
    caption->setBuddy(box);
    return box;
}

QPushButton* button(const QString& caption, const char* name, const QRect& geometry,
                    QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    return b;
}

}  // namespace

void frmIP::buildControls() {
    setObjectName(QStringLiteral("frmIP"));
    setWindowTitle(QStringLiteral("IP"));
    resize(666, 328);

    Label1 = sizedLabel(QStringLiteral("IP"), "Label1", 104, 16, this);
    txtIPServidor = textBox("txtIPServidor", {128, 16, 185, 19}, Label1, this);
    Label2 = sizedLabel(QStringLiteral("Puerto"), "Label2", 80, 48, this);
    txtPuerto = textBox("txtPuerto", {128, 48, 185, 19}, Label2, this);
    cmdConectar = button(QStringLiteral("&Conectar"), "cmdConectar", {352, 24, 89, 25}, this);

    struct Well {
        QCheckBox** box;
        const char* name;
        int top;
    };
    const Well wells[] = {{&chkPozo1, "chkPozo1", 96},
                          {&chkPozo2, "chkPozo2", 136},
                          {&chkPozo3, "chkPozo3", 176},
                          {&chkPozo4, "chkPozo4", 216}};
    int number = 1;
    for (const Well& w : wells) {
        const QString caption = QStringLiteral("Pozo%1").arg(number++);
        *w.box = new QCheckBox(caption, this);
        (*w.box)->setObjectName(QLatin1String(w.name));
        (*w.box)->setAccessibleName(caption);
        (*w.box)->setGeometry(112, w.top, 57, 17);
    }

    lstCultivos = new QListWidget(this);
    lstCultivos->setObjectName(QStringLiteral("lstCultivos"));
    lstCultivos->setAccessibleName(QStringLiteral("Cultivos"));
    lstCultivos->setGeometry(216, 96, 257, 134);
    lstCultivos->setSortingEnabled(true);
    // One line per entry: measuring every entry's text again on each insert
    // would make a long list slow to grow.
    lstCultivos->setUniformItemSizes(true);

    lblMensaje = sizedLabel(QString(), "lblMensaje", 496, 96, this);

    cmdInicio = button(QStringLiteral("&Iniciar Riego"), "cmdInicio", {136, 264, 113, 25}, this);
    cmdDetener = button(QStringLiteral("&Detener Riego"), "cmdDetener", {376, 264, 129, 25}, this);

    // As on the station's window: a screen reader tells every control by its
    // name, the empty message label too.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        control->setAccessibleDescription(control->objectName());

    // Tab order 0 to 12; the labels take no focus.
    const std::array<QWidget*, 10> chain = {chkPozo1,    chkPozo2,   chkPozo3,   chkPozo4,
                                            lstCultivos, cmdInicio,  cmdDetener, txtIPServidor,
                                            txtPuerto,   cmdConectar};
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);

    Winsock2 = new QTcpSocket(this);
    Winsock2->setObjectName(QStringLiteral("Winsock2"));
    // Beyond this the kernel holds the rest and the station waits.
    Winsock2->setReadBufferSize(kReceiveLimit);
}

void frmIP::connectHandlers() {
    connect(cmdConectar, &QPushButton::clicked, this, &frmIP::cmdConectar_Click);
    connect(cmdInicio, &QPushButton::clicked, this, &frmIP::cmdInicio_Click);
    connect(cmdDetener, &QPushButton::clicked, this, &frmIP::cmdDetener_Click);

    // A handler held past an open box may find the window gone.
    using platform::WhileHeld;
    platform::connectThroughGate(gate_, Winsock2, &QTcpSocket::connected, this,
                                 &frmIP::Winsock2_Connect, WhileHeld::Defer);
    platform::connectThroughGate(gate_, Winsock2, &QTcpSocket::disconnected, this,
                                 &frmIP::Winsock2_Close, WhileHeld::Defer);
    platform::connectThroughGate(gate_, Winsock2, &QTcpSocket::readyRead, this,
                                 &frmIP::Winsock2_DataArrival, WhileHeld::Defer);
}

void frmIP::Form_Load() {
    txtIPServidor->setText(settings_.server);
    txtPuerto->setText(QString::number(settings_.port));
    chkPozo1->setFocus();
}

void frmIP::Form_Unload() {
    closeOwnSocket();
}

void frmIP::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmIP::setMessage(const QString& text) {
    lblMensaje->setText(text);
    lblMensaje->adjustSize();
}

// Closing our own end is no news from the station: "[Sin Conexión]" is only
// for the station closing.
void frmIP::closeOwnSocket() {
    if (Winsock2->state() == QAbstractSocket::UnconnectedState)
        return;
    const QSignalBlocker quiet(Winsock2);
    Winsock2->abort();
}

void frmIP::cmdConectar_Click() {
    const std::optional<double> number = platform::toNumber(txtPuerto->text());
    const double port = number ? platform::floorNumber(*number) : -1.0;
    if (!(port >= 0.0 && port <= 65535.0)) {
        setMessage(QStringLiteral("[Puerto no válido]"));
        return;
    }
    closeOwnSocket();
    // Before connecting: a loopback connect can report back at once.
    setMessage(QStringLiteral("[Conectando..]"));
    Winsock2->connectToHost(txtIPServidor->text(), static_cast<quint16>(port));
}

void frmIP::Winsock2_Connect() {
    setMessage(QStringLiteral("[Conectado!!]"));
}

void frmIP::Winsock2_Close() {
    setMessage(QStringLiteral("[Sin Conexión]"));
}

void frmIP::Winsock2_DataArrival() {
    const QByteArray bytes = Winsock2->read(kReceiveLimit);
    if (bytes.isEmpty())
        return;
    const std::array<QCheckBox*, 4> wells = {chkPozo1, chkPozo2, chkPozo3, chkPozo4};
    messages::readTokens(platform::decodeCp1252(bytes), [&](const messages::Token& token) {
        if (token.isWell())
            platform::setCheckBoxValue(*wells[static_cast<std::size_t>(token.well - 1)], 1);
        else if (lstCultivos->count() < kMaxListedCrops)
            lstCultivos->addItem(token.text.left(kMaxEntryLength));
    });
    // The rest is a receive event of its own, after the window has had its turn.
    if (Winsock2->bytesAvailable() > 0) {
        QTimer::singleShot(0, this, [this] {
            platform::runThroughGate(gate_, this, &frmIP::Winsock2_DataArrival);
        });
    }
}

void frmIP::sendCommand(const char* command) {
    if (Winsock2->state() != QAbstractSocket::ConnectedState) {
        setMessage(QStringLiteral("[Sin Conexión]"));
        return;
    }
    Winsock2->write(platform::encodeCp1252(QLatin1String(command)));
    // Out now, so a reconnect right after cannot discard it.
    Winsock2->flush();
}

void frmIP::cmdInicio_Click() {
    sendCommand(messages::kStartCommand);
}

void frmIP::cmdDetener_Click() {
    sendCommand(messages::kStopCommand);
}
