// What every program does before its first window: Qt's options left to Qt,
// Qt's own texts in Spanish, the program's icon, and no display refused in
// Spanish with code 1.
#include "program_start.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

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
};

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

// The built programs, without a display they can use, end at once.
void TestProgramStart::withoutDisplay_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("display");  // null: no DISPLAY at all
    QTest::addColumn<QString>("said");
    QTest::newRow("station, no DISPLAY") << "Tormelo" << QString() << "DISPLAY no está definida";
    QTest::newRow("console, no DISPLAY") << "IP" << QString() << "QT_QPA_PLATFORM=offscreen";
    QTest::newRow("monitor, no DISPLAY") << "Dorvex" << QString() << "xvfb-run";
    QTest::newRow("monitor, DISPLAY without a server") << "Dorvex"
                                                       << ":93"
                                                       << "DISPLAY=:93";
}

void TestProgramStart::withoutDisplay() {
    QFETCH(QString, program);
    QFETCH(QString, display);
    QFETCH(QString, said);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (!display.isNull())
        env.insert("DISPLAY", display);
    QProcess run;
    run.setProcessEnvironment(env);
    // A station that got as far as its ports would find these free to use.
    run.start(qEnvironmentVariable("SARVELO_BIN") + '/' + program,
              {program == "IP" ? "--port" : "--serial-port", program == "IP" ? "2007" : "ttyS0"});
    QVERIFY(run.waitForFinished(20000));
    const QString error = QString::fromLocal8Bit(run.readAllStandardError());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 1);
    QVERIFY2(error.contains(QStringLiteral("no hay pantalla gráfica: ")), qPrintable(error));
    QVERIFY2(error.contains(said), qPrintable(error));
}

QTEST_MAIN(TestProgramStart)
#include "test_program_start.moc"
