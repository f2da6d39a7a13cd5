// SPDX-License-Identifier: GPL-3.0-or-later
// What every program does before its first window: Qt's options left to Qt,
// Qt's own texts in Spanish, the program's icon, no display refused in
// Spanish with code 1, a refusal of its settings seen, a settings file that is
// not one refused at once, and a hang-up it was started to ignore ignored.
#include "console/options.h"
#include "monitor/options.h"
#include "platform/program/program_start.h"
#include "station/options.h"
#include "tests/support/when_box_opens.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

class TestProgramStart : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void qtOptionsLeftToQt_data();
    void qtOptionsLeftToQt();
    void menuBarLoadsNoImagePlugin();
    void qtTextsInSpanish();
    void iconAndDesktopFile();
    void withoutDisplay_data();
    void withoutDisplay();
    void refusalInABox();
    void settingsFilesThatAreNot_data();
    void settingsFilesThatAreNot();
    void hangUp_data();
    void hangUp();
};

namespace {

QString built(const QString& program) {
    return qEnvironmentVariable("SARVELO_BIN") + QLatin1Char('/') + program;
}

// The environment of a program started from a terminal with no display.
QProcessEnvironment withoutDisplayEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// Qt's own English lines, which must not follow a Spanish message.
bool hasQtsEnglish(const QString& error) {
    return error.contains(QLatin1String("qt.qpa")) || error.contains(QLatin1String("(Qt:")) ||
           error.contains(QLatin1String("Reinstalling")) ||
           error.contains(QLatin1String("platform plugin"));
}

}  // namespace

void TestProgramStart::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));  // not the texts' locale
    platform::setUpApplication(QStringLiteral("Tormelo"));
}

void TestProgramStart::qtOptionsLeftToQt_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("ours");
    const QString t = QStringLiteral("Tormelo");
    QTest::newRow("none") << QStringList{t, "--tcp-port", "0"} << QStringList{t, "--tcp-port", "0"};
    QTest::newRow("-platform") << QStringList{t, "-platform", "offscreen", "--tcp-port", "0"}
                               << QStringList{t, "--tcp-port", "0"};
    QTest::newRow("--platform") << QStringList{t, "--tcp-port", "0", "--platform", "offscreen"}
                                << QStringList{t, "--tcp-port", "0"};
    QTest::newRow("-display and -style")
        << QStringList{t, "-display", ":1", "-style=Fusion", "--serial-port", "ttyUSB0"}
        << QStringList{t, "--serial-port", "ttyUSB0"};
    QTest::newRow("flags") << QStringList{t, "-reverse", "--help"} << QStringList{t, "--help"};
    QTest::newRow("ours stay refused") << QStringList{t, "--puerto", "5", "cultivos.mdb"}
                                       << QStringList{t, "--puerto", "5", "cultivos.mdb"};
    QTest::newRow("program named like an option")
        << QStringList{"-display"} << QStringList{"-display"};
}

void TestProgramStart::qtOptionsLeftToQt() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, ours);
    QCOMPARE(platform::withoutQtOptions(args), ours);
}

// Whatever the locale: the input box's buttons and a text box's menu.
static QStringList imagePluginsLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no se pudo leer /proc/self/maps)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/") &&
            !found.contains(QString::fromUtf8(line.mid(line.lastIndexOf(' ')))))
            found << QString::fromUtf8(line.mid(line.lastIndexOf(' ')));
    return found;
}

// The station's main window has a menu bar, whose overflow button has an icon
// from Qt's PNG files: made and drawn, it loads no image plugin. Before any
// box or menu of the tests below, which may load them for their own icons.
void TestProgramStart::menuBarLoadsNoImagePlugin() {
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&Archivo"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(imagePluginsLoaded(), QStringList());
    const auto* overflow = window.menuBar()->findChild<QToolButton*>();
    QVERIFY(overflow);
    const QImage drawn = overflow->icon().pixmap(16, 16).toImage();
    QVERIFY(!drawn.isNull());
    bool inked = false;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            inked = inked || drawn.pixelColor(x, y).alpha() > 0;
    QVERIFY(inked);
    QCOMPARE(imagePluginsLoaded(), QStringList());
}

void TestProgramStart::qtTextsInSpanish() {
    QInputDialog box;
    box.setTextValue(QStringLiteral("2.5"));
    box.show();  // builds its buttons
    const auto* buttons = box.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QVERIFY(buttons->button(QDialogButtonBox::Cancel));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove('&'),
             QStringLiteral("Cancelar"));

    QLineEdit text;
    text.setText(QStringLiteral("Fresa"));
    const std::unique_ptr<QMenu> menu(text.createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries << action->text().remove('&').section('\t', 0, 0);
    QVERIFY2(entries.contains(QStringLiteral("Copiar")), qPrintable(entries.join('|')));
    QVERIFY2(entries.contains(QStringLiteral("Seleccionar todo")), qPrintable(entries.join('|')));
}

