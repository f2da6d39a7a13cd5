// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader gets from the three programs' windows, read through
// Qt's accessibility interfaces in the process: each control's name is what
// the window shows for it, no name or description is an internal identifier,
// the help and about windows are windows and their texts refuse every edit
// a client of the bus can ask for, and a control byte received on a link
// never cuts the text of a list entry or a text box.
#include "console/frmIP.h"
#include "monitor/Form1.h"
#include "monitor/text_box.h"
#include "station/frmacerca.h"
#include "station/frmayuda.h"
#include "station/frmriego.h"
#include "station/mdiprincipal.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scripted_dialogs.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <map>
#include <memory>

namespace {

// Checks what the programs' windows tell assistive software, by querying Qt's accessibility
// interfaces in the same process. Most tests share one set of windows, built before the first test
// and freed after the last, and take their rows from the matching data functions. The two tests of
// received text build a window of their own and feed it bytes over a real socket or
// pseudo-terminal, then compare the text the widget holds with the text its interface reads out.
// There each control character must come out as this one replacement character.
const QChar kReplacement = QChar::ReplacementCharacter;

// The parts come separately because a const char* ends at its first NUL: replaced("MAN", "ZANA")
// gives 8 characters, the same length as the entry with the NUL in it.
QString replaced(const char* before, const char* after) {
    return QLatin1String(before) + kReplacement + QLatin1String(after);
}

// Adds two texts for each interface, empty ones included, parent before children. The depth limit
// ends the walk below level 12, counting the root as 0, and a null interface ends its branch
// without a failure.
void collect(QAccessibleInterface* iface, QStringList& texts, int depth = 0) {
    if (!iface || depth > 12)
        return;
    texts << iface->text(QAccessible::Name) << iface->text(QAccessible::Description);
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), texts, depth + 1);
}

}  // namespace

// Qt Test runs the private slots in the order declared, with initTestCase and cleanupTestCase
// around them; a slot ending in _data fills the rows for the one it is named after, which then
// runs once per row.
class TestAccessibleNames : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void names_data();
    void names();
    void comboEditFieldIsNamed();
    void noNameIsAnObjectName_data();
    void noNameIsAnObjectName();
    void receivedListEntryReadsWhole_data();
    void receivedListEntryReadsWhole();
    void receivedTextBoxReadsWhole();
    void fixedTextsRefuseEdits_data();
    void fixedTextsRefuseEdits();

  private:
    // Declared before what is built on it: members are destroyed in reverse order, so the windows
    // go first and the gate last even if cleanupTestCase has not run.
    std::unique_ptr<platform::EventGate> gate_;
    std::unique_ptr<platform::ScriptedDialogs> dialogs_;
    std::map<QString, std::unique_ptr<QWidget>> windows_;
};

void TestAccessibleNames::initTestCase() {
    gate_ = std::make_unique<platform::EventGate>();
    dialogs_ = std::make_unique<platform::ScriptedDialogs>(*gate_);
    windows_["main"] = std::make_unique<MDIPrincipal>(platform::StationSettings{}, *dialogs_);
    windows_["station"] = std::make_unique<frmriego>(platform::StationSettings{}, *dialogs_);
    windows_["help"] = std::make_unique<frmAyuda>();
    windows_["about"] = std::make_unique<frmAcerca>();
    platform::IpSettings console;
    console.server = QStringLiteral("127.0.0.1");
    windows_["console"] = std::make_unique<frmIP>(console, *gate_);
    windows_["monitor"] = std::make_unique<Form1>(platform::MonitorSettings{}, *dialogs_);
}

void TestAccessibleNames::cleanupTestCase() {
    // The reverse of the order in initTestCase, since the windows were built with references to
    // the dialogs and the gate.
    windows_.clear();
    dialogs_.reset();
    gate_.reset();
}

