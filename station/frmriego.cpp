// The station window itself: its controls as they stand at load, the start-up
// steps, unloading and the window-level routines.
#include "frmriego.h"

#include "catalogue.h"
#include "control_values.h"
#include "program_end.h"
#include "serial_line.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The nearest the free font sets come to the designed faces: Liberation Sans
// has Arial's metrics and stands in for MS Sans Serif and Arial; Arial Black
// has no free twin, so it is the heaviest weight of the same family.
const QString kSansFamily = QStringLiteral("Liberation Sans");

QFont sansFont(qreal points, bool bold = false) {
    QFont font(kSansFamily);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont blackUnderlinedFont() {
    QFont font(kSansFamily);
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Black);
    font.setUnderline(true);
    return font;
}

// A caption wider than its button breaks over two lines, as the designed
// buttons do; Qt's buttons would clip it. The button keeps its text (and its
// access key); a label in front of it shows the text broken.
void wrapCaption(QPushButton* button) {
    QString shown = button->text().toHtmlEscaped();
    const int amp = shown.indexOf(QStringLiteral("&amp;"));
    if (amp >= 0 && amp + 5 < shown.size())
        shown = shown.left(amp) + QStringLiteral("<u>") + shown.mid(amp + 5, 1) +
                QStringLiteral("</u>") + shown.mid(amp + 6);
    auto* face = new QLabel(shown, button);
    face->setObjectName(button->objectName() + QStringLiteral("_caption"));
    face->setTextFormat(Qt::RichText);
    face->setWordWrap(true);
    face->setAlignment(Qt::AlignCenter);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->setGeometry(button->rect().adjusted(3, 2, -3, -2));
    QPalette hidden = button->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        hidden.setColor(group, QPalette::ButtonText, Qt::transparent);
    button->setPalette(hidden);
    face->setPalette(QApplication::palette(face));
    // On a button a child's text takes the button's (hidden) text colour.
    face->setForegroundRole(QPalette::WindowText);
}

// A picture box shows its picture as it is, enabled or not: a disabled QLabel
// would draw it greyed.
class PictureBox : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent*) override {
        const QPixmap picture = pixmap();
        if (picture.isNull())
            return;
        QPainter painter(this);
        painter.drawPixmap(contentsRect(), picture);
    }
};

const char kAutoSize[] = "autoSize";
const char kTabIndex[] = "tabIndex";

const QString kProjectMessage = QStringLiteral(
    "1.-Este proyecto servira para automatizar el riego de los cultivos sin "
    "importar de que tipo que sean.\r\n"
    "2.-Ademas podra modificar los tiempos de rocio(predefinidos), tipo de "
    "cultivo(predefinidos),medidas del terreno, etc.\r\n"
    "3.-Reportara si se a presentado alguna falla; ya sea por falta del "
    "suministro de agua, o que empiece a llover.\r\n"
    "4.-A traves de la comunicacion serial y de internet se podra decidir que "
    "hacer con las fallas desde cualquier lugar.");

}  // namespace

frmriego::frmriego(const platform::StationSettings& settings, platform::Dialogs& dialogs,
                   QWidget* parent)
    : QMainWindow(parent), settings_(settings), dialogs_(dialogs), gate_(dialogs.gate()) {
    buildControls();
    connectHandlers();
}

frmriego::~frmriego() = default;

