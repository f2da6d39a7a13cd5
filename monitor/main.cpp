// Dorvex: watches the serial line for the station's status frames.
#include "Form1.h"

#include "command_line.h"
#include "dialogs.h"
#include "event_gate.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorvex"));

    platform::ParseOutcome outcome;
    const auto settings = platform::parseMonitorArguments(QApplication::arguments(), &outcome);
    if (!settings) {
        if (!outcome.error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
        return outcome.exitCode;
    }

    platform::QtDialogs dialogs(platform::EventGate::instance());
    Form1 form(*settings, dialogs);
    if (!form.Form_Load())
        return 1;
    form.show();
    return QApplication::exec();
}
