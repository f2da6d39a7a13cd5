// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/Form1.h"

#include "messages/status_messages.h"
#include "monitor/text_box.h"
#include "platform/widgets/control_table.h"
#include "platform/widgets/control_values.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/gate_connect.h"

#include <QCheckBox>
#include <QLabel>
#include <QPalette>

namespace {

using platform::kDisabled;
using platform::kHidden;

// Put in front of each added line, not after it, so the box ends with the newest line itself.
const QString kCrLf = QStringLiteral("\r\n");

// Disabled only so that nobody types or scrolls in it: the crops stay as
// readable as any text.
void readableWhenDisabled(QWidget& w) {
    QPalette readable = w.palette();
    readable.setColor(QPalette::Disabled, QPalette::Text,
                      readable.color(QPalette::Active, QPalette::Text));
    w.setPalette(readable);
}

}  // namespace

Form1::Form1(const platform::MonitorSettings& settings, platform::Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), settings_(settings), dialogs_(dialogs), gate_(dialogs.gate()) {
    // Must come first: it fills txtCultivos, which the next line uses.
    buildControls();
    txtCultivos->keepNewest(kKeptLines, kKeptChars, olderLinesRemovedLine());
    Comm2 = new FrameReader(this);
    Comm2->setObjectName(QStringLiteral("Comm2"));
    Comm2->reopenTimer()->setObjectName(QStringLiteral("tmrReabrir"));
}

Form1::~Form1() = default;

QString Form1::droppedFrameLine() {
    return QStringLiteral("[trama descartada: demasiado larga]");
}

QString Form1::olderLinesRemovedLine() {
    return QStringLiteral("(se quitaron líneas anteriores)");
}

void Form1::buildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Monitoreo de Cultivos"));
    resize(423, 265);
    // A main window, so that screen readers see a window of its own.
    auto* client = new QWidget(this);
    setCentralWidget(client);

    const QString crops = QStringLiteral("Cultivos en riego");
    using enum platform::ControlKind;
    using enum platform::Sizing;
    // clang-format off
    platform::buildControls(*client, {
        {.member = &Label1, .name = "Label1", .kind = Label, .caption = "Pozos encendidos", .place = {16, 88, 0, 0}, .sizing = ToCaption},
        {.member = &chkPozo1, .name = "chkPozo1", .kind = CheckBox, .caption = messages::wellToken(1), .place = {16, 120, 81, 17}, .accessibleName = messages::wellToken(1)},
        {.member = &chkPozo2, .name = "chkPozo2", .kind = CheckBox, .caption = messages::wellToken(2), .place = {16, 152, 73, 17}, .accessibleName = messages::wellToken(2)},
        {.member = &chkPozo3, .name = "chkPozo3", .kind = CheckBox, .caption = messages::wellToken(3), .place = {16, 184, 73, 17}, .accessibleName = messages::wellToken(3)},
        {.member = &chkPozo4, .name = "chkPozo4", .kind = CheckBox, .caption = messages::wellToken(4), .place = {16, 216, 73, 17}, .accessibleName = messages::wellToken(4)},
        {.member = &Label2, .name = "Label2", .kind = Label, .caption = crops, .place = {184, 48, 0, 0}, .sizing = ToCaption},
        {.member = &txtCultivos, .name = "txtCultivos", .kind = Custom, .place = {168, 72, 193, 161}, .state = kDisabled, .labelledBy = "Label2", .setUp = readableWhenDisabled},
        {.member = &txtTexto, .name = "txtTexto", .kind = Custom, .place = {152, 8, 145, 13}, .state = kHidden},
    });
    // clang-format on
}

bool Form1::Form_Load() {
    QString error;
    const bool opened = Comm2->open(settings_.serialPort, &error);
    return loaded(opened, error);
}

bool Form1::Form_Load(platform::SerialLineOpener& opener) {
    QString error;
    const bool opened = Comm2->open(opener, &error);
    return loaded(opened, error);
}

// Handlers are connected only after a successful open, so a refused line shows its error and
// leaves nothing connected.
bool Form1::loaded(bool opened, const QString& error) {
    if (!opened) {
        dialogs_.message(error, platform::kCritical);
        return false;
    }
    connectHandlers();
    return true;
}

// Must run once per window: a second run would connect chunkRead twice and add each read's text
// twice. The signals come from Comm2, not from its port, which open may replace.
void Form1::connectHandlers() {
    using platform::WhileHeld;
    // One read takes all that is waiting, so several held arrivals can be served by a single call.
    platform::connectThroughGate(gate_, Comm2, &FrameReader::readyRead, this, &Form1::Comm2_OnComm,
                                 WhileHeld::Coalesce);
    platform::connectThroughGate(gate_, Comm2, &FrameReader::lineEvent, this, &Form1::Comm2_OnComm,
                                 WhileHeld::Defer);
    // Deferred, not dropped: without this call the start of a cut frame would stay in front of the
    // next one.
    platform::connectThroughGate(gate_, Comm2, &FrameReader::lineLost, this, &Form1::forgetFrame,
                                 WhileHeld::Defer);
    // A tick may be lost, since the timer repeats until the line is open.
    platform::connectThroughGate(gate_, Comm2, &FrameReader::reopenDue, this,
                                 &Form1::tmrReabrir_Timer, WhileHeld::Drop);
    // Raised from inside Comm2_OnComm, which the gate already let run.
    connect(Comm2, &FrameReader::chunkRead, this, &Form1::showChunk);
}

std::array<QCheckBox*, 4> Form1::wells() const {
    return {chkPozo1, chkPozo2, chkPozo3, chkPozo4};
}

// The length of txtTexto tells the reader how much of the frame is already kept. showChunk runs,
// through chunkRead, before read returns, so the next call passes the new length.
void Form1::Comm2_OnComm() {
    // A line-state change or a line error brings no characters: nothing to
    // show, and the last frame stays on screen.
    Comm2->read(txtTexto->text().size());
}

void Form1::showChunk(FrameAssembler::Step step, const QString& text) {
    // Every read that brought characters clears the boxes, even one that only gathers or is
    // skipped; only a completed frame marks them again.
    for (QCheckBox* well : wells())
        platform::setCheckBoxValue(*well, 0);
    switch (step) {
        case FrameAssembler::Step::Gather:
            txtTexto->append(text);
            break;
        case FrameAssembler::Step::Show:
            // The text comes without its final "@". Reads "uva#Poz" and "o 2#@" join to "uva#Pozo
            // 2#", so mostrar must run after the append and before the clearing.
            txtTexto->append(text);
            mostrar();
            txtTexto->setText(QString());
            break;
        case FrameAssembler::Step::Drop:
            // Clearing brings the gathered length back to 0 for the next frame. The notice appears
            // once per dropped frame, since its later reads arrive as Skip.
            txtTexto->setText(QString());
            txtCultivos->append(kCrLf + droppedFrameLine());
            txtCultivos->showEnd();
            break;
        case FrameAssembler::Step::Skip:
            break;
    }
}

// Marks boxes but never clears them: showChunk has done that before. Crops are added below the
// lines of earlier frames.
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

// reopen stops the timer itself on success; a failed try leaves it running for the next.
void Form1::tmrReabrir_Timer() {
    Comm2->reopen();
}