void frmriego::buildControls() {
    setObjectName(QStringLiteral("frmriego"));
    setWindowTitle(QStringLiteral("Sarvelo"));
    setFont(sansFont(8.25));
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    // The default disabled text is as light as this grey; the locked wells and
    // buttons must stay readable.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        grey.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    setPalette(grey);
    setAutoFillBackground(true);

    mnuAyuda = menuBar()->addMenu(QStringLiteral("&Comentario"));
    mnuAyuda->setObjectName(QStringLiteral("mnuAyuda"));
    mnuAyuda_AcercadelProyecto = mnuAyuda->addAction(QStringLiteral("A&cerca del Proyecto"));
    mnuAyuda_AcercadelProyecto->setObjectName(QStringLiteral("mnuAyuda_AcercadelProyecto"));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(768, 546);
    client->installEventFilter(this);
    setCentralWidget(client);

    auto place = [](QWidget* w, const QString& name, int left, int top, int width, int height) {
        w->setObjectName(name);
        w->setAccessibleDescription(name);
        w->setGeometry(left, top, width, height);
    };
    auto label = [&](const QString& name, const QString& caption, int left, int top, int width,
                     int height, bool autoSize) {
        auto* l = new QLabel(caption, client);
        place(l, name, left, top, width, height);
        if (autoSize) {
            l->setProperty(kAutoSize, true);
            l->installEventFilter(this);
            l->adjustSize();
        }
        return l;
    };
    auto button = [&](const QString& name, const QString& caption, int left, int top, int width,
                      int height) {
        auto* b = new QPushButton(caption, client);
        place(b, name, left, top, width, height);
        return b;
    };
    auto check = [&](const QString& name, const QString& caption, int top, int height) {
        auto* c = new QCheckBox(caption, client);
        place(c, name, 24, top, 81, height);
        return c;
    };

    // Creation order is stacking order: the frame first, so that the well
    // check boxes, which are the window's own, stand in front of it.
    fraPozos = new QGroupBox(QStringLiteral("Pozos Utilizados para el Riego:"), client);
    place(fraPozos, QStringLiteral("fraPozos"), 8, 168, 161, 137);

    lblSeleccion = label(QStringLiteral("lblSeleccion"), QStringLiteral("Elija Cultivo:"), 8, 16,
                         57, 13, true);
    cboCultivos = new QComboBox(client);
    place(cboCultivos, QStringLiteral("cboCultivos"), 72, 16, 161, 21);
    // An edit field whose typing the selection handler refuses; the list is
    // only ever filled by the start-up.
    cboCultivos->setEditable(true);
    cboCultivos->setInsertPolicy(QComboBox::NoInsert);
    cboCultivos->setAccessibleName(QStringLiteral("cboCultivos"));
    cboCultivos->installEventFilter(this);
    cboCultivos->lineEdit()->installEventFilter(this);
    cmdQuitar = button(QStringLiteral("cmdQuitar"), QStringLiteral("Quitar"), 256, 16, 57, 25);
    lblTiempo = label(QStringLiteral("lblTiempo"),
                      QStringLiteral("Tiempo de Riego del Ultimo Cultivo:"), 8, 64, 168, 13, true);
    lbltriego = label(QStringLiteral("lbltriego"), QString(), 8, 88, 95, 17, false);
    lblRegar = label(QStringLiteral("lblRegar"), QStringLiteral("Cultivos que se regaran:"), 192,
                     72, 114, 13, true);
    lstRegar = new QListWidget(client);
    place(lstRegar, QStringLiteral("lstRegar"), 192, 96, 113, 108);
    lstRegar->setSelectionMode(QAbstractItemView::SingleSelection);
    lstRegar->setAccessibleName(QStringLiteral("lstRegar"));
    cmdModifica =
        button(QStringLiteral("cmdModifica"), QStringLiteral("Modificar Tiempo"), 8, 120, 97, 25);
    chkp0 = check(QStringLiteral("chkp0"), QStringLiteral("Pozo 1"), 192, 33);
    chkp1 = check(QStringLiteral("chkp1"), QStringLiteral("Pozo 2"), 216, 33);
    chkp2 = check(QStringLiteral("chkp2"), QStringLiteral("Pozo 3"), 240, 33);
    chkp3 = check(QStringLiteral("chkp3"), QStringLiteral("Pozo 4"), 272, 13);
    cmdListo =
        button(QStringLiteral("cmdListo"), QStringLiteral("Seleccion Lista"), 192, 224, 113, 25);
    cmdListo->setEnabled(false);
    lblBuscar = label(QStringLiteral("lblBuscar"), QStringLiteral("Cultivo a Buscar:"), 192, 264,
                      80, 13, true);
    txtBuscar = new QLineEdit(client);
    place(txtBuscar, QStringLiteral("txtBuscar"), 192, 288, 113, 25);
    txtBuscar->setAccessibleName(QStringLiteral("txtBuscar"));
    cmdBuscar = button(QStringLiteral("cmdBuscar"), QStringLiteral("Buscar"), 232, 336, 113, 25);
    cmdEnviar = button(QStringLiteral("cmdEnviar"), QStringLiteral("&Enviar"), 104, 336, 113, 25);
    cmdInicio =
        button(QStringLiteral("cmdInicio"), QStringLiteral("&Iniciar Riegos"), 16, 344, 81, 33);
    cmdInicio->setFont(sansFont(8.25, true));
    cmdInicio->setEnabled(false);
    cmdDetener =
        button(QStringLiteral("cmdDetener"), QStringLiteral("&Terminar Riegos"), 16, 392, 81, 33);
    cmdDetener->setFont(sansFont(8.25, true));
    cmdDetener->setEnabled(false);
    wrapCaption(cmdInicio);
    wrapCaption(cmdDetener);
    lblMensaje = label(QStringLiteral("lblMensaje"), QString(), 200, 392, 3, 13, true);
    lblIip = label(QStringLiteral("lblIip"), QStringLiteral("IP:"), 192, 424, 13, 13, true);
    lblIP = label(QStringLiteral("lblIP"), QString(), 208, 424, 7, 17, true);
    lblHora = label(QStringLiteral("lblHora"), QString(), 8, 472, 113, 25, false);
    // Its text changes every second: a fixed size keeps that from asking the
    // window for a layout, which re-measures every self-sizing label.
    lblHora->setFixedSize(lblHora->size());
    cmdSalir = button(QStringLiteral("cmdSalir"), QStringLiteral("&Salir de la Ejecucion"), 184,
                      472, 121, 33);

    for (int i = 0; i < 8; ++i) {
        const int dx = 208 * (i % 2);
        const int dy = 128 * (i / 2);
        const QString n = QString::number(i);
        auto* pic = new PictureBox(client);
        place(pic, QStringLiteral("picCult(%1)").arg(n), 352 + dx, 24 + dy, 97, 89);
        pic->setScaledContents(true);
        pic->setVisible(false);
        pic->setEnabled(false);
        picCult[i] = pic;

        lblRegandose[i] = label(QStringLiteral("lblRegandose(%1)").arg(n),
                                QStringLiteral("Regandose"), 456 + dx, 24 + dy, 65, 15, true);
        lblRegandose[i]->setFont(blackUnderlinedFont());
        lblRegandose[i]->adjustSize();
        lblRegandose[i]->setVisible(false);

        lblTVisual[i] =
            label(QStringLiteral("lblTVisual(%1)").arg(n),
                  QStringLiteral("Tiempo de Riego%1").arg(i + 1), 456 + dx, 56 + dy, 87, 13, true);
        lblTVisual[i]->setVisible(false);
        lblTVisual[i]->setEnabled(false);

        lblrtermino[i] = label(QStringLiteral("lblrtermino(%1)").arg(n),
                               QStringLiteral("Riego Terminado"), 456 + dx, 72 + dy, 97, 13, true);
        lblrtermino[i]->setFont(sansFont(8.25, true));
        lblrtermino[i]->adjustSize();
        lblrtermino[i]->setVisible(false);

        lblTCul[i] = label(QStringLiteral("lblTCul(%1)").arg(n), QString(), 456 + dx, 88 + dy, 49,
                           25, false);
        lblTCul[i]->setFont(sansFont(12, true));
        lblTCul[i]->setVisible(false);
        lblTCul[i]->setEnabled(false);

        lblhrs[i] = label(QStringLiteral("lblhrs(%1)").arg(n), QStringLiteral("HRS."), 512 + dx,
                          96 + dy, 26, 13, true);
        lblhrs[i]->setVisible(false);
    }

    // Tab order as designed; labels and pictures keep their index although
    // they never take the focus (chaining them would break Qt's chain).
    std::vector<QWidget*> order{
        cboCultivos, lblSeleccion, lblTiempo, lstRegar,   lblRegar, fraPozos,  chkp0,     chkp1,
        chkp2,       cmdModifica,  cmdInicio, cmdDetener, cmdSalir, lbltriego, cmdQuitar, lblHora};
    for (int i : {0, 2, 4, 6, 1, 3, 5, 7})
        order.push_back(picCult[i]);
    for (int i : {0, 2, 4, 6, 1, 3, 5, 7})
        order.push_back(lblTCul[i]);
    order.insert(order.end(), lblTVisual.begin(), lblTVisual.end());
    order.insert(order.end(), {cmdListo, txtBuscar, cmdBuscar, lblBuscar});
    order.insert(order.end(), lblRegandose.begin(), lblRegandose.end());
    order.insert(order.end(), lblhrs.begin(), lblhrs.end());
    order.insert(order.end(), lblrtermino.begin(), lblrtermino.end());
    order.insert(order.end(), {chkp3, lblIP, lblIip, lblMensaje, cmdEnviar});
    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i]->setProperty(kTabIndex, static_cast<int>(i));
        if (!(order[i]->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            setTabOrder(previous, order[i]);
        previous = order[i];
    }

    tmrTCult = new QTimer(this);
    tmrTCult->setObjectName(QStringLiteral("tmrTCult"));
    tmrTCult->setTimerType(Qt::PreciseTimer);
    tmrTCult->setInterval(3000);
    tmrControlTiempo = new QTimer(this);
    tmrControlTiempo->setObjectName(QStringLiteral("tmrControlTiempo"));
    tmrControlTiempo->setTimerType(Qt::PreciseTimer);
    tmrControlTiempo->setSingleShot(true);

    Comm1 = new QSerialPort(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));

    // The window's client area is 768 x 546 below its menu bar.
    adjustSize();
}

