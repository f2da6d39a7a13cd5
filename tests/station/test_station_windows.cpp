// SPDX-License-Identifier: GPL-3.0-or-later
// The station program's windows: the main window's menu, the station window
// as it stands at load, its start-up and its failures, unload and reload, and
// the help and about windows. Real catalogue copy, pseudo-terminal, port 0.
#include "platform/widgets/reader_order.h"
#include "station/frmacerca.h"
#include "station/frmayuda.h"
#include "station/frmconsolaweb.h"
#include "station/mdiprincipal.h"
#include "station/rules/session_states.h"
#include "tests/support/station_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// An independent copy of the help text, one entry per line.
const char* const kHelpLines[] = {
    "AYUDA PARA UTILIZAR EL SARVELO",
    "",
    "",
    "INTRODUCCIÓN:",
    "",
    "\tComo primera anotación cabe decir que para iniciar ",
    "el proceso de riego en el menú principal se debe seleccionar  ",
    "\"ARCHIVO\" y ya dentro de esta opción seleccionar \"INICIAR ",
    "SESION\".",
    "",
    "",
    "CUANDO SE INICIA UNA SESION DE RIEGO:",
    "",
    "\t1.-Para seleccionar que cultivos se desean regar se ",
    "cuenta con una lista desplegable de donde se pueden ",
    "seleccionar hasta ocho diferentes cultivos.",
    "\t2.-Cada cultivo que vaya seleccionando ira ",
    "apareciendo en un cuadro que visualizara cuales y cuantos ",
    "cultivos se llevan escogidos.",
    "\t3.-Los cultivos que se regaran se pueden repetir en ",
    "la selección, es decir, se puede escoger mas de una vez un ",
    "mismo cultivo(ya que no necesariamente se deben regar ",
    "puros cultivos diferentes).",
    "\t4.-Si el cultivo que usted desea regar no se ",
    "encuentra en la lista desplegable, puede escribir que cultivo ",
    "desea regar en \"CULTIVO A BUSCAR\",para posteriormente ",
    "presionar el botón de buscar. Si el cultivo se encuentra ",
    "registrado en la base de datos del programa este ",
    "automáticamente se agregara en el cuadro de los cultivos ",
    "que se regaran, caso contrario solo se mostrara una ",
    "notificación para informar que ese cultivo no se encuentra.",
    "\t5.-Los pozos que se utilizaran en el riego antes de ",
    "iniciar el riego se pueden seleccionar o quitar la selección ya ",
    "que esto no afectara porque al momento de iniciar el riego, ",
    "los pozos se asignaran automáticamente sin tener la facultad ",
    "de cambiar dicha selección.",
    "\t6.-Si algún cultivo de los que tiene seleccionados ",
    "no desea regarlo; antes de iniciar el riego selecciónelo en el ",
    "cuadro y posteriormente presione \"QUITAR\".",
    "\t7.-Una vez terminada su selección presione el ",
    "botón de \"SELECCIÓN LISTA\" después de esto lo único que ",
    "podrá hacer es empezar el riego o salir de la ejecución.",
    "\t8.-Una vez iniciado el riego de los cultivos se tendrá ",
    "la posibilidad de cambiar el tiempo de riego que cada cultivo ",
    "ya tiene preestablecido,\"CUANDO SE ENCUENTRA ",
    "CAMBIANDO EL TIEMPO DE RIEGO DE ALGUN CULTIVO, ",
    "TODOS LOS RIEGOS SE ENCONTRARAN PAUSADOS ",
    "POR LO QUE ES RECOMENDABLE QUE NO DURE ",
    "DEMASIADO HACIENDO EL CAMBIO\".",
    "\t9.-Si por alguna causa desea interrumpir los riegos ",
    "puede hacerlo con solo presionar el botón de \"TERMINAR ",
    "RIEGOS\"; después de hacer esto se tendrá la posibilidad de ",
    "iniciar nuevamente con los riegos.",
    "\t10.-Si lo que desea es salir completamente de la ",
    "ejecución del programa bastara con presionar el botón  ",
    "\"SALIR DE LA EJECUCIÓN\".",
    "",
    "NOTA: antes de iniciar el riego cerciórese de que su ",
    "selección de cultivos es la correcta, porque esta será su ",
    "\"lista de cultivos\" la cual ya no podrá ser modificada. Esta ",
    "lista será única para cada \"nueva\" ejecución del programa.",
    "",
    "",
    "EXPLICACIÓN BREVE DE LOS BOTONES:",
    "",
    "ENVIAR :envía los riegos  que se encuentran ejecutándose",
    "(es para la comunicación serial)",
    "QUITAR :quita el cultivo que se encuentre seleccionado en el ",
    "cuadro de los cultivos.",
    "MODIFICAR TIEMPO :modifica el tiempo de riego del cultivo ",
    "que desee",
    "SELECCIÓN LISTA :permitirá iniciar el riego una vez ",
    "terminada la selección de cultivos",
    "BUSCAR CULTIVO :busca el cultivo que se teclee en ",
    "\"CULTIVO A BUSCAR\".",
    "INICIAR RIEGOS :empieza con el riego de los cultivos ",
    "escogidos.",
    "TERMINAR RIEGOS :termina con todos los riegos que se ",
    "estén ejecutando.",
    "SALIR DE LA EJECUCIÓN :termina con la ejecución en ",
    "cualquier momento.",
    "",
    "",
    "CONEXIÓN CON OTRAS COMPUTADORAS:",
    "",
    "INTERNET:",
    "\tEn cualquier momento se tendrá la posibilidad de ",
    "detener o reiniciar los riegos y observar que cultivos se están ",
    "regando desde otra computadora que se encuentre conectada a ",
    "INTERNET y con el archivo necesario cargado en el CPU.",
    "",
    "SERIAL:",
    "\tTendrán que estar dos o mas computadoras ",
    "conectadas por el puerto serial pero esta comunicación no ",
    "podrá modificar nada de los riegos, mas bien servirá como un ",
    "tipo de monitoreo(recibe la información al presionar el botón ",
    "\"ENVIAR\")..",
    "",
    "NOTA: el IP que aparece en la parte inferior es el que se ",
    "utilizara en la comunicación tipo Internet.",
};

// Ends every entry with CR LF, the last one included, so 100 entries give 100 line ends and the
// text finishes with one. The entries are UTF-8 because of their accented letters.
QString expectedHelpText() {
    QString text;
    for (const char* line : kHelpLines)
        text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text;
}

// Finds hidden windows as well as visible ones, over the whole process and not just one Station.
// Tests use it to count copies of a window or to show that none is left.
QList<QWidget*> topLevelNamed(const QString& name) {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            found << w;
    return found;
}