void TestProgramStart::iconAndDesktopFile() {
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("sarvelo-tormelo"));
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(48, 48)));
    // Drawn, not an empty square.
    const QImage image = icon.pixmap(48, 48).toImage();
    QVERIFY(image.pixelColor(24, 24).alpha() > 0);
}

// The built programs, without a display they can use, end at once: with 1 and
// the "no hay pantalla" message, or with 2 and their refusal alone.
void TestProgramStart::withoutDisplay_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("display");  // null: no DISPLAY at all
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");  // with 1, after "<program>: no hay pantalla gráfica: "
    // A station that got as far as its ports would find these free to use.
    const QStringList serial{"--serial-port", "ttyS0"};
    const QStringList badPort{"--tcp-port", "diez mil"};
    const QString refused = QStringLiteral(
        "Valor no válido para --tcp-port: \"diez mil\". Debe ser un número de "
        "puerto TCP entre 0 y 65535.\n");
    QTest::newRow("station, no DISPLAY")
        << "Tormelo" << QString() << serial << 1 << "la variable DISPLAY no está definida";
    QTest::newRow("console, no DISPLAY")
        << "IP" << QString() << QStringList{"--port", "2007"} << 1 << "QT_QPA_PLATFORM=offscreen";
    QTest::newRow("monitor, no DISPLAY") << "Dorvex" << QString() << serial << 1 << "xvfb-run";
    QTest::newRow("monitor, DISPLAY without a server")
        << "Dorvex"
        << ":93" << serial << 1 << "no se pudo abrir la pantalla (DISPLAY=:93)";
    QTest::newRow("station refuses, no DISPLAY")
        << "Tormelo" << QString() << badPort << 2 << refused;
    QTest::newRow("station refuses, DISPLAY without a server") << "Tormelo"
                                                               << ":93" << badPort << 2 << refused;
}

void TestProgramStart::withoutDisplay() {
    QFETCH(QString, program);
    QFETCH(QString, display);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QProcessEnvironment env = withoutDisplayEnvironment();
    if (!display.isNull())
        env.insert("DISPLAY", display);
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(built(program), args);
    QVERIFY(run.waitForFinished(20000));
    const QString error = QString::fromLocal8Bit(run.readAllStandardError());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), exitCode);
    QVERIFY2(!hasQtsEnglish(error), qPrintable(error));
    if (exitCode == 2) {
        QCOMPARE(error, said);
    } else {
        const QString start = program + QStringLiteral(": no hay pantalla gráfica: ");
        QVERIFY2(error.startsWith(start), qPrintable(error));
        QVERIFY2(error.contains(said), qPrintable(error));
    }
}

