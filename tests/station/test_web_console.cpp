// SPDX-License-Identifier: GPL-3.0-or-later
// The web console by itself, with no window: real sockets and a real
// WebSocket on the loopback address, the test playing the phones and the
// strangers. Time is the injected clock; sweep() is its timer's tick.
#include "platform/program/settings_file.h"
#include "station/web/key_file.h"
#include "station/web/listen_error.h"
#include "station/web/server.h"
#include "tests/support/http_exchange.h"
#include "tests/support/resident_memory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <memory>
#include <vector>

namespace {

platform::PeerAllowList only(const QString& address) {
    platform::PeerAllowList allowed;
    allowed.add(address);
    return allowed;
}

// The state most tests compare against. Its three crops cover the cases the JSON must tell apart:
// hours left, a finished crop at 0 whose name needs escaping and is not ASCII, and a crop with no
// hours at all, which must become null and not 0.
web::StationState running() {
    web::StationState s;
    s.pozos = {true, true, false, false};
    s.cultivos = {{QStringLiteral("MANZANA"), 7, false},
                  {QStringLiteral("PIÑA \"dulce\""), 0, true},
                  {QStringLiteral("UVA"), std::nullopt, false}};
    s.riego = QStringLiteral("en curso");
    s.hora = QStringLiteral("08:30:05");
    return s;
}

struct Served {
    qint64 now = 0;
    std::unique_ptr<web::Server> console;
    std::unique_ptr<QSignalSpy> starts, stops, refusedPeers, lines;
    quint16 port = 0;

    explicit Served(const platform::PeerAllowList& allowed = platform::PeerAllowList::defaults()) {
        console = std::make_unique<web::Server>(allowed, kKey);
        console->setClock([this] { return now; });
        starts = std::make_unique<QSignalSpy>(console.get(), &web::Server::startRequested);
        stops = std::make_unique<QSignalSpy>(console.get(), &web::Server::stopRequested);
        refusedPeers = std::make_unique<QSignalSpy>(console.get(), &web::Server::peerRefused);
        lines = std::make_unique<QSignalSpy>(console.get(), &web::Server::keyRefused);
        console->setState(running());
        if (console->listen(0, nullptr))
            port = console->port();
    }
};

}  // namespace

class TestWebConsole : public QObject {
    Q_OBJECT
  private slots:
    void stateAsJson();
    void keyFile();
    void keyFileRefusals_data();
    void keyFileRefusals();
    void servesThePageAndTheState();
    void commandsAnswerWhetherTheyRan();
    void refusals_data();
    void refusals();
    void strangerIsRefusedAsTheConsoleIs();
    void slowSenderIsClosed();
    void connectionsBeyondTheLimitAreRefused();
    void phonesAreNeverCrowdedOut_data();
    void phonesAreNeverCrowdedOut();
    void fiveWrongKeysBlockForAMinute();
    void pagesFollowTheStateWithTheKey();
    void listenErrorNamesBothWaysToChoose();
};

// Parsed, not compared as bytes: names as stored, characters outside the
// Basic Multilingual Plane and those JSON escapes included.
void TestWebConsole::stateAsJson() {
    web::StationState state = running();
    state.cultivos[2].nombre = QStringLiteral("MA\u00cdZ \U0001F33D \"a\\b\tc</script>");
    const QJsonObject json = QJsonDocument::fromJson(web::stateJson(state)).object();
    QCOMPARE(json.value("version").toInt(), 1);
    QCOMPARE(json.value("pozos").toArray(), QJsonArray({true, true, false, false}));
    QCOMPARE(json.value("regando").toArray(), QJsonArray({true, true, false, false}));
    const QJsonArray crops = json.value("cultivos").toArray();
    QCOMPARE(crops.size(), 3);
    QCOMPARE(crops[1].toObject().value("nombre").toString(), running().cultivos[1].nombre);
    QCOMPARE(crops[1].toObject().value("horas").toInt(), 0);
    QCOMPARE(crops[1].toObject().value("terminado").toBool(), true);
    QCOMPARE(crops[2].toObject().value("nombre").toString(), state.cultivos[2].nombre);
    QVERIFY(crops[2].toObject().value("horas").isNull());
    QCOMPARE(json.value("riego").toString(), QStringLiteral("en curso"));
    QCOMPARE(json.value("hora").toString(), QStringLiteral("08:30:05"));
    // Stopped, the wells stay assigned and none waters.
    state.riego = QStringLiteral("detenido");
    const QJsonObject stopped = QJsonDocument::fromJson(web::stateJson(state)).object();
    QCOMPARE(stopped.value("pozos").toArray(), QJsonArray({true, true, false, false}));
    QCOMPARE(stopped.value("regando").toArray(), QJsonArray({false, false, false, false}));
}