// One station program in-process, its station window opened from the main
// window's menu as the operator does.
struct Station : StationParts {
    // Null until start() runs, so a test can change settings before the main window is made from
    // them.
    std::unique_ptr<MDIPrincipal> main;

    // A destructor's body runs before the base class's members are destroyed, so the windows go
    // while the settings, dialogs and other parts still exist. The search below is by object name
    // across the process, so it also takes such windows belonging to another Station; tests that
    // need two at once must allow for that.
    ~Station() {
        main.reset();
        // Deleting one window deletes its menus, which are top-level too.
        QList<QPointer<QWidget>> windows;
        // The windows are gathered first and deleted afterwards. If deleting one takes another
        // with it, that one's QPointer turns null, and deleting null does nothing.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmriego") ||
                w->objectName() == QLatin1String("frmAyuda") ||
                w->objectName() == QLatin1String("frmAcerca"))
                windows << w;
        qDeleteAll(windows);
    }
    // Separate from open() for tests that need the main window and its menus without loading a
    // station window.
    void start() {
        main = std::make_unique<MDIPrincipal>(settings, dialogs);
        main->showMaximized();
    }
    // Starts the program if needed, then goes through the menu action. Returns null when the load
    // failed, which the failure tests expect, and prints the texts of the boxes shown so that an
    // unexpected failure explains itself. The caller does not own the window.
    frmriego* open() {
        if (!main)
            start();
        main->mnuArchivo_Iniciar->trigger();
        if (!main->stationWindow())
            qWarning("the station window did not load: %s",
                     qPrintable(dialogs.messageTexts().join(QLatin1Char('\n'))));
        return main->stationWindow();
    }
};

// The start-up step made to fail.
enum class FailingStep { TcpPort, WebPort, SerialPort, Catalogue, Table };

// The station's ports, each refused on its own or with others.
enum Port { kTcp = 1, kWeb = 2, kSerial = 4 };

// Makes the next load refuse the ports of which: the holder takes the TCP
// and web ports on a port of its own, so neither is free; missingSerial is
// a serial port that does not exist.
void refusePorts(StationParts& s, int which, QTcpServer& holder, const QString& missingSerial) {
    // The port values are bits, so they can be combined: kWeb | kSerial is 6, which sets the web
    // and serial settings and leaves the TCP port alone.
    if (which & (kTcp | kWeb)) {
        // The holder listens once and keeps its port over later calls. Starts that share a holder
        // are therefore refused with the same port number, which lets their messages be compared
        // word for word.
        if (!holder.isListening())
            holder.listen(QHostAddress::Any, 0);
        if (which & kTcp)
            s.settings.tcpPort = holder.serverPort();
        if (which & kWeb) {
            s.settings.webPort = holder.serverPort();
            // The web port is given together with a key of 16 bytes, so that the refusal comes
            // from the port being taken.
            s.settings.webKey = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        }
    }
    if (which & kSerial)
        s.settings.serialPort = missingSerial;
}

// One row of controlsAtLoad: the control of that object name at load.
void row(const QString& name, const QString& kind, const QString& caption, QRect r, bool autoSize,
         bool visible = true, bool enabled = true, qreal points = 8.25, bool bold = false,
         bool underline = false) {
    // The row's tag is the control's object name, and controlsAtLoad looks the control up by it.
    // The defaults describe a plain control: visible, enabled, 8.25 points, neither bold nor
    // underlined.
    QTest::newRow(name.toUtf8().constData())
        << kind << caption << r << autoSize << visible << enabled << points << bold << underline;
}

// The rows of the crop slots' six control arrays.
void slotRows() {
    const QString label = QStringLiteral("QLabel");
    // The eight slots stand in two columns 208 pixels apart and four rows 128 pixels apart. Slot 5
    // has x = 208 and y = 256, so its picture is at 560, 280.
    for (int i = 0; i < 8; ++i) {
        const int x = 208 * (i % 2);
        const int y = 128 * (i / 2);
        // Array members carry their index in the object name, such as "picCult(5)"; the same form
        // is used in tabOrder.
        const QString n = QStringLiteral("(%1)").arg(i);
        row("picCult" + n, label, "", {352 + x, 24 + y, 97, 89}, false, false, false);
        // Hidden at load like the rest of the slot, but enabled, and the one label of the slot
        // that is both bold and underlined.
        row("lblRegandose" + n, label, "Regandose", {456 + x, 24 + y, 65, 15}, true, false, true,
            8.25, true, true);
        // Captions count from 1 and have no space before the number: slot 0 reads "Tiempo de
        // Riego1".
        row("lblTVisual" + n, label, QStringLiteral("Tiempo de Riego%1").arg(i + 1),
            {456 + x, 56 + y, 87, 13}, true, false, false);
        row("lblrtermino" + n, label, "Riego Terminado", {456 + x, 72 + y, 97, 13}, true, false,
            true, 8.25, true);
        row("lblTCul" + n, label, "", {456 + x, 88 + y, 49, 25}, false, false, false, 12, true);
        row("lblhrs" + n, label, "HRS.", {512 + x, 96 + y, 26, 13}, true, false);
    }
}

}  // namespace

// Needed for the "step" column of failingStartUpStep, which stores this enum.
Q_DECLARE_METATYPE(FailingStep)

class TestStationWindows : public QObject {
    Q_OBJECT

  private slots:
    // QTest runs this before the tests and skips them if it fails. A machine without a
    // pseudo-terminal or a built catalogue thus gives one clear message instead of a failure in
    // every test.
    void initTestCase() {
        PtyPair probe;
        TempCatalogue copy;
        QVERIFY2(probe.isOpen(), "no pseudo-terminal");
        QVERIFY2(copy.isValid(), "no built catalogue to copy");
    }

    // Runs after the last test. If controlsAtLoad was not selected there is nothing to release,
    // and the reset does nothing.
    void cleanupTestCase() { sharedLoad_.reset(); }