void TestAccessibleNames::names_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");  // object name; empty: the window itself
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    using R = QAccessible::Role;
    // An empty name or description is a demand, not a gap: names() compares both in every row.
    // Only NoRole leaves something out, the role check, as for the crop pictures.
    const struct {
        const char* window;
        const char* control;
        R role;
        // These two are QString because some hold accented letters, which its constructor reads as
        // UTF-8; the window and control names are plain ASCII.
        QString name;
        QString description;
    } rows[] = {
        {"main", "", R::Window, "SARVELO", {}},
        {"station", "", R::Window, "Sarvelo", {}},
        {"station", "cboCultivos", R::ComboBox, "Elija Cultivo:", {}},
        {"station", "lstRegar", R::List, "Cultivos que se regaran:", {}},
        {"station", "txtBuscar", R::EditableText, "Cultivo a Buscar:", {}},
        {"station", "lbltriego", R::StaticText, "", "Tiempo de riego del cultivo buscado"},
        {"station", "lblIP", R::StaticText, "", "Dirección IP de la estación"},
        {"station", "fraPozos", R::Grouping, "Pozos Utilizados para el Riego:", {}},
        {"station", "chkp0", R::CheckBox, "Pozo 1", {}},
        {"station", "chkp3", R::CheckBox, "Pozo 4", {}},
        {"station", "cmdQuitar", R::Button, "Quitar", {}},
        {"station", "cmdModifica", R::Button, "Modificar Tiempo", {}},
        {"station", "cmdListo", R::Button, "Seleccion Lista", {}},
        {"station", "cmdBuscar", R::Button, "Buscar", {}},
        {"station", "cmdEnviar", R::Button, "Enviar", {}},
        {"station", "cmdInicio", R::Button, "Iniciar Riegos", {}},
        {"station", "cmdDetener", R::Button, "Terminar Riegos", {}},
        {"station", "cmdSalir", R::Button, "Salir de la Ejecucion", {}},
        {"station", "picCult(0)", R::NoRole, "Imagen del cultivo 1", "Cultivo 1"},
        {"station", "picCult(7)", R::NoRole, "Imagen del cultivo 8", "Cultivo 8"},
        {"station", "lblTVisual(0)", R::StaticText, "Tiempo de Riego1", "Cultivo 1"},
        {"station", "lblTCul(0)", R::StaticText, "", "Horas del cultivo 1"},
        {"station", "lblTCul(5)", R::StaticText, "", "Horas del cultivo 6"},
        {"station", "lblRegandose(2)", R::StaticText, "Regandose", "Cultivo 3"},
        {"station", "lblrtermino(1)", R::StaticText, "Riego Terminado", "Cultivo 2"},
        {"station", "lblhrs(4)", R::StaticText, "HRS.", "Cultivo 5"},
        {"help", "", R::Window, "AYUDA", {}},
        {"help", "txtAyuda", R::EditableText, "AYUDA", {}},
        {"about", "", R::Window, "Acerca del proyecto", {}},
        {"about", "txtInforma", R::EditableText, "Acerca del proyecto", {}},
        {"console", "", R::Window, "IP", {}},
        {"console", "txtIPServidor", R::EditableText, "IP", {}},
        {"console", "txtPuerto", R::EditableText, "Puerto", {}},
        {"console", "cmdConectar", R::Button, "Conectar", {}},
        {"console", "chkPozo1", R::CheckBox, "Pozo1", {}},
        {"console", "lstCultivos", R::List, "Cultivos", "Cultivos en riego en la estación"},
        {"console", "lblMensaje", R::StaticText, "", "Estado de la conexión"},
        {"console", "cmdInicio", R::Button, "Iniciar Riego", {}},
        {"console", "cmdDetener", R::Button, "Detener Riego", {}},
        {"monitor", "", R::Window, "Monitoreo de Cultivos", {}},
        {"monitor", "chkPozo1", R::CheckBox, "Pozo 1", {}},
        {"monitor", "chkPozo4", R::CheckBox, "Pozo 4", {}},
        {"monitor", "txtCultivos", R::EditableText, "Cultivos en riego", {}},
    };
    // An empty control shows as "window" in the row's tag only, as in "station window"; the column
    // itself stays empty, which names() relies on.
    for (const auto& r : rows)
        QTest::addRow("%s %s", r.window, *r.control ? r.control : "window")
            << QString::fromLatin1(r.window) << QString::fromLatin1(r.control) << r.role << r.name
            << r.description;
}

void TestAccessibleNames::names() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);

    // at() throws on a key that initTestCase did not fill, so a new window has to be added there
    // before it gets rows.
    QWidget* top = windows_.at(window).get();
    QWidget* widget = control.isEmpty() ? top : top->findChild<QWidget*>(control);
    // findChild gives null for a name no child bears, so renaming a control stops its row here.
    QVERIFY(widget);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    if (role != QAccessible::NoRole)
        QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
}

// The focus starts in the crop combo box's edit field, which a screen reader
// announces on its own.
void TestAccessibleNames::comboEditFieldIsNamed() {
    auto* combo = windows_.at(QStringLiteral("station"))->findChild<QComboBox*>("cboCultivos");
    // lineEdit() is null unless the combo box is editable, so this also fails if the box stops
    // taking typed text.
    QVERIFY(combo && combo->lineEdit());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo->lineEdit());
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    // The same name that names_data expects of the combo box itself: the field must repeat its
    // box's label, as it has its own interface.
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Elija Cultivo:"));
}

