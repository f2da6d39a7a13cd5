// SPDX-License-Identifier: GPL-3.0-or-later
// Only the two exact texts are commands, however the bytes arrive.
#include "messages/status_messages.h"
#include "platform/core/cp1252_codec.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const auto command = messages::recogniseRemoteCommand(platform::decodeCp1252(bytes));
    // The station recognises the bytes undecoded: both readings must agree.
    if (messages::recogniseRemoteCommand(QByteArrayView(bytes)) != command)
        std::abort();
    const bool isStart = bytes == QByteArray(messages::kStartCommand);
    const bool isStop = bytes == QByteArray(messages::kStopCommand);
    if ((command == messages::RemoteCommand::Start) != isStart ||
        (command == messages::RemoteCommand::Stop) != isStop) {
        std::abort();
    }
    return 0;
}