    void mainWindowAndMenus() {
        Station s;
        // start() and not open(): the check below that there is no station window yet depends on
        // it.
        s.start();
        QCOMPARE(s.main->windowTitle(), QStringLiteral("SARVELO"));
        // The window state is a set of flags, so the maximized flag is tested on its own rather
        // than the whole value compared.
        QVERIFY(s.main->windowState() & Qt::WindowMaximized);
        QVERIFY(!s.main->stationWindow());
        const QList<QAction*> menus = s.main->menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        // Built after start() because it holds pointers to the main window's menus. The order of
        // the entries is the order expected on the menu bar.
        const struct {
            QMenu* menu;
            const char* name;
            const char* caption;
            QStringList items;
            QStringList captions;
        } expected[] = {
            {s.main->mnuArchivo,
             "mnuArchivo",
             "&Archivo",
             {"mnuArchivo_Iniciar", "mnuArchivo_Salir"},
             {"Iniciar Sesion", "Salir"}},
            {s.main->mnuAyuda,
             "mnuAyuda",
             "A&yuda",
             {"mnuAyuda_ComoIniciar", "mnuAyuda_Acerca"},
             {"Como Iniciar", "Acerca del proyecto"}},
        };
        for (int m = 0; m < 2; ++m) {
            QCOMPARE(menus[m]->menu(), expected[m].menu);
            QCOMPARE(expected[m].menu->objectName(), QLatin1String(expected[m].name));
            // The ampersand marks the access key and is part of the title: "A&yuda" opens with Y,
            // since "&Archivo" already uses A.
            QCOMPARE(expected[m].menu->title(), QString::fromUtf8(expected[m].caption));
            const QList<QAction*> items = expected[m].menu->actions();
            // Two items each, as the web console is not switched on here; webConsoleMenuItem
            // covers the third.
            QCOMPARE(items.size(), 2);
            for (int i = 0; i < 2; ++i) {
                QCOMPARE(items[i]->objectName(), expected[m].items[i]);
                QCOMPARE(items[i]->text(), expected[m].captions[i]);
            }
        }
    }

    void controlsAtLoad_data() {
        // Each row is one control, with its class, caption, geometry, state and font. A caption of
        // "*" leaves the text unchecked, and autoSize leaves the size of the given rectangle
        // unchecked.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("underline");

        const QString label = QStringLiteral("QLabel");
        const QString button = QStringLiteral("QPushButton");
        const QString check = QStringLiteral("QCheckBox");
        row("lblSeleccion", label, "Elija Cultivo:", {8, 16, 57, 13}, true);
        row("cboCultivos", "CropChoiceBox", "", {72, 16, 161, 21}, false);
        row("cmdQuitar", button, "Quitar", {256, 16, 57, 25}, false);
        row("lblTiempo", label, "Tiempo de Riego del Ultimo Cultivo:", {8, 64, 168, 13}, true);
        row("lbltriego", label, "", {8, 88, 95, 17}, false);
        row("lblRegar", label, "Cultivos que se regaran:", {192, 72, 114, 13}, true);
        row("lstRegar", "QListWidget", "", {192, 96, 113, 108}, false);
        // Visible but disabled at load, like the buttons for ready, start and stop further down;
        // the flags after autoSize are visible, then enabled.
        row("cmdModifica", button, "Modificar Tiempo", {8, 120, 97, 25}, false, true, false);
        row("fraPozos", "QGroupBox", "Pozos Utilizados para el Riego:", {8, 168, 161, 137}, false);
        row("chkp0", check, "Pozo 1", {24, 192, 81, 33}, false);
        row("chkp1", check, "Pozo 2", {24, 216, 81, 33}, false);
        row("chkp2", check, "Pozo 3", {24, 240, 81, 33}, false);
        row("chkp3", check, "Pozo 4", {24, 272, 81, 13}, false);
        row("cmdListo", button, "Seleccion Lista", {192, 224, 113, 25}, false, true, false);
        row("lblBuscar", label, "Cultivo a Buscar:", {192, 264, 80, 13}, true);
        row("txtBuscar", "QLineEdit", "", {192, 288, 113, 25}, false);
        row("cmdBuscar", button, "Buscar", {232, 336, 113, 25}, false);
        row("cmdEnviar", button, "&Enviar", {104, 336, 113, 25}, false);
        row("cmdInicio", button, "&Iniciar Riegos", {16, 344, 81, 33}, false, true, false, 8.25,
            true);
        row("cmdDetener", button, "&Terminar Riegos", {16, 392, 81, 33}, false, true, false, 8.25,
            true);
        // Room for a long message: longMessagesShowWhole checks that wrapped text fits in this
        // height.
        row("lblMensaje", label, "", {200, 392, 560, 32}, false);
        row("lblIip", label, "IP:", {192, 424, 13, 13}, true);
        row("lblIP", label, "*", {208, 424, 7, 17}, true);  // the address, checked apart
        // The text is the time of day and differs from run to run, so it is left out of the
        // comparison.
        row("lblHora", label, "*", {8, 472, 113, 25}, false, true, true, 18);
        row("cmdSalir", button, "&Salir de la Ejecucion", {184, 472, 121, 33}, false);
        slotRows();
    }

    void controlsAtLoad() {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QRect, place);
        QFETCH(bool, autoSize);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QFETCH(qreal, points);
        QFETCH(bool, bold);
        QFETCH(bool, underline);

        // One load serves every row; cleanupTestCase lets it go.
        static frmriego* window = nullptr;
        // The static pointer is valid only together with sharedLoad_, and both are set by the
        // first row that runs. Rows read the window and must not change it, or later rows would
        // see the change.
        if (!sharedLoad_) {
            sharedLoad_ = std::make_unique<Station>();
            window = sharedLoad_->open();
            if (!window)
                sharedLoad_.reset();  // every row fails alike, and the files go now
            QVERIFY(window);
        }
        // Rows have no column for the name; it comes from the tag given in row().
        const QString name = QString::fromUtf8(QTest::currentDataTag());
        auto* w = window->findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        // The exact class name is compared, so a subclass does not pass for its base: cboCultivos
        // must be a CropChoiceBox and not a plain QComboBox.
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
        // Each control is a direct child of the central widget, the wells' check boxes too,
        // although they appear inside the group box. The geometries in the table are therefore all
        // in the same coordinates.
        QCOMPARE(w->parentWidget(), window->centralWidget());

        QString shown;
        // The caption is held in a different property for each kind of control. QAbstractButton
        // covers both push buttons and check boxes; a control that matches no branch, such as the
        // list, leaves the text empty, as its row expects.
        if (auto* l = qobject_cast<QLabel*>(w))
            shown = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            shown = g->title();
        else if (auto* c = qobject_cast<QComboBox*>(w))
            shown = c->currentText();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            shown = e->text();
        if (caption != QLatin1String("*"))
            QCOMPARE(shown, caption);

        // The size of an auto-sized label follows from its text and font, so it must equal the
        // size hint, and just the position is taken from the table.
        if (autoSize) {
            QCOMPARE(w->pos(), place.topLeft());
            QCOMPARE(w->size(), w->sizeHint());
        } else {
            QCOMPARE(w->geometry(), place);
        }
        // isVisibleTo asks whether the control would show with its window, so the result does not
        // depend on whether the window itself is on screen.
        QCOMPARE(w->isVisibleTo(window), visible);
        QCOMPARE(w->isEnabled(), enabled);
        QCOMPARE(w->font().family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(w->font().pointSizeF(), points);
        QCOMPARE(w->font().bold(), bold);
        QCOMPARE(w->font().underline(), underline);
    }