void TestAccessibleNames::noNameIsAnObjectName_data() {
    QTest::addColumn<QString>("window");
    // The data functions run after initTestCase, so the map is already filled; a window added
    // there gets its row with no change here.
    for (const auto& [key, window] : windows_)
        QTest::newRow(qPrintable(key)) << key;
}

void TestAccessibleNames::noNameIsAnObjectName() {
    QFETCH(QString, window);
    QWidget* top = windows_.at(window).get();

    QSet<QString> identifiers;
    for (const QObject* o : top->findChildren<QObject*>())
        identifiers << o->objectName();
    identifiers << top->objectName();
    // Controls without an object name put an empty string in the set, and left there it would
    // match every empty description and fail the test.
    identifiers.remove(QString());

    // The tree as a screen reader walks it, and the hidden controls, which
    // it reaches once they show.
    QStringList texts;
    collect(QAccessible::queryAccessibleInterface(top), texts);
    // Widgets already reached from the top are collected again, which does no harm, as the texts
    // are only looked up in the set.
    for (QWidget* w : top->findChildren<QWidget*>())
        collect(QAccessible::queryAccessibleInterface(w), texts);
    // Each interface gives two texts, so this asks for at least three interfaces; with an empty
    // list the loop below would pass without checking anything.
    QVERIFY(texts.size() > 4);
    // Whole texts are compared, case included: "cmdQuitar" as a name fails, "Quitar" passes.
    for (const QString& text : texts)
        QVERIFY2(!identifiers.contains(text), qPrintable(text));
}

void TestAccessibleNames::receivedListEntryReadsWhole_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("read");

    // The length is given because the constructor would otherwise stop at the NUL: 3 + 1 + 4
    // letters and the closing # make 9, and the shown text, without the #, 8.
    QTest::newRow("NUL inside") << QByteArray("MAN\0ZANA#", 9)
                                << QString::fromUtf16(u"MAN\u0000ZANA", 8)
                                << replaced("MAN", "ZANA");
    QTest::newRow("NUL first") << QByteArray("\0UVA#", 5) << QString::fromUtf16(u"\u0000UVA", 4)
                               << replaced("", "UVA");
    // The literals are split after \x1b because F and E are hexadecimal digits and would be taken
    // into the escape.
    QTest::newRow("escape") << QByteArray(
                                   "CA\x1b"
                                   "FE#")
                            << QStringLiteral(
                                   "CA\x1b"
                                   "FE")
                            << replaced("CA", "FE");
    // One replacement for each control character, tab included, so the five characters shown are
    // five when read.
    QTest::newRow("tab and delete") << QByteArray("PI\tN\x7f#") << QStringLiteral("PI\tN\x7f")
                                    << QLatin1String("PI") + kReplacement + 'N' + kReplacement;
    // The control row: text without control characters must come through unchanged.
    QTest::newRow("plain") << QByteArray("LIMON#") << QStringLiteral("LIMON")
                           << QStringLiteral("LIMON");
}

// Real TCP on loopback: the console as it takes in the station's status list.
void TestAccessibleNames::receivedListEntryReadsWhole() {
    QFETCH(QByteArray, sent);
    QFETCH(QString, shown);
    QFETCH(QString, read);

    QTcpServer station;
    // Port 0 takes a free port, so the test cannot collide with a running station; the console is
    // told the number below.
    QVERIFY(station.listen(QHostAddress::LocalHost, 0));
    platform::IpSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = station.serverPort();
    frmIP console(settings, *gate_);
    console.Form_Load();
    console.cmdConectar->click();
    // Both ends live in this thread, so the wait also runs the events the connection needs;
    // nextPendingConnection() would return null before it is there.
    QVERIFY(QTest::qWaitFor([&] { return station.hasPendingConnections(); }));
    // The socket is also a child of the server. Declared after it, this pointer deletes it first,
    // and the server then no longer holds it.
    std::unique_ptr<QTcpSocket> peer(station.nextPendingConnection());
    peer->write(sent);
    QVERIFY(QTest::qWaitFor([&] { return console.lstCultivos->count() == 1; }));

    // The widget keeps the control character as received; only the reading below replaces it.
    QCOMPARE(console.lstCultivos->item(0)->text(), shown);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(console.lstCultivos);
    QVERIFY(list);
    QStringList entries;
    // Children with another role are passed over, so that only entries are compared.
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->role() == QAccessible::ListItem)
            entries << list->child(i)->text(QAccessible::Name);
    // Comparing the whole list also fails on a second entry, as if "MAN" and "ZANA" had been split
    // in two.
    QCOMPARE(entries, QStringList{read});
}

