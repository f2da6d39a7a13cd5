#include "Form1.h"

#include "control_values.h"
#include "dialogs.h"
#include "gate_connect.h"
#include "status_messages.h"
#include "text_box.h"

#include <QCheckBox>
#include <QLabel>
#include <QPalette>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

Form1::Form1(const platform::MonitorSettings& settings, platform::Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), settings_(settings), dialogs_(dialogs), gate_(dialogs.gate()) {
    buildControls();
    Comm2 = new FrameReader(this);
    Comm2->setObjectName(QStringLiteral("Comm2"));
    Comm2->reopenTimer()->setObjectName(QStringLiteral("tmrReabrir"));
}

Form1::~Form1() = default;

QString Form1::droppedFrameLine() {
    return QStringLiteral("[trama descartada: demasiado larga]");
}

void Form1::buildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Monitoreo de Cultivos"));
    resize(423, 265);
    // A main window, so that screen readers see a window of its own.
    auto* client = new QWidget(this);
    setCentralWidget(client);

    Label1 = new QLabel(QStringLiteral("Pozos encendidos"), client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 88);
    Label1->adjustSize();

    struct Place {
        QCheckBox** box;
        const char* name;
        int top;
        int width;
    };
    const Place places[] = {{&chkPozo1, "chkPozo1", 120, 81},
                            {&chkPozo2, "chkPozo2", 152, 73},
                            {&chkPozo3, "chkPozo3", 184, 73},
                            {&chkPozo4, "chkPozo4", 216, 73}};
    int well = 1;
    for (const Place& p : places) {
        const QString caption = messages::wellToken(well++);
        *p.box = new QCheckBox(caption, client);
        (*p.box)->setObjectName(QLatin1String(p.name));
        (*p.box)->setAccessibleName(caption);
        (*p.box)->setGeometry(16, p.top, p.width, 17);
    }

    Label2 = new QLabel(QStringLiteral("Cultivos en riego"), client);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(184, 48);
    Label2->adjustSize();

    txtCultivos = new TextBox(client);
    txtCultivos->setObjectName(QStringLiteral("txtCultivos"));
    txtCultivos->setAccessibleName(Label2->text());
    txtCultivos->setGeometry(168, 72, 193, 161);
    txtCultivos->setEnabled(false);
    // Disabled only so that nobody types or scrolls in it: the crops stay as
    // readable as any text.
    QPalette readable = txtCultivos->palette();
    readable.setColor(QPalette::Disabled, QPalette::Text,
                      readable.color(QPalette::Active, QPalette::Text));
    txtCultivos->setPalette(readable);

    txtTexto = new TextBox(client);
    txtTexto->setObjectName(QStringLiteral("txtTexto"));
    txtTexto->setGeometry(152, 8, 145, 13);
    txtTexto->setVisible(false);
}

bool Form1::Form_Load() {
    QString error;
    if (!Comm2->open(settings_.serialPort, &error)) {
        dialogs_.message(error, platform::kCritical);
        return false;
    }
    connectHandlers();
    return true;
}

void Form1::connectHandlers() {
    using platform::WhileHeld;
    platform::connectThroughGate(gate_, Comm2, &FrameReader::readyRead, this, &Form1::Comm2_OnComm,
                                 WhileHeld::Coalesce);
    platform::connectThroughGate(gate_, Comm2, &FrameReader::lineEvent, this, &Form1::Comm2_OnComm,
                                 WhileHeld::Defer);
    platform::connectThroughGate(gate_, Comm2, &FrameReader::lineLost, this, &Form1::forgetFrame,
                                 WhileHeld::Defer);
    platform::connectThroughGate(gate_, Comm2, &FrameReader::reopenDue, this,
                                 &Form1::tmrReabrir_Timer, WhileHeld::Drop);
    // Raised from inside Comm2_OnComm, which the gate already let run.
    connect(Comm2, &FrameReader::chunkRead, this, &Form1::showChunk);
}

std::array<QCheckBox*, 4> Form1::wells() const {
    return {chkPozo1, chkPozo2, chkPozo3, chkPozo4};
}

void Form1::Comm2_OnComm() {
    // A line-state change or a line error brings no characters: nothing to
    // show, and the last frame stays on screen.
    Comm2->read(txtTexto->text().size());
}

void Form1::showChunk(FrameAssembler::Step step, const QString& text) {
    for (QCheckBox* well : wells())
        platform::setCheckBoxValue(*well, 0);
    switch (step) {
        case FrameAssembler::Step::Gather:
            txtTexto->append(text);
            break;
        case FrameAssembler::Step::Show:
            txtTexto->append(text);
            mostrar();
            txtTexto->setText(QString());
            break;
        case FrameAssembler::Step::Drop:
            txtTexto->setText(QString());
            txtCultivos->append(kCrLf + droppedFrameLine());
            txtCultivos->showEnd();
            break;
        case FrameAssembler::Step::None:
        case FrameAssembler::Step::Skip:
            break;
    }
}

void Form1::mostrar() {
    const auto boxes = wells();
    messages::readTokens(txtTexto->text(), [this, &boxes](const messages::Token& token) {
        if (token.isWell())
            platform::setCheckBoxValue(*boxes[static_cast<size_t>(token.well - 1)], 1);
        else
            txtCultivos->append(kCrLf + token.text);
    });
    txtCultivos->showEnd();
}

void Form1::forgetFrame() {
    txtTexto->setText(QString());
    Comm2->forgetFrame();
}

void Form1::tmrReabrir_Timer() {
    Comm2->reopen();
}