    // The longest lines the window shows there, from an IPv6 peer: each fits
    // whole in its box, inside the window and clear of the address below.
    void longMessagesShowWhole_data() {
        QTest::addColumn<QString>("peer");  // refused as a console; else the line itself
        QTest::addColumn<QString>("line");
        // Eight groups of four digits, with nothing to shorten: 39 characters, the full length of
        // an IPv6 address in this notation.
        const QString v6 = QStringLiteral("fd12:3456:789a:bcde:f012:3456:789a:bcde");
        QTest::newRow("console refused, IPv4") << QStringLiteral("127.0.0.1") << QString();
        QTest::newRow("console refused, IPv6") << v6 << QString();
        QTest::newRow("web console, wrong key")
            << QString() << QStringLiteral("Consola web: clave incorrecta o ausente desde ") + v6;
    }

    void longMessagesShowWhole() {
        QFETCH(QString, peer);
        QFETCH(QString, line);
        Station s;
        frmriego* w = s.open();
        QVERIFY(w);
        // A peer goes through the window's own refusal message; the other line is put into the
        // label directly, as no web console runs in this test.
        if (!peer.isEmpty())
            w->showPeerRefused(peer);
        else
            w->lblMensaje->setText(line);
        QLabel* label = w->lblMensaje;
        // Checked first, because an empty or unrelated text would pass the size checks below
        // without proving anything.
        QVERIFY(label->text().contains(peer.isEmpty() ? line : peer));
        QVERIFY(label->wordWrap());
        // heightForWidth gives the height of the wrapped text at the label's present width.
        // Anything more than the label's own height would be cut off.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(QStringLiteral("%1 px of text in a box %2 px high")
                                .arg(label->heightForWidth(label->width()))
                                .arg(label->height())));
        // The label and the address labels share the central widget as parent, so their geometries
        // can be compared directly here and in the loop below.
        QVERIFY(w->centralWidget()->rect().contains(label->geometry()));
        for (const QWidget* below :
             {static_cast<QWidget*>(w->lblIip), static_cast<QWidget*>(w->lblIP)})
            QVERIFY(!label->geometry().intersects(below->geometry()));
    }

    void windowAtLoad() {
        Station s;
        frmriego* w = s.open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Sarvelo"));
        QVERIFY(w->isWindow());
        QVERIFY(w->isVisible());
        QCOMPARE(w->centralWidget()->size(), QSize(768, 546));
        QCOMPARE(w->palette().color(QPalette::Window), QColor(192, 192, 192));
        // The cast matters: QCOMPARE needs both sides to have the same type, and the member is a
        // 16-bit integer.
        QCOMPARE(w->numCultivos, std::int16_t(0));
        QVERIFY(!w->lblIP->text().isEmpty());
        // The port the system chose for these windows follows the address.
        const QString address = w->lblIP->text().section(QLatin1Char(':'), 0, 0);
        QCOMPARE(w->lblIP->text().section(QLatin1Char(':'), 1),
                 QString::number(w->listeningPort()));
        QVERIFY(QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol);
        QVERIFY(!QHostAddress(address).isLoopback() || address == QLatin1String("127.0.0.1"));
        QVERIFY(!w->lblHora->text().isEmpty());
        QCOMPARE(w->lblHora->font().family(), QStringLiteral("Liberation Sans"));
        // The countdown has its interval set at load but does not run until a session starts,
        // whereas the clock's timer is already active.
        QVERIFY(!w->tmrTCult->isActive());
        QCOMPARE(w->tmrTCult->interval(), 3000);
        QCOMPARE(w->tmrTCult->timerType(), Qt::PreciseTimer);
        QVERIFY(w->Comm1->isOpen());
        QVERIFY(w->rsCultivo);
        QVERIFY(w->Winsock1->isListening());
        QVERIFY(w->listeningPort() != 0);
        // The focus arrives through the event loop, so it is awaited rather than read once.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->cboCultivos));
        QVERIFY(s.dialogs.boxes().empty());

        // Well check boxes belong to the window and stand in front of the frame.
        const QObjectList kids = w->centralWidget()->children();
        // Qt paints siblings in the order of the children list, later ones in front. If the frame
        // came after the check boxes it would cover them.
        QVERIFY(kids.indexOf(w->fraPozos) < kids.indexOf(w->chkp0));

        // A real connection shows that the port in the label accepts clients, beyond the listening
        // flag checked above.
        QTcpSocket console;
        console.connectToHost(QHostAddress::LocalHost, w->listeningPort());
        QVERIFY(console.waitForConnected(5000));

        QCOMPARE(w->mnuAyuda->objectName(), QStringLiteral("mnuAyuda"));
        QCOMPARE(w->mnuAyuda->title(), QStringLiteral("&Comentario"));
        QCOMPARE(w->mnuAyuda_AcercadelProyecto->objectName(),
                 QStringLiteral("mnuAyuda_AcercadelProyecto"));
        QCOMPARE(w->mnuAyuda_AcercadelProyecto->text(), QStringLiteral("A&cerca del Proyecto"));
    }

    // The session rules name the controls they switch by object name: each
    // is one of this window's controls, the countdown its timer.
    void sessionStatesNameTheWindowsControls() {
        Station s;
        frmriego* w = s.open();
        QVERIFY(w);
        // The states are listed by hand, so a new state whose changes name controls must be added
        // here to be checked.
        for (auto state : {rules::SessionState::Ready, rules::SessionState::Running,
                           rules::SessionState::Ended, rules::SessionState::Stopped}) {
            for (const rules::ControlChange& change : rules::controlChanges(state)) {
                // The name is built from pointer and length, which does not depend on a
                // terminating null after the characters.
                const QString name = QString::fromLatin1(
                    change.control.data(), static_cast<qsizetype>(change.control.size()));
                // The countdown is a timer and not a widget, so it is looked up by its own type
                // and must be the very timer the window uses.
                if (change.control == rules::kCountdown)
                    QCOMPARE(w->findChild<QTimer*>(name), w->tmrTCult);
                else
                    QVERIFY2(w->findChildren<QWidget*>(name).size() == 1, qPrintable(name));
            }
        }
    }

    void clockKeepsGoingAcrossABox() {
        Station s;
        frmriego* w = s.open();
        QVERIFY(w);
        QVERIFY(w->tmrControlTiempo->isActive());
        // The window reads the time through this replaceable function. With a fixed time the
        // label's text can be predicted.
        w->clock = [] { return QTime(10, 0, 0); };
        const QString before = w->lblHora->text();
        {
            // The clock is no handler of the session: it ticks inside a box,
            // and re-arms there.
            platform::EventGate::Hold box(s.gate);
            // An interval of 0 makes the timer fire at the next pass of the event loop, which the
            // wait below runs, so the test need not wait for the usual interval.
            w->tmrControlTiempo->start(0);
            QTRY_VERIFY(w->lblHora->text().contains(QStringLiteral("10:00:00")));
            QVERIFY(w->lblHora->text() != before);
            QVERIFY(w->tmrControlTiempo->isActive());
            // A second tick with a different time, still inside the hold. Without it a single tick
            // that had slipped through would look the same as a running clock.
            w->clock = [] { return QTime(10, 0, 1); };
            w->tmrControlTiempo->start(0);
            QTRY_VERIFY(w->lblHora->text().contains(QStringLiteral("10:00:01")));
        }
        // Nothing of it waited for the box: the clock goes on as it was.
        QCoreApplication::processEvents();
        QVERIFY(w->lblHora->text().contains(QStringLiteral("10:00:01")));
        QVERIFY(w->tmrControlTiempo->isActive());
    }

    void tabOrder() {
        Station s;
        frmriego* w = s.open();
        QVERIFY(w);
        // The list's position is the expected tabIndex, labels and frames included. Inserting a
        // name moves every number after it.
        QStringList expected{"cboCultivos", "lblSeleccion", "lblTiempo", "lstRegar",
                             "lblRegar",    "fraPozos",     "chkp0",     "chkp1",
                             "chkp2",       "cmdModifica",  "cmdInicio", "cmdDetener",
                             "cmdSalir",    "lbltriego",    "cmdQuitar", "lblHora"};
        const auto arrayNames = [](const char* array, std::initializer_list<int> order) {
            QStringList names;
            for (int i : order)
                names << QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(i);
            return names;
        };
        // The slots are drawn in two columns, so this order goes down the left one (0, 2, 4, 6)
        // and then down the right one (1, 3, 5, 7). The picture and time labels use it; the other
        // four arrays run from 0 to 7.
        const auto byColumn = {0, 2, 4, 6, 1, 3, 5, 7};
        const auto inOrder = {0, 1, 2, 3, 4, 5, 6, 7};
        expected << arrayNames("picCult", byColumn) << arrayNames("lblTCul", byColumn)
                 << arrayNames("lblTVisual", inOrder)
                 << QStringList{"cmdListo", "txtBuscar", "cmdBuscar", "lblBuscar"}
                 << arrayNames("lblRegandose", inOrder) << arrayNames("lblhrs", inOrder)
                 << arrayNames("lblrtermino", inOrder)
                 << QStringList{"chkp3", "lblIP", "lblIip", "lblMensaje", "cmdEnviar"};
        // 16 single controls, 6 arrays of 8, then 4 and 5 more: 16 + 48 + 4 + 5 = 73. This guards
        // the list itself before it is used.
        QCOMPARE(expected.size(), 73);

        // Every control keeps its designed index; those that take the focus
        // by Tab follow it in the focus chain from the combo box.
        QStringList tabbing;
        for (int i = 0; i < expected.size(); ++i) {
            auto* c = w->findChild<QWidget*>(expected[i]);
            QVERIFY2(c, qPrintable(expected[i]));
            QCOMPARE(c->property("tabIndex").toInt(), i);
            // Collected in index order, this becomes the expected focus chain. The policy does not
            // depend on the enabled state, so buttons disabled at load are counted.
            if (c->focusPolicy() & Qt::TabFocus)
                tabbing << expected[i];
        }
        // The combo box, the list, the search field, four check boxes and eight buttons. A label
        // or frame that started to accept Tab would change the number.
        QCOMPARE(tabbing.size(), 15);
        QStringList chain;
        QWidget* at = w->cboCultivos;
        // Qt's focus chain is a ring, so the walk starts at the combo box and ends when it comes
        // round to it again. The test is at the bottom because the first element is also the end
        // mark.
        do {
            // The ring also contains inner widgets, such as the combo box's edit field, which have
            // another parent; they are passed over.
            if (at->parentWidget() == w->centralWidget() && (at->focusPolicy() & Qt::TabFocus) &&
                !chain.contains(at->objectName()))
                chain << at->objectName();
            at = at->nextInFocusChain();
        } while (at != w->cboCultivos);
        QCOMPARE(chain, tabbing);
    }

    void comboListsTheFixedCropsOnce() {
        Station s;
        frmriego* w = s.open();
        QVERIFY(w);
        // The display order, not the order in which the crops are numbered elsewhere, with PIÑA
        // between NARANJA and UVA.
        const QStringList sorted{"CAFE",    "DURAZNO", "FRESA", "LIMON",
                                 "MANZANA", "NARANJA", "PIÑA",  "UVA"};
        auto items = [](QComboBox* c) {
            QStringList out;
            for (int i = 0; i < c->count(); ++i)
                out << c->itemText(i);
            return out;
        };
        QCOMPARE(items(w->cboCultivos), sorted);
        // The list is filled but nothing is selected: filling the box must not make its first crop
        // the current one.
        QCOMPARE(w->cboCultivos->currentText(), QString());
        // Kept to compare after the second menu action. A station window loaded anew would get its
        // own port and give itself away.
        const quint16 port = w->listeningPort();

        // A second "Iniciar Sesion" only brings the same window to the front.
        s.main->mnuArchivo_Iniciar->trigger();
        QCOMPARE(s.main->stationWindow(), w);
        QCOMPARE(topLevelNamed(QStringLiteral("frmriego")).size(), 1);
        QCOMPARE(items(w->cboCultivos), sorted);
        QCOMPARE(w->listeningPort(), port);
        QVERIFY(s.dialogs.boxes().empty());
    }

    // Entries put into the loaded combo box the way the load puts the fixed
    // crops stand where a Spanish reader looks for them, in its drop-down too.
    void comboReadsInSpanishOrder() {
        // Set before the window loads. The C locale has no Spanish rules, so the order seen below
        // cannot have come from the default locale.
        QLocale::setDefault(QLocale::c());
        Station s;
        frmriego* w = s.open();
        QVERIFY(w);
        for (const char* text : {"apio", "ZANAHORIA", "PIÑA", "PINO", "PIOJO", "ÁRBOL", "éLITE"})
            platform::addSorted(*w->cboCultivos, QString::fromUtf8(text));
        QStringList shown;
        // Reads the rows through the drop-down's own view, which is what the operator sees when
        // the list opens.
        const QAbstractItemModel* rows = w->cboCultivos->view()->model();
        for (int i = 0; i < rows->rowCount(); ++i)
            shown << rows->index(i, w->cboCultivos->modelColumn()).data().toString();
        // Put back before the comparison: a failing QCOMPARE returns at once and would leave the C
        // locale to the tests that follow.
        QLocale::setDefault(QLocale::system());
        // Capitals and accents do not separate words: ÁRBOL follows apio, and éLITE stands between
        // DURAZNO and FRESA. Ñ is a letter of its own after N, so the order is PINO, PIÑA, PIOJO.
        // PIÑA appears twice, the fixed crop and the added one.
        QCOMPARE(shown, (QStringList{"apio", "ÁRBOL", "CAFE", "DURAZNO", "éLITE", "FRESA", "LIMON",
                                     "MANZANA", "NARANJA", "PINO", "PIÑA", "PIÑA", "PIOJO", "UVA",
                                     "ZANAHORIA"}));
    }

    void typingIntoTheComboIsRefused() {
        Station s;
        frmriego* w = s.open();
        QVERIFY(w);
        // Every key that makes a character reaches the selection handler,
        // which refuses it: nothing lands in the edit field.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->cboCultivos));
        QTest::keyClicks(w->cboCultivos, QStringLiteral("uva"));
        QCOMPARE(w->cboCultivos->currentText(), QString());
        // Text placed in the field by the program gives Backspace something to delete. On an empty
        // field the key would have no effect either way.
        w->cboCultivos->lineEdit()->setText(QStringLiteral("x"));
        QTest::keyClick(w->cboCultivos, Qt::Key_Backspace);
        QCOMPARE(w->cboCultivos->currentText(), QStringLiteral("x"));
        // Refused keys must not select a crop by its first letters either, so nothing has reached
        // the list.
        QCOMPARE(w->lstRegar->count(), 0);
    }

    void reloadStartsAfresh() {
        Station s;
        // The QPointer becomes null when the window is deleted, which is how the test sees below
        // that closing really destroyed it.
        QPointer<frmriego> first = s.open();
        QVERIFY(first);
        const quint16 firstPort = first->listeningPort();
        // The list, the count, a slot and a button are all changed from their state at load.
        // Anything kept from the first window would then show up in the second.
        first->lstRegar->addItem(QStringLiteral("UVA"));
        first->numCultivos = 1;
        first->lblTCul[0]->setText(QStringLiteral("5"));
        first->lblTCul[0]->show();
        first->cmdModifica->setEnabled(true);
        QTcpSocket console;
        console.connectToHost(QHostAddress::LocalHost, firstPort);
        QVERIFY(console.waitForConnected(5000));

        first->close();
        // The window is deleted through the event loop after close() has returned, so the test
        // waits; the console's connection ends the same way.
        QTRY_VERIFY(!first);
        QTRY_COMPARE(console.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(!s.main->stationWindow());
        // The port is free again once the window has gone.
        QTcpServer reuse;
        // Binding the same port from outside proves that the old listener is gone. It is closed
        // again at once, so that it does not stand in the way of the reload.
        QVERIFY2(reuse.listen(QHostAddress::Any, firstPort), qPrintable(reuse.errorString()));
        reuse.close();

        // The main window is still the same one, so this triggers its menu action a second time
        // and has to load a new station window.
        frmriego* second = s.open();
        QVERIFY(second);
        QVERIFY(s.dialogs.boxes().empty());
        QCOMPARE(second->lstRegar->count(), 0);
        QCOMPARE(second->numCultivos, std::int16_t(0));
        QCOMPARE(second->cboCultivos->count(), 8);
        QVERIFY(!second->cmdModifica->isEnabled());
        // isVisibleTo rather than isVisible: it reads the label's own state relative to the
        // window, and slot 0 was shown in the first window.
        for (int i = 0; i < 8; ++i) {
            QVERIFY(!second->lblTCul[i]->isVisibleTo(second));
            QCOMPARE(second->lblTCul[i]->text(), QString());
        }
        QVERIFY(second->Winsock1->isListening());
        QVERIFY(second->Comm1->isOpen());
        QVERIFY(second->rsCultivo);
    }

    void closingTheMainWindowLeavesTheOthers() {
        Station s;
        frmriego* w = s.open();
        QVERIFY(w);
        s.main->mnuAyuda_ComoIniciar->trigger();
        // The main window is closed but not deleted; the test still reaches the help window
        // through it.
        s.main->close();
        QVERIFY(w->isVisible());
        QVERIFY(s.main->helpWindow()->isVisible());
        // Closing the main window does not end the program: no end code has been recorded.
        QVERIFY(s.endCodes.empty());
    }

    void failingStartUpStep_data() {
        QTest::addColumn<FailingStep>("step");
        // The pieces of text that the failure's message must contain. The port cases add the port
        // number at run time, as the system picks it.
        QTest::addColumn<QStringList>("named");
        QTest::newRow("port taken") << FailingStep::TcpPort << QStringList{"--tcp-port", "en uso"};
        QTest::newRow("web port taken")
            << FailingStep::WebPort << QStringList{"--web-port", "en uso"};
        QTest::newRow("serial port missing")
            << FailingStep::SerialPort << QStringList{"--serial-port"};
        QTest::newRow("catalogue missing") << FailingStep::Catalogue << QStringList{"falta.mdb"};
        QTest::newRow("table missing") << FailingStep::Table << QStringList{"cultivo"};
    }

    void failingStartUpStep() {
        QFETCH(FailingStep, step);
        QFETCH(QStringList, named);
        Station s;
        QTcpServer holder;
        // A path inside the catalogue's temporary folder where no device has been made, so opening
        // it fails on every machine.
        const QString missing = s.catalogue.folder() + QStringLiteral("/ttyNADA");
        // Each case spoils one setting and leaves the others usable, and does so before open(), so
        // the failure can come from that step alone.
        switch (step) {
            case FailingStep::TcpPort:
                refusePorts(s, kTcp, holder, missing);
                QVERIFY(holder.isListening());
                named << QString::number(holder.serverPort());
                break;
            case FailingStep::WebPort:
                refusePorts(s, kWeb, holder, missing);
                QVERIFY(holder.isListening());
                named << QString::number(holder.serverPort());
                break;
            case FailingStep::SerialPort:
                refusePorts(s, kSerial, holder, missing);
                named << s.settings.serialPort;
                break;
            case FailingStep::Catalogue:
                s.settings.cataloguePath = s.catalogue.folder() + QStringLiteral("/falta.mdb");
                break;
            case FailingStep::Table: {
                const QString path = s.catalogue.folder() + QStringLiteral("/sin_tabla.mdb");
                // A database that opens normally but holds a different table. This reaches the
                // check for the table, which a missing file would never get to.
                QVERIFY(SqlFile(path).exec(QStringLiteral("CREATE TABLE otra (nombre TEXT)")));
                s.settings.cataloguePath = path;
                break;
            }
        }

        QVERIFY(!s.open());
        // One end code and one box: a failed start reports once and ends once, and the code is not
        // 0, so a caller can tell it from a normal end.
        QCOMPARE(s.endCodes.size(), std::size_t(1));
        QVERIFY(s.endCodes[0] != 0);
        QCOMPARE(s.dialogs.boxes().size(), std::size_t(1));
        const auto& box = s.dialogs.boxes()[0];
        QCOMPARE(box.kind, platform::ScriptedDialogs::Kind::Message);
        QCOMPARE(box.style, 16);
        QCOMPARE(box.title, QStringLiteral("Sarvelo"));
        // The wording may change as long as these parts remain, and a failure prints the whole
        // message.
        for (const QString& part : named)
            QVERIFY2(box.text.contains(part), qPrintable(box.text));
        QCoreApplication::processEvents();
        QVERIFY(topLevelNamed(QStringLiteral("frmriego")).isEmpty());
        // What the earlier steps opened went with the window: the serial line
        // can be opened again at once.
        if (step == FailingStep::Catalogue) {
            // The catalogue is opened after the ports, so the serial line was already open when
            // this step failed. QSerialPort takes its device exclusively, so opening it again
            // works only if the failed window has let it go.
            QSerialPort again(s.pty.slavePath());
            QVERIFY(again.open(QIODevice::ReadWrite));
        }
    }

    void portRefusalsInOneBox_data() {
        QTest::addColumn<int>("ports");
        // The ports travel as a sum of bits in an int column, so one number describes a whole
        // combination.
        QTest::newRow("TCP and web") << (kTcp | kWeb);
        QTest::newRow("TCP and serial") << (kTcp | kSerial);
        QTest::newRow("web and serial") << (kWeb | kSerial);
        QTest::newRow("all three") << (kTcp | kWeb | kSerial);
    }

    // One start names every refused port: one box, each port's own refusal (as
    // it shows alone) a paragraph, in the order the ports are opened. The
    // catalogue, after the ports, is not opened.
    void portRefusalsInOneBox() {
        QFETCH(int, ports);
        // One holder and one missing path for all the starts below. The single messages and the
        // combined one then contain the same port number and path and can be compared exactly.
        QTcpServer holder;
        const QTemporaryDir folder;
        const QString missingSerial = folder.path() + QStringLiteral("/ttyNADA");
        QStringList alone;
        // The order of this list is the order in which the paragraphs are expected, so it must
        // follow the order in which the station opens its ports.
        for (int port : {kTcp, kWeb, kSerial}) {
            if (!(ports & port))
                continue;
            // A fresh Station for each port, gone at the end of the pass, so one start's windows
            // and settings cannot affect the next.
            Station single;
            refusePorts(single, port, holder, missingSerial);
            QVERIFY(!single.open());
            QCOMPARE(single.dialogs.messageTexts().size(), 1);
            alone << single.dialogs.messageTexts()[0];
        }

        Station s;
        refusePorts(s, ports, holder, missingSerial);
        // The catalogue is missing too. If it were opened, its failure would add text to the box,
        // and the exact comparison below would fail.
        s.settings.cataloguePath = s.catalogue.folder() + QStringLiteral("/falta.mdb");
        QVERIFY(!s.open());
        QCOMPARE(s.endCodes.size(), std::size_t(1));
        QVERIFY(s.endCodes[0] != 0);
        QCOMPARE(s.dialogs.boxes().size(), std::size_t(1));
        const auto& box = s.dialogs.boxes()[0];
        QCOMPARE(box.style, 16);
        QCOMPARE(box.title, QStringLiteral("Sarvelo"));
        // The single refusals joined by a blank line. For web and serial that is the web text, an
        // empty line and the serial text, with nothing before, between or after.
        QCOMPARE(box.text, alone.join(QStringLiteral("\n\n")));
        QCoreApplication::processEvents();
        QVERIFY(topLevelNamed(QStringLiteral("frmriego")).isEmpty());
    }

    void privilegedPortNamesTheWaysOut() {
        // Only a normal user is refused a port below 1024.
        const quint16 port = 1007;
        QTcpServer probe;
        // Tries the port first. The test is skipped if binding works, and also if it fails for
        // another reason, such as the port being in use, since the message would then be a
        // different one.
        if (probe.listen(QHostAddress::Any, port) ||
            probe.serverError() != QAbstractSocket::SocketAccessError)
            QSKIP("this user may bind ports below 1024");
        Station s;
        s.settings.tcpPort = port;
        QVERIFY(!s.open());
        QCOMPARE(s.dialogs.messageTexts().size(), 1);
        const QString text = s.dialogs.messageTexts()[0];
        // The message must name the port, the cause and two remedies: choosing another port, or
        // granting the program the capability to bind low ones.
        for (const char* part :
             {"1007", "privilegios", "--tcp-port", "setcap cap_net_bind_service"})
            QVERIFY2(text.contains(QLatin1String(part)), qPrintable(text));
        QCOMPARE(s.endCodes.size(), std::size_t(1));
    }

    void endingAtOnce() {
        Station s;
        frmriego* w = s.open();
        QVERIFY(w);
        // In the test an end is recorded and the process carries on, so the second way out can be
        // tried in the same session.
        w->cmdSalir->click();
        s.main->mnuArchivo_Salir->trigger();
        // One code for each way out, both 0: leaving by the button and leaving by the menu are
        // normal ends and ask nothing first.
        QCOMPARE(s.endCodes, (std::vector<int>{0, 0}));
        QVERIFY(s.dialogs.boxes().empty());
    }

    void projectMessage() {
        Station s;
        frmriego* w = s.open();
        QVERIFY(w);
        w->mnuAyuda_AcercadelProyecto->trigger();
        QCOMPARE(s.dialogs.boxes().size(), std::size_t(1));
        const auto& box = s.dialogs.boxes()[0];
        QCOMPARE(box.style, 0);
        QCOMPARE(box.title, QStringLiteral("Sarvelo"));
        const QStringList lines = box.text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4);
        // Four lines have three CR LF pairs between them. Exactly three line feeds therefore means
        // that none stands alone inside a line.
        QVERIFY(!box.text.contains(QLatin1Char('\n') + QString()) ||
                box.text.count(QLatin1Char('\n')) == 3);
        // The first and last lines are compared in full; for the two between them the number of
        // lines is what is checked.
        QCOMPARE(lines[0], QStringLiteral("1.-Este proyecto servira para automatizar el riego de "
                                          "los cultivos sin importar de que tipo que sean."));
        QCOMPARE(lines[3], QStringLiteral("4.-A traves de la comunicacion serial y de internet se "
                                          "podra decidir que hacer con las fallas desde cualquier "
                                          "lugar."));
    }

    void helpTextByteForByte() {
        const QString expected = expectedHelpText();
        // Guards the copy above: an entry lost or split while editing it is reported here as a
        // count, before the long comparison.
        QCOMPARE(std::size(kHelpLines), std::size_t(100));
        QCOMPARE(frmAyuda::helpText(), expected);
        QCOMPARE(frmAyuda::helpText().toUtf8(), expected.toUtf8());

        frmAyuda help;
        QCOMPARE(help.windowTitle(), QStringLiteral("AYUDA"));
        QCOMPARE(help.size(), QSize(483, 501));
        QCOMPARE(help.txtAyuda->geometry(), QRect(48, 24, 385, 433));
        QVERIFY(help.txtAyuda->isReadOnly());
        // Every line as given, the last one's line end too.
        QString shown = expected;
        // The text box turns each CR LF into a single line feed, so the expected text is converted
        // before it is compared with what is shown.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(help.txtAyuda->toPlainText(), shown);
        QCOMPARE(help.txtAyuda->font().pointSizeF(), 9.75);
        QVERIFY(!help.txtAyuda->font().bold());

        // Typing changes nothing.
        help.show();
        // The keys go to a window that is shown, as they would in use; read-only alone was already
        // checked as a property.
        QTest::keyClicks(help.txtAyuda, QStringLiteral("xyz"));
        QCOMPARE(help.txtAyuda->toPlainText(), shown);
    }

    void aboutCredits() {
        const QString text = frmAcerca::creditsText();
        // The final CR LF makes split() return one more, empty, piece, which is why 17 lines count
        // as 18 below.
        QVERIFY(text.endsWith(QStringLiteral("\r\n")));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 18);  // 17 lines, each ended by CR LF
        // Text that upper-casing leaves unchanged has no lower-case letters, so this checks the
        // capitals without repeating the credits.
        QCOMPARE(text.toUpper(), text);
        // The last two lines are one quotation: the opening mark starts the first and the closing
        // mark ends the second.
        QVERIFY(lines[15].startsWith(QLatin1Char('"')));
        QVERIFY(lines[16].endsWith(QLatin1Char('"')));
        frmAcerca about;
        QCOMPARE(about.windowTitle(), QStringLiteral("Acerca del proyecto"));
        QCOMPARE(about.size(), QSize(303, 316));
        QCOMPARE(about.txtInforma->geometry(), QRect(32, 24, 233, 257));
        QVERIFY(about.txtInforma->isReadOnly());
        QCOMPARE(about.txtInforma->toPlainText(),
                 QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(about.txtInforma->font().bold());
        QCOMPARE(about.txtInforma->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void helpAndAboutOneCopyEach() {
        Station s;
        s.start();
        s.main->mnuAyuda_ComoIniciar->trigger();
        // Held in a QPointer so that the end of the test can see the window being deleted after it
        // is closed.
        QPointer<frmAyuda> help = s.main->helpWindow();
        QVERIFY(help && help->isVisible() && help->isWindow());
        s.main->mnuAyuda_Acerca->trigger();
        QPointer<frmAcerca> about = s.main->aboutWindow();
        QVERIFY(about && about->isVisible());
        // Activation depends on the window system and comes later than show(), so it is awaited.
        // The about window must be in front here for the next step to mean something.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(about));

        // With the help window behind, the same menu item must bring it forward and not make a
        // second one; the pointer and the count both show it.
        s.main->mnuAyuda_ComoIniciar->trigger();
        QCOMPARE(s.main->helpWindow(), help.data());
        QCOMPARE(topLevelNamed(QStringLiteral("frmAyuda")).size(), 1);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(help));

        // Closed, it goes; the next use makes a new one.
        help->close();
        QTRY_VERIFY(!help);
        s.main->mnuAyuda_ComoIniciar->trigger();
        QVERIFY(s.main->helpWindow());
        QCOMPARE(topLevelNamed(QStringLiteral("frmAyuda")).size(), 1);
        // Closing and reopening the help has left the about window alone: its one copy still
        // exists.
        QCOMPARE(topLevelNamed(QStringLiteral("frmAcerca")).size(), 1);
    }

    // With the web console on, and only then, Ayuda has one more item: the
    // address with the key and its QR code, for a phone's camera.
    void webConsoleMenuItem() {
        Station s;
        // Set before start(), since the menu is checked as soon as the main window exists. No
        // station window is opened in this test.
        s.settings.webPort = 8080;
        s.settings.webKey = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        s.start();
        const QList<QAction*> items = s.main->mnuAyuda->actions();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[2], s.main->mnuAyuda_ConsolaWeb);
        QCOMPARE(items[2]->text(), QStringLiteral("Consola web"));
        items[2]->trigger();
        const QList<QWidget*> windows = topLevelNamed(QStringLiteral("frmConsolaWeb"));
        QCOMPARE(windows.size(), 1);
        // The cast relies on the object name alone, so the name must stay unique to this class.
        auto* window = static_cast<frmConsolaWeb*>(windows.first());
        QCOMPARE(window->windowTitle(), QStringLiteral("Consola web"));
        QVERIFY(window->isVisible());
        QVERIFY2(window->lblDireccion->text().startsWith(QStringLiteral("http://")),
                 qPrintable(window->lblDireccion->text()));
        // The key stands after the #, in the part of an address that browsers keep to themselves
        // and do not send with the request.
        QVERIFY(window->lblDireccion->text().endsWith(
            QStringLiteral(":8080/#00112233445566778899aabbccddeeff")));
        QVERIFY(!window->picCodigo->pixmap().isNull());
        // The smallest QR code is 21 modules wide, so 126 pixels would give each of its modules
        // six, enough for a camera to tell them apart.
        QVERIFY(window->picCodigo->pixmap().width() >= 21 * 6);
        items[2]->trigger();
        QCOMPARE(topLevelNamed(QStringLiteral("frmConsolaWeb")).size(), 1);
        // Station's destructor does not look for windows of this name, so the test deletes the
        // window itself; otherwise it would stay for later tests.
        delete window;
    }

  private:
    // The station shared by the rows of controlsAtLoad, null until the first of them runs. Other
    // tests make their own Station, so that their changes do not reach those rows.
    std::unique_ptr<Station> sharedLoad_;
};

// Supplies main() with a QApplication, which the windows need. The moc file included after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStationWindows)
#include "test_station_windows.moc"
