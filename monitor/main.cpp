// Dorvex: watches the serial line for the station's status frames.
#include "Form1.h"

#include "command_line.h"
#include "dialogs.h"
#include "event_gate.h"

#include <QApplication>
#include <QFont>

#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    // The options are read before the GUI starts, so --help and a bad value
    // answer on a machine without a display too.
    std::optional<platform::MonitorSettings> settings;
    {
        QCoreApplication probe(argc, argv);
        platform::ParseOutcome outcome;
        settings = platform::parseMonitorArguments(QCoreApplication::arguments(), &outcome);
        if (!settings) {
            if (!outcome.error.isEmpty())
                std::fprintf(stderr, "%s\n", outcome.error.toLocal8Bit().constData());
            return outcome.exitCode;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorvex"));
    // The designed face, MS Sans Serif 8.25 pt, has its nearest free stand-in here.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);

    platform::QtDialogs dialogs(platform::EventGate::instance());
    Form1 form(*settings, dialogs);
    // A port that cannot be opened has been reported; the window never shows.
    if (!form.Form_Load())
        return 1;
    form.show();
    return QApplication::exec();
}
