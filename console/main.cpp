// SPDX-License-Identifier: GPL-3.0-or-later
// IP: the remote console of the irrigation station.
#include "console/frmIP.h"

#include "platform/program/program_start.h"

#include <QApplication>

int main(int argc, char** argv) {
    int exitCode = 0;
    const auto settings = platform::readSettings(QStringLiteral("IP"), argc, argv,
                                                 &platform::parseIpArguments, &exitCode);
    if (!settings)
        return exitCode;

    QApplication app(argc, argv);
    platform::setUpApplication(QStringLiteral("IP"));
    frmIP form(*settings);
    form.Form_Load();
    form.show();
    return QApplication::exec();
}
