// SPDX-License-Identifier: GPL-3.0-or-later
// A program made of the QtCore-only layers alone (platform's core, the
// station's rules, the link texts): what it needs at run time shows whether
// any of them pulled in Qt's GUI libraries.
#include "messages/status_messages.h"
#include "platform/core/conversions.h"
#include "platform/core/cp1252_codec.h"
#include "platform/core/system_error_text.h"
#include "station/rules/wells.h"

#include <cstdio>

int main() {
    const auto hours = platform::toNumber(QStringLiteral("2.5"));
    const QString frame = messages::composeStatusFrame({QStringLiteral("UVA")}, {});
    const auto wells = rules::wellsForCrops(3);
    std::printf("%d %d %s %d\n", hours ? 1 : 0, int(frame.size()),
                qPrintable(platform::systemErrorText(2)), wells ? 1 : 0);
    return 0;
}