// Made 0600 on first use, kept, renewed on request; refused when others may
// read it or it is not a plain file.
void TestWebConsole::keyFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sarvelo/clave-web"));
    QString error;
    const auto made = web::loadOrCreateKey(path, false, &error);
    QVERIFY2(made, qPrintable(error));
    QCOMPARE(made->size(), web::kKeyBytes);
    QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Its folder is made this account's alone, and holds nothing else.
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("sarvelo"))).permissions() & 0x0077,
             QFileDevice::Permissions());
    QCOMPARE(QDir(dir.filePath(QStringLiteral("sarvelo")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("clave-web")});
    QCOMPARE(web::loadOrCreateKey(path, false, &error), made);
    const auto renewed = web::loadOrCreateKey(path, true, &error);
    QVERIFY(renewed && *renewed != *made);
    QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QDir(dir.filePath(QStringLiteral("sarvelo")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("clave-web")});

    QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther));
    QVERIFY(!web::loadOrCreateKey(path, false, &error));
    QVERIFY2(error.contains(QStringLiteral("--web-new-key")), qPrintable(error));

    const QString link = dir.filePath(QStringLiteral("enlace"));
    QVERIFY(QFile::link(path, link));
    QVERIFY(!web::loadOrCreateKey(link, false, &error));
    QVERIFY(!web::loadOrCreateKey(dir.path(), false, &error));

    // Both spellings of the key; nothing else.
    QVERIFY(web::keyMatches(kKey, kKeyText));
    QVERIFY(web::keyMatches(kKey, kKeyText.toUpper()));
    QVERIFY(web::keyMatches(
        kKey, kKey.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    QVERIFY(!web::keyMatches(kKey, "00112233445566778899aabbccddeefe"));
    QVERIFY(!web::keyMatches(kKey, kKeyText.left(31)));
    QVERIFY(!web::keyMatches(kKey, QByteArray()));
}

namespace {

// What is wrong with the key's folder or the key, in the refusal table.
enum class KeyFault {
    FolderLinkToOpenFolder,  // sarvelo -> a folder everyone may write to
    FolderLinkToOwnFolder,   // sarvelo -> a folder of this account, 0700
    FolderOpenToAll,         // 0777
    FolderOpenToGroup,       // 0770
    FolderOpenWithSticky,    // 1777, as /tmp
    FolderIsAFile,
    FolderOfAnotherAccount,  // chown nobody (as root), or / (as another user)
    KeyOfAnotherAccount,     // chown nobody (root alone)
    KeyOfANamelessAccount,   // chown to a uid with no name (root alone)
    KeyReadableByOthers,
    KeyIsALink,
    KeyIsAFolder,
    KeyHoldsNoKey,
};

constexpr uid_t kNobody = 65534;

// A uid the system has no name for.
uid_t namelessUid() {
    uid_t uid = 3999999;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

QString nameOf(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

bool needsRoot(KeyFault fault) {
    return fault == KeyFault::KeyOfAnotherAccount || fault == KeyFault::KeyOfANamelessAccount;
}

// Makes the fault under dir, where the key is sarvelo/clave-web; "" or what
// failed.
QString arrange(KeyFault fault, const QTemporaryDir& dir) {
    const QString folder = dir.filePath(QStringLiteral("sarvelo"));
    const QString key = folder + QStringLiteral("/clave-web");
    const QByteArray f = QFile::encodeName(folder), k = QFile::encodeName(key);
    auto check = [](bool ok, const char* what) {
        return ok ? QString()
                  : QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                 QString::fromLocal8Bit(std::strerror(errno)));
    };
    auto linkTo = [&](mode_t mode) {
        const QByteArray target = QFile::encodeName(dir.filePath(QStringLiteral("destino")));
        return check(::mkdir(target.constData(), 0700) == 0 &&
                         ::chmod(target.constData(), mode) == 0 &&
                         ::symlink(target.constData(), f.constData()) == 0,
                     "enlace");
    };
    auto folderWith = [&](mode_t mode) {
        return check(::mkdir(f.constData(), 0700) == 0 && ::chmod(f.constData(), mode) == 0,
                     "carpeta");
    };
    auto madeKey = [&]() {
        QString error;
        return web::loadOrCreateKey(key, false, &error) ? QString() : error;
    };
    switch (fault) {
        case KeyFault::FolderLinkToOpenFolder:
            return linkTo(0777);
        case KeyFault::FolderLinkToOwnFolder:
            return linkTo(0700);
        case KeyFault::FolderOpenToAll:
            return folderWith(0777);
        case KeyFault::FolderOpenToGroup:
            return folderWith(0770);
        case KeyFault::FolderOpenWithSticky:
            return folderWith(01777);
        case KeyFault::FolderIsAFile: {
            QFile file(folder);
            return check(file.open(QIODevice::WriteOnly), "archivo");
        }
        case KeyFault::FolderOfAnotherAccount:
            return check(::mkdir(f.constData(), 0700) == 0 &&
                             ::chown(f.constData(), kNobody, gid_t(-1)) == 0,
                         "chown");
        default:
            break;
    }
    if (const QString failed = madeKey(); !failed.isEmpty())
        return failed;
    switch (fault) {
        case KeyFault::KeyOfAnotherAccount:
            return check(::chown(k.constData(), kNobody, gid_t(-1)) == 0, "chown");
        case KeyFault::KeyOfANamelessAccount:
            return check(::chown(k.constData(), namelessUid(), gid_t(-1)) == 0, "chown");
        case KeyFault::KeyReadableByOthers:
            return check(::chmod(k.constData(), 0644) == 0, "chmod");
        case KeyFault::KeyIsALink: {
            const QByteArray other = QFile::encodeName(folder + QStringLiteral("/otra"));
            return check(::rename(k.constData(), other.constData()) == 0 &&
                             ::symlink("otra", k.constData()) == 0,
                         "enlace");
        }
        case KeyFault::KeyIsAFolder:
            return check(::unlink(k.constData()) == 0 && ::mkdir(k.constData(), 0700) == 0,
                         "carpeta");
        case KeyFault::KeyHoldsNoKey:
            return check(::truncate(k.constData(), 0) == 0, "truncate");
        default:
            return QStringLiteral("caso sin preparar");
    }
}

}  // namespace

Q_DECLARE_METATYPE(KeyFault)

void TestWebConsole::keyFileRefusals_data() {
    QTest::addColumn<KeyFault>("fault");
    // What the refusal says: %F is the folder, %K the key, %U the owner.
    QTest::addColumn<QStringList>("says");
    // Whether --web-new-key puts a good key in its place.
    QTest::addColumn<bool>("renewMends");
    const QStringList link{QStringLiteral("%F, es un enlace simbólico"), QStringLiteral("rm %F")};
    const QStringList open{QStringLiteral("%F, pueden modificarla otros usuarios"),
                           QStringLiteral("chmod go-w %F")};
    const QStringList owner{QStringLiteral("es de la cuenta %U, no de esta")};
    QTest::newRow("folder is a link to a folder all may write to")
        << KeyFault::FolderLinkToOpenFolder << link << false;
    QTest::newRow("folder is a link to a folder of its own")
        << KeyFault::FolderLinkToOwnFolder << link << false;
    QTest::newRow("folder writable by all")
        << KeyFault::FolderOpenToAll << (open + QStringList{QStringLiteral("permisos 0777")})
        << false;
    QTest::newRow("folder writable by its group")
        << KeyFault::FolderOpenToGroup << (open + QStringList{QStringLiteral("permisos 0770")})
        << false;
    QTest::newRow("folder writable by all, sticky")
        << KeyFault::FolderOpenWithSticky << (open + QStringList{QStringLiteral("permisos 1777")})
        << false;
    QTest::newRow("folder is a file")
        << KeyFault::FolderIsAFile << QStringList{QStringLiteral("%F no es una carpeta")} << false;
    QTest::newRow("folder of another account")
        << KeyFault::FolderOfAnotherAccount
        << (owner + QStringList{QStringLiteral("carpeta de la clave"), QStringLiteral("chown")})
        << false;
    QTest::newRow("key of another account")
        << KeyFault::KeyOfAnotherAccount
        << (owner + QStringList{QStringLiteral("%K"), QStringLiteral("--web-new-key")}) << true;
    QTest::newRow("key of an account with no name")
        << KeyFault::KeyOfANamelessAccount
        << (owner + QStringList{QStringLiteral("%K"), QStringLiteral("--web-new-key")}) << true;
    QTest::newRow("key readable by others")
        << KeyFault::KeyReadableByOthers
        << QStringList{QStringLiteral("%K pueden leerla otros usuarios"),
                       QStringLiteral("--web-new-key")}
        << true;
    QTest::newRow("key is a link")
        << KeyFault::KeyIsALink << QStringList{QStringLiteral("%K es un enlace")} << false;
    QTest::newRow("key is a folder")
        << KeyFault::KeyIsAFolder << QStringList{QStringLiteral("%K no es un archivo normal")}
        << false;
    QTest::newRow("key file holds no key")
        << KeyFault::KeyHoldsNoKey
        << QStringList{QStringLiteral("%K no contiene una clave"), QStringLiteral("--web-new-key")}
        << true;
}

// Each fault refused in Spanish, naming what and saying what to do; a new
// key (--web-new-key) goes through no folder that is refused.
void TestWebConsole::keyFileRefusals() {
    QFETCH(KeyFault, fault);
    QFETCH(QStringList, says);
    QFETCH(bool, renewMends);
    if (needsRoot(fault) && ::geteuid() != 0)
        QSKIP(
            "A key of another account in a folder of this one takes chown, which only "
            "root may do (CI runs the tests as root).");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.filePath(QStringLiteral("sarvelo"));
    uid_t owner = fault == KeyFault::KeyOfANamelessAccount ? namelessUid() : kNobody;
    if (fault == KeyFault::FolderOfAnotherAccount && ::geteuid() != 0) {
        // Not root: a folder of another account is at hand, the root folder.
        folder = QDir::rootPath();
        owner = 0;
    } else {
        const QString arranged = arrange(fault, dir);
        QVERIFY2(arranged.isEmpty(), qPrintable(arranged));
    }
    const QString key = QDir(folder).filePath(QStringLiteral("clave-web"));

    for (const bool renew : {false, true}) {
        QString error;
        const auto got = web::loadOrCreateKey(key, renew, &error);
        if (renew && renewMends) {
            QVERIFY2(got, qPrintable(error));
            struct stat st {};
            QVERIFY(::lstat(QFile::encodeName(key).constData(), &st) == 0);
            QVERIFY(S_ISREG(st.st_mode));
            QCOMPARE(st.st_uid, ::geteuid());
            QCOMPARE(st.st_mode & 07777, mode_t(0600));
            QCOMPARE(web::loadOrCreateKey(key, false, &error), got);
            continue;
        }
        QVERIFY2(!got, renew ? "--web-new-key" : "first use");
        for (QString part : says) {
            part.replace(QStringLiteral("%F"), folder)
                .replace(QStringLiteral("%K"), key)
                .replace(QStringLiteral("%U"), nameOf(owner));
            QVERIFY2(error.contains(part), qPrintable(part + QStringLiteral(" / ") + error));
        }
        // The programs' own words, not the C library's English.
        for (int errnum = 1; errnum < 134; ++errnum)
            QVERIFY2(!error.contains(QString::fromLocal8Bit(std::strerror(errnum))),
                     qPrintable(error));
    }
    // Nothing was written where the link leads.
    if (fault == KeyFault::FolderLinkToOpenFolder || fault == KeyFault::FolderLinkToOwnFolder)
        QCOMPARE(QDir(dir.filePath(QStringLiteral("destino")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
}

void TestWebConsole::servesThePageAndTheState() {
    Served s;
    QVERIFY(s.port);
    // The page and its two parts are requested without the key and still answer 200. Only the
    // state request further down carries it.
    const QByteArray page = exchange(s.port, request("GET", "/", s.port));
    QCOMPARE(status(page), 200);
    QVERIFY(body(page).contains("lang=\"es\""));
    // With default-src 'none' a browser loads nothing for the page except the kinds of content
    // that the rest of the policy lists.
    QVERIFY(header(page, "Content-Security-Policy").contains("default-src 'none'"));
    QCOMPARE(header(page, "X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(header(page, "Referrer-Policy"), QByteArray("no-referrer"));
    QCOMPARE(header(page, "Cache-Control"), QByteArray("no-store"));
    for (const QByteArray& part : {QByteArray("/app.js"), QByteArray("/app.css")})
        QCOMPARE(status(exchange(s.port, request("GET", part, s.port))), 200);

    const QByteArray state = exchange(s.port, request("GET", "/api/estado", s.port, withKey()));
    QCOMPARE(status(state), 200);
    QVERIFY(header(state, "Content-Type").startsWith("application/json"));
    QCOMPARE(body(state), web::stateJson(running()));
    QCOMPARE(header(state, "Cache-Control"), QByteArray("no-store"));
    // The page's own origin is welcome.
    const QByteArray origin = "Origin: http://127.0.0.1:" + QByteArray::number(s.port) + "\r\n";
    QCOMPARE(status(exchange(s.port, request("GET", "/api/estado", s.port, withKey() + origin))),
             200);
    // No refused-key line may have appeared by now, which also shows that fetching the page
    // without a key is not counted as a wrong key.
    QCOMPARE(s.lines->count(), 0);
}

// Obeyed at once, the answer says done; held (a box open on the station's
// screen), it says it waits.
void TestWebConsole::commandsAnswerWhetherTheyRan() {
    Served s;
    web::StationState stopped = running();
    stopped.riego = QStringLiteral("detenido");
    connect(s.console.get(), &web::Server::stopRequested, this,
            [&] { s.console->commandDone(stopped); });
    const QByteArray stop = exchange(s.port, request("POST", "/api/detener", s.port, withKey()));
    QCOMPARE(status(stop), 200);
    QCOMPARE(json(body(stop)).value("resultado").toString(), QStringLiteral("hecho"));
    QCOMPARE(json(body(stop)).value("estado").toObject(), web::stateObject(stopped));
    QCOMPARE(s.stops->count(), 1);

    const QByteArray start = exchange(
        s.port, request("POST", "/api/inicio", s.port, withKey() + "Content-Length: 0\r\n"));
    QCOMPARE(status(start), 200);
    QCOMPARE(json(body(start)).value("resultado").toString(), QStringLiteral("en espera"));
    QCOMPARE(s.starts->count(), 1);
}

void TestWebConsole::refusals_data() {
    QTest::addColumn<QByteArray>("what");  // the request, PORT for the port
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("keyLine");      // a line for the station window
    QTest::addColumn<qint64>("bodyBytes");  // sent after the request

    const QByteArray host = "Host: 127.0.0.1:PORT\r\n";
    const QByteArray key = withKey();
    QTest::newRow("no key") << "POST /api/inicio HTTP/1.1\r\n" + host + "\r\n"
                            << 401 << true << qint64(0);
    QTest::newRow("no key, state") << "GET /api/estado HTTP/1.1\r\n" + host + "\r\n"
                                   << 401 << true << qint64(0);
    QTest::newRow("wrong key") << "POST /api/inicio HTTP/1.1\r\n" + host +
                                      withKey("ffeeddccbbaa99887766554433221100") + "\r\n"
                               << 401 << true << qint64(0);
    QTest::newRow("not a bearer") << "POST /api/detener HTTP/1.1\r\n" + host +
                                         "Authorization: Basic " + kKeyText + "\r\n\r\n"
                                  << 401 << true << qint64(0);
    QTest::newRow("key in the query string")
        << "POST /api/inicio?clave=" + kKeyText + " HTTP/1.1\r\n" + host + key + "\r\n"
        << 400 << false << qint64(0);
    QTest::newRow("foreign Origin")
        << "POST /api/inicio HTTP/1.1\r\n" + host + key + "Origin: http://granja.example\r\n\r\n"
        << 403 << false << qint64(0);
    QTest::newRow("null Origin") << "POST /api/detener HTTP/1.1\r\n" + host + key +
                                        "Origin: null\r\n\r\n"
                                 << 403 << false << qint64(0);
    QTest::newRow("foreign Host") << "POST /api/inicio HTTP/1.1\r\nHost: granja.example:PORT\r\n" +
                                         key + "\r\n"
                                  << 403 << false << qint64(0);
    QTest::newRow("our address, another port")
        << "POST /api/inicio HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + key + "\r\n"
        << 403 << false << qint64(0);
    QTest::newRow("no Host") << "POST /api/inicio HTTP/1.1\r\n" + key + "\r\n"
                             << 400 << false << qint64(0);
    QTest::newRow("two Hosts") << "POST /api/inicio HTTP/1.1\r\n" + host + host + key + "\r\n"
                               << 400 << false << qint64(0);
    QTest::newRow("10 MB body") << "POST /api/inicio HTTP/1.1\r\n" + host + key +
                                       "Content-Length: 10485760\r\n\r\n"
                                << 413 << false << qint64(10 * 1024 * 1024);
    QTest::newRow("chunked body")
        << "POST /api/inicio HTTP/1.1\r\n" + host + key +
               "Transfer-Encoding: chunked\r\n\r\n7\r\ndetener\r\n0\r\n\r\n"
        << 413 << false << qint64(0);
    QTest::newRow("chunked, its body not yet sent")
        << "POST /api/inicio HTTP/1.1\r\n" + host + key + "Transfer-Encoding: chunked\r\n\r\n"
        << 413 << false << qint64(0);
    QTest::newRow("20 KiB header") << "POST /api/inicio HTTP/1.1\r\n" + host + key +
                                          "X-Relleno: " + QByteArray(20 * 1024, 'a') + "\r\n\r\n"
                                   << 431 << false << qint64(0);
    QTest::newRow("two requests in one")
        << "GET /api/estado HTTP/1.1\r\n" + host + key + "\r\n" + "POST /api/inicio HTTP/1.1\r\n" +
               host + key + "\r\n"
        << 400 << false << qint64(0);
    QTest::newRow("another method") << "GET /api/inicio HTTP/1.1\r\n" + host + key + "\r\n"
                                    << 405 << false << qint64(0);
    QTest::newRow("preflight") << "OPTIONS /api/inicio HTTP/1.1\r\n" + host + "\r\n"
                               << 405 << false << qint64(0);
    QTest::newRow("nothing there") << "GET /api/riego HTTP/1.1\r\n" + host + key + "\r\n"
                                   << 404 << false << qint64(0);
    QTest::newRow("a path around") << "GET /../api/estado HTTP/1.1\r\n" + host + key + "\r\n"
                                   << 404 << false << qint64(0);
    QTest::newRow("absolute form")
        << "POST http://127.0.0.1:PORT/api/inicio HTTP/1.1\r\n" + host + key + "\r\n"
        << 400 << false << qint64(0);
    QTest::newRow("events without upgrade") << "GET /api/eventos HTTP/1.1\r\n" + host + key + "\r\n"
                                            << 400 << false << qint64(0);
}

// Only the refusal comes back; nothing is obeyed and nothing is kept.
void TestWebConsole::refusals() {
    QFETCH(QByteArray, what);
    QFETCH(int, status);
    QFETCH(bool, keyLine);
    QFETCH(qint64, bodyBytes);
    Served s;
    const long before = residentKilobytes();
    const QByteArray got =
        exchange(s.port, QByteArray(what).replace("PORT", QByteArray::number(s.port)),
                 QStringLiteral("127.0.0.1"), bodyBytes);
    // A refused body may still be on its way when the refusal closes the
    // connection: the reset can then reach the sender before the answer.
    if (status != 413 || !got.isEmpty()) {
        QCOMPARE(::status(got), status);
        QVERIFY(!body(got).contains("pozos"));
        QCOMPARE(header(got, "Cache-Control"), QByteArray("no-store"));
    }
    QCOMPARE(s.starts->count() + s.stops->count(), 0);
    QCOMPARE(s.lines->count(), keyLine ? 1 : 0);
    QTRY_COMPARE(s.console->openConnections(), 0);
    // The 10 MB never came to stay.
    QVERIFY2(!kResidentGrowthMeaningful || residentKilobytes() - before < 2048,
             qPrintable(QString::number(residentKilobytes() - before)));
}

// Not an allowed address: closed at once with nothing sent, and the refusal
// is the remote control server's.
void TestWebConsole::strangerIsRefusedAsTheConsoleIs() {
    Served s(only(QStringLiteral("127.0.0.2")));
    const QByteArray got = exchange(s.port, request("POST", "/api/inicio", s.port, withKey()),
                                    QStringLiteral("127.0.0.1"));
    // The request carries the right key, yet not even an error status comes back: the address is
    // judged before anything is read as HTTP.
    QCOMPARE(got, QByteArray());
    QCOMPARE(s.refusedPeers->count(), 1);
    QCOMPARE(s.refusedPeers->at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(s.starts->count(), 0);
    QCOMPARE(status(exchange(s.port, request("GET", "/api/estado", s.port, withKey()),
                             QStringLiteral("127.0.0.2"))),
             200);
}

// A request that never finishes, and a page that never shows its key, are
// closed once their ten seconds are up, and not before.
void TestWebConsole::slowSenderIsClosed() {
    Served s;
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, s.port);
    QVERIFY(slow.waitForConnected(5000));
    slow.write("POST /api/inicio HTTP/1.1\r\nHost: 127.0.0.1:");
    QWebSocket silent;
    silent.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/eventos").arg(s.port)));
    QTRY_COMPARE(silent.state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(s.console->openConnections(), 2);
    s.now += web::Server::kTimeoutMs - 1;
    s.console->sweep();
    QTest::qWait(50);
    QCOMPARE(slow.state(), QAbstractSocket::ConnectedState);
    s.now += 1;
    s.console->sweep();
    QTRY_COMPARE(slow.state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(silent.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(slow.readAll(), QByteArray());
    QCOMPARE(s.starts->count(), 0);
    QCOMPARE(s.console->openConnections(), 0);
}

// A thousand connections at once from one address: eight are held, the rest
// closed at once; a phone elsewhere is served meanwhile, and when the flood
// goes the console serves that address again.
void TestWebConsole::connectionsBeyondTheLimitAreRefused() {
    // Both ends of the flood live in this process: two descriptors a
    // connection, beyond an ordinary account's soft limit of 1024.
    rlimit files{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &files) == 0);
    const rlim_t wanted = 4096;
    if (files.rlim_cur < wanted) {
        if (files.rlim_max < wanted)
            QSKIP("this account may not open the 2,000 descriptors the flood needs");
        files.rlim_cur = wanted;
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &files) == 0);
    }
    Served s;
    const QString flooder = QStringLiteral("127.0.0.2");
    long before = 0;
    // The second flood finds the first one's memory to reuse: nothing stays.
    for (int round = 0; round < 2; ++round) {
        before = residentKilobytes();
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        const auto closed = [&] {
            return std::count_if(flood.begin(), flood.end(), [](const auto& c) {
                return c->state() == QAbstractSocket::UnconnectedState;
            });
        };
        for (int i = 0; i < 1000; ++i) {
            flood.push_back(std::make_unique<QTcpSocket>());
            flood.back()->bind(QHostAddress(flooder));
            flood.back()->connectToHost(QHostAddress::LocalHost, s.port);
        }
        QTRY_COMPARE_WITH_TIMEOUT(closed(), 1000 - web::Server::kPerAddressLimit, 20000);
        QCOMPARE(s.console->openConnections(), web::Server::kPerAddressLimit);
        const QByteArray keyed = request("GET", "/api/estado", s.port, withKey());
        QCOMPARE(exchange(s.port, keyed, flooder), QByteArray());
        QCOMPARE(status(exchange(s.port, keyed)), 200);
        flood.clear();
        QTRY_COMPARE(s.console->openConnections(), 0);
        QCOMPARE(status(exchange(s.port, keyed, flooder)), 200);
    }
    QCOMPARE(s.starts->count(), 0);
    QVERIFY2(!kResidentGrowthMeaningful || residentKilobytes() - before < 1024,
             qPrintable(QString::number(residentKilobytes() - before)));
}

void TestWebConsole::phonesAreNeverCrowdedOut_data() {
    QTest::addColumn<int>("hosts");  // slow senders from 127.0.0.2 on, reopened as closed
    QTest::addColumn<int>("each");
    QTest::addColumn<int>("held");  // of them, held by the console
    QTest::newRow("forty from one host") << 1 << 40 << web::Server::kPerAddressLimit;
    QTest::newRow("every place taken by four hosts")
        << 4 << web::Server::kPerAddressLimit << web::Server::kConnectionLimit;
}

// Slow partial heads that never show the key, reopened as soon as they are
// closed, hold a few places per host and never all of them: a phone with
// the key from another address is served every time.
void TestWebConsole::phonesAreNeverCrowdedOut() {
    QFETCH(int, hosts);
    QFETCH(int, each);
    QFETCH(int, held);
    Served s;
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    const auto reopen = [&] {
        for (int i = 0; i < hosts * each; ++i) {
            if (size_t(i) < slow.size() &&
                slow[size_t(i)]->state() != QAbstractSocket::UnconnectedState)
                continue;
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i / each)));
            socket->connectToHost(QHostAddress::LocalHost, s.port);
            QObject::connect(
                socket.get(), &QTcpSocket::connected, socket.get(),
                [p = socket.get()] { p->write("POST /api/inicio HTTP/1.1\r\nHost: "); });
            if (size_t(i) < slow.size())
                slow[size_t(i)] = std::move(socket);
            else
                slow.push_back(std::move(socket));
        }
    };
    reopen();
    QTRY_COMPARE(s.console->openConnections(), held);
    const QByteArray keyed = request("GET", "/api/estado", s.port, withKey());
    int served = 0;
    for (int i = 0; i < 50; ++i) {
        served += status(exchange(s.port, keyed)) == 200;
        reopen();
        QTRY_COMPARE(s.console->openConnections(), held);
    }
    QCOMPARE(served, 50);
    QCOMPARE(s.starts->count(), 0);
}

void TestWebConsole::fiveWrongKeysBlockForAMinute() {
    Served s;
    const QByteArray wrong =
        request("GET", "/api/estado", s.port, withKey("ffeeddccbbaa99887766554433221100"));
    const QByteArray right = request("GET", "/api/estado", s.port, withKey());
    // Four in a minute and the fifth a minute after the first: not blocked.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(status(exchange(s.port, wrong)), 401);
    s.now += web::KeyGuard::kWindowMs;
    QCOMPARE(status(exchange(s.port, wrong)), 401);
    QCOMPARE(status(exchange(s.port, right)), 200);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(status(exchange(s.port, wrong)), 401);
    QCOMPARE(s.lines->count(), 9);
    QVERIFY(s.lines->last().at(0).toString().contains(QStringLiteral("bloqueada")));
    // Blocked: even the right key is refused, and nothing is obeyed.
    QCOMPARE(status(exchange(s.port, right)), 429);
    QCOMPARE(status(exchange(s.port, request("POST", "/api/inicio", s.port, withKey()))), 429);
    QCOMPARE(s.starts->count(), 0);
    // Another address is not blocked.
    QCOMPARE(status(exchange(s.port, right, QStringLiteral("127.0.0.2"))), 200);
    s.now += web::KeyGuard::kBlockMs;
    QCOMPARE(status(exchange(s.port, right)), 200);
}

// The key as the first message, then every change; a wrong key closes it.
void TestWebConsole::pagesFollowTheStateWithTheKey() {
    Served s;
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/api/eventos").arg(s.port));
    QWebSocket page;
    QStringList seen;
    connect(&page, &QWebSocket::textMessageReceived, this, [&](const QString& m) { seen << m; });
    page.open(url);
    QTRY_COMPARE(page.state(), QAbstractSocket::ConnectedState);
    page.sendTextMessage(QString::fromLatin1(kKeyText));
    QTRY_COMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).toUtf8(), web::stateJson(running()));
    QCOMPARE(s.console->followers(), 1);
    QCOMPARE(s.console->openConnections(), 1);

    web::StationState later = running();
    later.hora = QStringLiteral("08:30:06");
    s.console->setState(later);
    s.console->setState(later);  // the same again is not news
    QTRY_COMPARE(seen.size(), 2);
    QTest::qWait(50);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(1).toUtf8(), web::stateJson(later));
    // Following with the key is not held to the ten seconds.
    s.now += 10 * web::Server::kTimeoutMs;
    s.console->sweep();
    QTest::qWait(50);
    QCOMPARE(page.state(), QAbstractSocket::ConnectedState);

    QWebSocket stranger;
    stranger.open(url);
    QTRY_COMPARE(stranger.state(), QAbstractSocket::ConnectedState);
    stranger.sendTextMessage(QStringLiteral("ffeeddccbbaa99887766554433221100"));
    QTRY_COMPARE(stranger.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(stranger.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QCOMPARE(s.lines->count(), 1);

    // A page elsewhere cannot follow it either.
    QWebSocket elsewhere;
    QNetworkRequest foreign(url);
    foreign.setRawHeader("Origin", "http://granja.example");
    elsewhere.open(foreign);
    QTRY_COMPARE(elsewhere.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(s.console->followers(), 1);
}

// A port another server holds, and any other refusal: each says why and
// names both the option and the settings file's line, so that a station
// started from the desktop menu can be told too.
void TestWebConsole::listenErrorNamesBothWaysToChoose() {
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    QTcpServer second;
    QVERIFY(!second.listen(QHostAddress::Any, holder.serverPort()));
    const QString hint =
        QStringLiteral("Elija otro con la opción --web-port N o con la línea web-port = N en %1.")
            .arg(platform::settingsFilePath(QCoreApplication::applicationName()));
    QCOMPARE(web::webListenError(holder.serverPort(), second.serverError(), second.errorString()),
             QStringLiteral("No se puede servir la consola web en el puerto TCP %1: ya está en "
                            "uso. %2")
                 .arg(holder.serverPort())
                 .arg(hint));
    QCOMPARE(web::webListenError(80, QAbstractSocket::SocketAccessError,
                                 QStringLiteral("acceso denegado")),
             QStringLiteral("No se puede servir la consola web en el puerto TCP 80: acceso "
                            "denegado. %1")
                 .arg(hint));
}

QTEST_MAIN(TestWebConsole)
#include "test_web_console.moc"
