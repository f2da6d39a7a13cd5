// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/program_folder.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace platform {

QString programFolder() {
    // As Qt finds it on Linux, which asks for the application object first.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (!QCoreApplication::instance() && self.isSymLink())
        return QFileInfo(self.canonicalFilePath()).path();
    // applicationDirPath has no trailing separator.
    return QCoreApplication::applicationDirPath();
}

}  // namespace platform
