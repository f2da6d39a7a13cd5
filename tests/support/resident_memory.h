// SPDX-License-Identifier: GPL-3.0-or-later
// The process's resident memory now, for benchmarks that print it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// VmRSS from /proc/self/status, in kilobytes; -1 where it cannot be read.
inline long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Under AddressSanitizer freed memory waits in its quarantine, so what a
// process holds says nothing of what it keeps: growth is not judged there.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kResidentGrowthMeaningful = false;
#else
inline constexpr bool kResidentGrowthMeaningful = true;
#endif
