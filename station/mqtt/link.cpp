// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/mqtt/link.h"

#include "platform/core/system_error_text.h"
#include "platform/program/program_end.h"
#include "platform/program/program_module.h"
#include "station/web/key_file.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QPluginLoader>
#include <QStandardPaths>

namespace mqtt {

// Presents the link as a QIODevice, which is what lets platform::closeAtEnd() be given it: closing
// the device closes the link, so the broker can be told before the program ends. Deleting the
// device does not close the link.
class StationLink::Goodbye : public QIODevice {
  public:
    Goodbye(Link& link, QObject* parent) : QIODevice(parent), link_(link) {
        open(QIODevice::WriteOnly);
    }
    void close() override {
        link_.close();
        QIODevice::close();
    }

  protected:
    // No data passes through this device: reads fail, and writes count as taken and are dropped.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override { return size; }

  private:
    // Not owned, so the link has to outlive this object.
    Link& link_;
};

StationLink::StationLink(Module& module, const BrokerSettings& broker, QObject* parent)
    : QObject(parent) {
    // Filled in before createLink(), which takes them over. Each one captures this and turns the
    // link's call into a signal, so the link must not outlive the StationLink.
    StationRequests requests;
    requests.start = [this] { emit startRequested(); };
    requests.stop = [this] { emit stopRequested(); };
    requests.refused = [this](const QString& line) { emit orderRefused(line); };
    requests.status = [this](const QString& line) { emit statusChanged(line); };
    link_ = module.createLink(broker, std::move(requests));
    goodbye_ = new Goodbye(*link_, this);
    platform::closeAtEnd(goodbye_);
}

// The link goes first: nothing it still says reaches a half-gone object.
StationLink::~StationLink() {
    // Deleted by hand because, as a child, it would otherwise last until the QObject base is
    // destroyed, when link_ is already gone and its reference dangles.
    delete goodbye_;
    link_.reset();
}

Module* mqttModule(QString* error) {
    // Static, so the module stays loaded between calls and a later call finds the same instance.
    // The cast gives null both when nothing was loaded and when the plugin does not offer this
    // Module interface.
    static QPluginLoader loader;
    QString why;
    if (auto* module = qobject_cast<Module*>(
            platform::loadModule(loader, QStringLiteral(SARVELO_MQTT_MODULE_FILE), &why)))
        return module;
    *error = QStringLiteral(
                 "No se puede usar MQTT: falta su módulo %1 o no sirve (%2). Instale el paquete "
                 "sarvelo-mqtt (o compile Tormelo entero), o arranque sin --mqtt ni «mqtt = URL» "
                 "en tormelo.conf.")
                 .arg(QDir::toNativeSeparators(
                          platform::moduleBesideProgram(QStringLiteral(SARVELO_MQTT_MODULE_FILE))),
                      why);
    return nullptr;
}

QString passwordFilePath() {
    // The generic location does not include the application's name, so the path stays the same
    // whatever name the program sets.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sarvelo/mqtt-clave");
}

namespace {

// Why the password file is refused, and what to do; never what it holds.
QString refusal(const web::PrivateFileRead& got, const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    using web::PrivateFile;
    switch (got.result) {
        case PrivateFile::Link:
            return QStringLiteral(
                       "El archivo de usuario y contraseña MQTT %1, o su carpeta, es un enlace "
                       "simbólico, y no se sigue: puede llevar a un archivo que otros pueden "
                       "cambiar. Ponga allí el archivo mismo.")
                .arg(path);
        case PrivateFile::CannotOpen:
        case PrivateFile::CannotRead:
            // Both values go in one arg() call: a path that happens to contain "%2" is then not
            // taken for the second marker.
            return QStringLiteral(
                       "No se puede leer el archivo de usuario y contraseña MQTT %1: %2.")
                .arg(path, platform::systemErrorText(got.errnum));
        case PrivateFile::NotAFile:
            return QStringLiteral(
                       "El archivo de usuario y contraseña MQTT %1 no es un archivo normal.")
                .arg(path);
        case PrivateFile::OtherAccount:
        case PrivateFile::FolderOtherAccount:
            return QStringLiteral(
                       "El archivo de usuario y contraseña MQTT %1, o su carpeta, es de otra "
                       "cuenta, que puede conocerlo o cambiarlo. Cree uno de esta cuenta.")
                .arg(path);
        case PrivateFile::OthersMayRead:
            return QStringLiteral(
                       "El archivo de usuario y contraseña MQTT %1 pueden leerlo otros usuarios. "
                       "Quíteles el permiso («chmod 600 %1») y cambie la contraseña en el "
                       "broker: la anterior puede haberse visto.")
                .arg(path);
        case PrivateFile::FolderOthersMayWrite:
            return QStringLiteral(
                       "La carpeta %1 del usuario y la contraseña MQTT pueden modificarla otros "
                       "usuarios. Quíteles ese permiso con «chmod go-w %1».")
                .arg(folder);
        // These share the message about the file's form: with Read, the file was readable but its
        // content did not parse. Absent never gets this far, because brokerSettings() returns
        // before.
        case PrivateFile::TooLong:
        case PrivateFile::Read:
        case PrivateFile::Absent:
            break;
    }
    return QStringLiteral("El archivo %1 no tiene la forma «usuario:contraseña» en una sola línea.")
        .arg(path);
}

}  // namespace

// Joins the broker given in the settings with the credentials from the private file. It gives
// nullopt, with *error set, only when that file exists but cannot be used.
std::optional<BrokerSettings> brokerSettings(const platform::StationSettings::MqttBroker& broker,
                                             QString* error) {
    BrokerSettings s;
    s.host = broker.host;
    s.port = broker.port;
    s.tls = broker.tls;
    s.caFile = broker.caFile;
    s.id = broker.id;
    const QString path = passwordFilePath();
    const web::PrivateFileRead got = web::readPrivateFile(path, 1024);
    // Having no file is not an error: user stays empty, and the client then connects without
    // credentials.
    if (got.result == web::PrivateFile::Absent)
        return s;
    QByteArray line = got.content;
    // One line ending is taken off, "\n" and then "\r", so a file saved as "ana:x\r\n" gives
    // "ana:x". A line break left after that means more than one line and is refused below.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    // The first colon divides the line, so a password may contain colons: "ana:a:b" gives user
    // "ana" and password "a:b". No colon (-1) and an empty user (0) are both refused, while an
    // empty password is accepted. A zero byte is refused because the client hands both parts over
    // as C strings, which would end there.
    const qsizetype colon = line.indexOf(':');
    if (got.result != web::PrivateFile::Read || colon <= 0 || line.contains('\n') ||
        line.contains('\0')) {
        *error = refusal(got, path);
        return std::nullopt;
    }
    s.user = line.left(colon);
    s.password = line.mid(colon + 1);
    return s;
}

}  // namespace mqtt
