// SPDX-License-Identifier: GPL-3.0-or-later
#include "messages/status_messages.h"

namespace messages {

namespace {

// Only the value 1 adds a token, so values {1, 0, 2, 1} give "Pozo 1#Pozo 4#".
void appendWells(QString& out, const WellValues& wells) {
    for (int n = 1; n <= 4; ++n) {
        if (wells[n - 1] == 1) {
            out += wellToken(n);
            out += kTokenEnd;
        }
    }
}

// Crop names go in as they are: one holding "#" would be read back as two tokens.
void appendCrops(QString& out, const QStringList& crops) {
    for (const QString& crop : crops) {
        out += crop;
        out += kTokenEnd;
    }
}

// Compares the whole text, case included, so "Pozo 5" or "pozo 1" gives 0 and counts as a crop.
int wellNumberOf(const QString& token) {
    for (int n = 1; n <= 4; ++n) {
        if (token == wellToken(n)) {
            return n;
        }
    }
    return 0;
}

}  // namespace

QString wellToken(int well) {
    return QStringLiteral("Pozo ") + QString::number(well);
}

QString composeStatusFrame(const QStringList& crops, const WellValues& wells) {
    QString out;
    appendCrops(out, crops);
    appendWells(out, wells);
    // Added even with no crop and no running well, so such a frame is just "@".
    out += kFrameEnd;
    return out;
}

QString composeStatusList(const QStringList& crops, const WellValues& wells) {
    QString out;
    appendWells(out, wells);
    appendCrops(out, crops);
    return out;
}

void readTokens(const QString& received, const std::function<void(const Token&)>& onToken) {
    qsizetype start = 0;
    for (;;) {
        // "uva#Pozo 2#x" gives "uva" (well 0), then "Pozo 2" (well 2); "x" has no "#" and ends the
        // loop. Two "#" in a row give an empty crop token.
        const qsizetype hash = received.indexOf(kTokenEnd, start);
        if (hash < 0) {
            return;
        }
        Token token;
        token.text = received.mid(start, hash - start);
        token.well = wellNumberOf(token.text);
        onToken(token);
        start = hash + 1;
    }
}

RemoteCommand recogniseRemoteCommand(const QString& received) {
    if (received == QLatin1String(kStartCommand)) {
        return RemoteCommand::Start;
    }
    if (received == QLatin1String(kStopCommand)) {
        return RemoteCommand::Stop;
    }
    return RemoteCommand::None;
}

RemoteCommand recogniseRemoteCommand(QByteArrayView received) {
    if (received == QByteArrayView(kStartCommand)) {
        return RemoteCommand::Start;
    }
    if (received == QByteArrayView(kStopCommand)) {
        return RemoteCommand::Stop;
    }
    return RemoteCommand::None;
}

}  // namespace messages