void frmriego::connectHandlers() {
    connect(mnuAyuda_AcercadelProyecto, &QAction::triggered, this,
            [this] { mnuAyuda_AcercadelProyecto_Click(); });
    connect(cboCultivos, &QComboBox::activated, this, [this] { cboCultivos_Click(); });
    const std::pair<QPushButton*, void (frmriego::*)()> clicks[] = {
        {cmdQuitar, &frmriego::cmdQuitar_Click},   {cmdModifica, &frmriego::cmdModifica_Click},
        {cmdListo, &frmriego::cmdListo_Click},     {cmdBuscar, &frmriego::cmdBuscar_Click},
        {cmdEnviar, &frmriego::cmdEnviar_Click},   {cmdInicio, &frmriego::cmdInicio_Click},
        {cmdDetener, &frmriego::cmdDetener_Click}, {cmdSalir, &frmriego::cmdSalir_Click},
    };
    for (const auto& [b, handler] : clicks)
        connect(b, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
    gate_.connectTick(tmrTCult, [this] { tmrTCult_Timer(); });
    // The clock re-arms itself from its tick, so a tick that falls while a box
    // is open waits for it instead of being dropped: the clock never stops.
    connect(tmrControlTiempo, &QTimer::timeout, this, [this] {
        gate_.runOrDefer([self = QPointer<frmriego>(this)] {
            if (self)
                self->tmrControlTiempo_Timer();
        });
    });
}

bool frmriego::Form_Load() {
    QString error;
    auto fail = [&] {
        dialogs_.message(error, platform::kCritical);
        return false;
    };
    // Steps 1 to 3: own address, port, listen.
    if (!startListening(&error))
        return fail();
    // Step 4.
    // The station only ever writes to its line.
    if (!platform::openSerialLine(*Comm1, settings_.serialPort, &error, QIODevice::WriteOnly))
        return fail();
    // Steps 5 and 6: the catalogue and its table.
    const QString path = settings_.cataloguePath.isEmpty()
                             ? platform::programFolder() + QStringLiteral("/cultivos.mdb")
                             : settings_.cataloguePath;
    rsCultivo = Catalogue::open(path, &error);
    if (!rsCultivo)
        return fail();
    if (!rsCultivo->namesRefusedReport().isEmpty())
        dialogs_.message(rsCultivo->namesRefusedReport(), platform::kExclamation);
    // Step 7: the list is kept sorted, whatever the order of adding.
    for (const char* crop :
         {"MANZANA", "NARANJA", "UVA", "FRESA", "PIÑA", "DURAZNO", "LIMON", "CAFE"})
        cboCultivos->addItem(QString::fromUtf8(crop));
    cboCultivos->model()->sort(0);
    cboCultivos->setCurrentIndex(-1);
    cboCultivos->clearEditText();
    // Step 8.
    lblHora->setFont(sansFont(18));
    // The clock's own tick shows the time now and arms the next one.
    tmrControlTiempo_Timer();
    // Step 9.
    cmdModifica->setEnabled(false);

    numCultivos = 0;
    cboCultivos->setFocus();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return true;
}

void frmriego::Form_Unload() {
    if (Winsock1Client)
        Winsock1Client->close();
    if (Winsock1)
        Winsock1->close();
}

void frmriego::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

bool frmriego::eventFilter(QObject* watched, QEvent* event) {
    const bool combo =
        watched == cboCultivos || (cboCultivos && watched == cboCultivos->lineEdit());
    if (combo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        int keyAscii = 0;
        if (key->key() == Qt::Key_Backspace)
            keyAscii = 8;
        else if (!key->text().isEmpty() && key->text().at(0).unicode() < 256)
            keyAscii = key->text().at(0).unicode();
        if (keyAscii != 0 && (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0) {
            cboCultivos_KeyPress(keyAscii);
            if (keyAscii == 0)
                return true;
        }
    }
    // Labels that size themselves to their caption: a caption changed while
    // shown asks the parent for a new layout; one changed while hidden is
    // measured when it shows.
    if (event->type() == QEvent::LayoutRequest && watched == centralWidget()) {
        for (QLabel* l : centralWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->property(kAutoSize).toBool())
                l->adjustSize();
    } else if (event->type() == QEvent::Show && watched->property(kAutoSize).toBool()) {
        static_cast<QWidget*>(watched)->adjustSize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmriego::cmdSalir_Click() {
    platform::endProgram(0);
}

void frmriego::mnuAyuda_AcercadelProyecto_Click() {
    dialogs_.message(kProjectMessage, platform::kPlain);
}

messages::WellValues frmriego::wellValues() const {
    // Only a Value of exactly 1 runs a well: a grayed box (2) is not ticked.
    return {platform::checkBoxValue(*chkp0), platform::checkBoxValue(*chkp1),
            platform::checkBoxValue(*chkp2), platform::checkBoxValue(*chkp3)};
}

QStringList frmriego::irrigationList() const {
    QStringList crops;
    for (int i = 0; i < lstRegar->count(); ++i)
        crops << lstRegar->item(i)->text();
    return crops;
}

quint16 frmriego::listeningPort() const {
    return Winsock1 ? Winsock1->serverPort() : 0;
}
