// SPDX-License-Identifier: GPL-3.0-or-later
// The texts that travel on the serial line and the TCP link. Every character
// becomes one Windows-1252 byte on the wire (platform/core/cp1252_codec.h).
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace messages {

// Closes every token of a frame or a list.
inline constexpr QChar kTokenEnd = u'#';
// Ends a frame on the serial line.
inline constexpr QChar kFrameEnd = u'@';

// Check box Value of wells 1 to 4: only 1 means the well runs (0 clear, 2 grayed).
using WellValues = std::array<int, 4>;

// "Pozo 1" to "Pozo 4": the one spelling every reader compares with.
QString wellToken(int well);

// Crop tokens first, then the wells that run, each closed by "#", then "@".
QString composeStatusFrame(const QStringList& crops, const WellValues& wells);
// Wells first, then crops, each closed by "#"; empty when there is no token.
QString composeStatusList(const QStringList& crops, const WellValues& wells);

struct Token {
    int well = 0;  // 1..4 for a well token, 0 for a crop token
    QString text;  // the token as received, without its "#"
    bool isWell() const { return well != 0; }
};

// Splits a received text at every "#"; characters after the last "#" are dropped.
void readTokens(const QString& received, const std::function<void(const Token&)>& onToken);

enum class RemoteCommand { None, Start, Stop };

inline constexpr char kStartCommand[] = "inicio";
inline constexpr char kStopCommand[] = "detener";

// Only the whole text, exactly, is a command: anything added or cut is nothing.
RemoteCommand recogniseRemoteCommand(const QString& received);
// The same test on the bytes as they came: every command character is ASCII,
// one byte each, and no other Windows-1252 byte decodes to an ASCII one.
RemoteCommand recogniseRemoteCommand(QByteArrayView received);

}  // namespace messages