// With a display, a refused settings line is shown in an error box with the
// file, the line and the reason. (Whole programs: tests/system.)
void TestProgramStart::refusalInABox() {
    QTemporaryDir dir;
    const QString path = dir.filePath("tormelo.conf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# puerto\ntcp-port = diez mil\n");
    file.close();
    platform::ParseOutcome out;
    QVERIFY(!platform::parseStationArguments({"Tormelo"}, &out, path));
    QCOMPARE(out.exitCode, 2);

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenBoxOpens([&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        if (box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
        }
        shown->close();
    });
    int argc = 1;
    char name[] = "Tormelo";
    char* argv[] = {name, nullptr};
    platform::reportRefusal(QStringLiteral("Tormelo"), out.error, argc, argv);
    QCOMPARE(title, QStringLiteral("Sarvelo"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(text, out.error);
    for (const QString& part : {path + ", línea 2: ", QStringLiteral("\"diez mil\""),
                                QStringLiteral("número de puerto TCP")})
        QVERIFY2(text.contains(part), qPrintable(text));
}

// What another program or account can leave at a settings file's path: each
// refused at once, by the built program, naming the file and what is there.
void TestProgramStart::settingsFilesThatAreNot_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("what");    // how settingsFilesThatAreNot makes it
    QTest::addColumn<QString>("reason");  // empty: read as settings
    QTest::newRow("FIFO") << "Tormelo"
                          << "fifo"
                          << "es una tubería con nombre (FIFO), no un archivo de texto";
    QTest::newRow("link to /dev/zero")
        << "Tormelo"
        << "link:/dev/zero"
        << "es un enlace a /dev/zero, que es un dispositivo de caracteres, no un archivo de texto";
    QTest::newRow("link to /dev/urandom")
        << "Dorvex"
        << "link:/dev/urandom"
        << "es un enlace a /dev/urandom, que es un dispositivo de caracteres";
    QTest::newRow("65 KiB of options") << "IP"
                                       << "text:66560"
                                       << "mide más de 64 KiB";
    QTest::newRow("3 MB of binary") << "Tormelo"
                                    << "binary:3000000"
                                    << "mide más de 64 KiB";
    QTest::newRow("1 KiB of binary") << "IP"
                                     << "binary:1024"
                                     << "no es texto";
    QTest::newRow("folder") << "Dorvex"
                            << "folder"
                            << "es una carpeta, no un archivo de texto";
    QTest::newRow("dangling link") << "IP"
                                   << "link:ninguno.conf"
                                   << "que no existe";
    QTest::newRow("link to a settings file, read") << "IP"
                                                   << "link:real.conf"
                                                   << "";
    QTest::newRow("64 KiB of comments, read") << "Dorvex"
                                              << "text:65536"
                                              << "";
}

void TestProgramStart::settingsFilesThatAreNot() {
    QFETCH(QString, program);
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath("sarvelo"));
    const QString path = config.filePath("sarvelo/" + program.toLower() + ".conf");
    const QString kind = what.section(':', 0, 0);
    const QString detail = what.section(':', 1);
    const auto write = [](const QString& to, const QByteArray& bytes) {
        QFile file(to);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (kind == "fifo") {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "link") {
        QVERIFY(write(config.filePath("sarvelo/real.conf"), "# nada\n"));
        QVERIFY(QFile::link(detail, path));
    } else if (kind == "text") {
        QByteArray lines;
        while (lines.size() < detail.toInt())
            lines += "# " + QByteArray(61, 'x') + '\n';
        QVERIFY(write(path, lines.left(detail.toInt() - 1) + '\n'));
    } else {
        QByteArray bytes(detail.toInt(), '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((qint64(i) * 7919) % 251);
        QVERIFY(write(path, bytes));
    }

    // The function that reads it, in this process; a settings file cannot
    // make it wait.
    platform::ParseOutcome out;
    QElapsedTimer clock;
    clock.start();
    bool read = false;
    if (program == "Tormelo")
        read = bool(platform::parseStationArguments({program}, &out, path));
    else if (program == "IP")
        read = bool(platform::parseIpArguments({program}, &out, path));
    else
        read = bool(platform::parseMonitorArguments({program}, &out, path));
    const qint64 inProcess = clock.elapsed();
    QVERIFY2(inProcess < 1000, qPrintable(QString::number(inProcess)));
    if (reason.isEmpty()) {
        QVERIFY2(read, qPrintable(out.error));
        return;
    }
    QVERIFY(!read);
    QCOMPARE(out.exitCode, 2);
    const QString start = QStringLiteral("No se puede leer el archivo de opciones %1: ").arg(path);
    QVERIFY2(out.error.startsWith(start) && out.error.contains(reason), qPrintable(out.error));

    // The built program, without a display: the same words, code 2, no hang
    // and no abort.
    QProcessEnvironment env = withoutDisplayEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(built(program), QStringList{});
    QVERIFY(run.waitForStarted());
    clock.restart();
    if (!run.waitForFinished(10000)) {
        run.kill();
        run.waitForFinished();
        QFAIL("the program did not end");
    }
    qInfo("%s: %lld ms in this process, %lld ms as a program", qPrintable(what), inProcess,
          clock.elapsed());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 2);
    QCOMPARE(QString::fromLocal8Bit(run.readAllStandardError()), out.error + '\n');
}

// A station started with SIGHUP ignored (nohup) keeps ignoring it: only the
// signals it was not told to ignore get the handler that closes the ports.
void TestProgramStart::hangUp_data() {
    QTest::addColumn<bool>("ignored");
    QTest::newRow("started under nohup") << true;
    QTest::newRow("started plainly") << false;
}

void TestProgramStart::hangUp() {
    QFETCH(bool, ignored);
    QTemporaryDir config;
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    if (ignored)
        run.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    run.start(built("Tormelo"), {"--tcp-port", "0"});
    QVERIFY(run.waitForStarted());
    const auto mask = [&](const char* field) {
        QFile status(QStringLiteral("/proc/%1/status").arg(run.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return quint64(0);
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(int(qstrlen(field))).trimmed().toULongLong(nullptr, 16);
        return quint64(0);
    };
    const auto bit = [](int number) { return quint64(1) << (number - 1); };
    // Its signal handlers are in place once SIGTERM is caught.
    QTRY_VERIFY_WITH_TIMEOUT(mask("SigCgt:") & bit(SIGTERM), 20000);
    QCOMPARE(bool(mask("SigIgn:") & bit(SIGHUP)), ignored);
    QCOMPARE(bool(mask("SigCgt:") & bit(SIGHUP)), !ignored);

    QVERIFY(::kill(pid_t(run.processId()), SIGHUP) == 0);
    if (ignored) {
        // An ignored signal is dropped when sent: SIGTERM is what ends it.
        QCOMPARE(run.state(), QProcess::Running);
        QVERIFY(::kill(pid_t(run.processId()), SIGTERM) == 0);
    }
    QVERIFY(run.waitForFinished(20000));
    QCOMPARE(run.exitStatus(), QProcess::CrashExit);
    QCOMPARE(run.exitCode(), ignored ? SIGTERM : SIGHUP);
}

QTEST_MAIN(TestProgramStart)
#include "test_program_start.moc"