// A real pseudo-terminal pair: the monitor as it shows a frame.
void TestAccessibleNames::receivedTextBoxReadsWhole() {
    PtyPair pty;
    QVERIFY(pty.isOpen());
    platform::MonitorSettings settings;
    settings.serialPort = pty.slavePath();
    Form1 monitor(settings, *dialogs_);
    QVERIFY(monitor.Form_Load());
    // The frame has 7 bytes for "Pozo 1#", 9 for the entry with the NUL, 5 for "UVA", \x01 and #,
    // and the final @: 22 in all, given because of the NUL.
    QVERIFY(pty.write(QByteArray("Pozo 1#MAN\0ZANA#UVA\x01#@", 22)));
    // A serial frame can arrive in pieces, so the wait is for the end of its last entry and not
    // for the first text to show.
    QVERIFY(QTest::qWaitFor([&] { return monitor.txtCultivos->text().endsWith(u"UVA\x01"); }));
    // Each entry follows its own line break and the well is not in the text: 2 + 8 + 2 + 4 = 16
    // units.
    QCOMPARE(monitor.txtCultivos->text(),
             QString::fromUtf16(u"\r\nMAN\u0000ZANA\r\nUVA\u0001", 16));

    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(monitor.txtCultivos);
    QVERIFY(box);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Cultivos en riego"));
    // Each \r\n reads as a single \n, so the 16 units held become 14 characters read.
    const QString expected = QLatin1Char('\n') + replaced("MAN", "ZANA") + QLatin1Char('\n') +
                             QLatin1String("UVA") + kReplacement;
    QCOMPARE(box->text(QAccessible::Value), expected);
    QAccessibleTextInterface* text = box->textInterface();
    QVERIFY(text);
    // The count must agree with the text as read, 14, and not with the 16 units in the widget, or
    // a client asking for the whole would go past its end.
    QCOMPARE(text->characterCount(), expected.size());
    QCOMPARE(text->text(0, text->characterCount()), expected);
    // Offsets count in the read text too: 0 is the first line end, 1 to 8 the first entry, and the
    // end offset 9 is not included.
    QCOMPARE(text->text(1, 9), replaced("MAN", "ZANA"));
}

void TestAccessibleNames::fixedTextsRefuseEdits_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::newRow("help") << QStringLiteral("help") << QStringLiteral("txtAyuda");
    QTest::newRow("about") << QStringLiteral("about") << QStringLiteral("txtInforma");
}

// A screen reader's or any bus client's edit reaches the box's editable text
// interface where it has one, else its value (the bridge's fallback): both
// leave the text as it was, which still reads whole, last line end included.
void TestAccessibleNames::fixedTextsRefuseEdits() {
    QFETCH(QString, window);
    QFETCH(QString, box);
    auto* edit = windows_.at(window)->findChild<QPlainTextEdit*>(box);
    QVERIFY(edit);
    const QString before = edit->toPlainText();
    // Makes sure there is a last line end to lose; without one, the final comparison could not
    // show that it is kept.
    QVERIFY(before.endsWith(QLatin1Char('\n')));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(iface);
    // The two flags are separate, so both are checked: the box must say it is read-only and must
    // not also claim to be editable.
    QVERIFY(iface->state().readOnly);
    QVERIFY(!iface->state().editable);

    // Runs only if the box offers this interface; each call would change the text at its start or
    // as a whole, which the comparison below would show.
    if (QAccessibleEditableTextInterface* editable = iface->editableTextInterface()) {
        editable->insertText(0, QStringLiteral("x"));
        editable->deleteText(0, 5);
        editable->replaceText(0, int(before.size()), QStringLiteral("x"));
    }
    // The other way in, setting the value as a whole.
    iface->setText(QAccessible::Value, QStringLiteral("x"));
    QCOMPARE(edit->toPlainText(), before);
    QVERIFY(!iface->editableTextInterface());

    // Refusing edits must not cost the reading: the plain text interface has to be there and give
    // every character, the last line end included.
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), before);
}

// Supplies main() with the application object the widgets need; the .moc included after it holds
// the code Q_OBJECT requires for a class declared in a source file.
QTEST_MAIN(TestAccessibleNames)
#include "test_accessible_names.moc"
