// IP: the remote console of the irrigation station.
#include "frmIP.h"

#include "command_line.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("IP"));

    platform::ParseOutcome outcome;
    const auto settings = platform::parseConsoleArguments(QApplication::arguments(), &outcome);
    if (!settings) {
        if (!outcome.error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
        return outcome.exitCode;
    }

    frmIP form(*settings);
    form.Form_Load();
    form.show();
    return QApplication::exec();
}
