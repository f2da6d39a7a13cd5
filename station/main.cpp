#include "dialogs.h"
#include "event_gate.h"
#include "mdiprincipal.h"

#include <QApplication>
#include <QFont>

#include <cstdio>
#include <optional>

int main(int argc, char* argv[]) {
    // The options are read before the GUI starts, so --help and a bad value
    // answer on a machine without a display too.
    std::optional<platform::StationSettings> settings;
    {
        QCoreApplication probe(argc, argv);
        platform::ParseOutcome outcome;
        settings = platform::parseStationArguments(QCoreApplication::arguments(), &outcome);
        if (!settings) {
            if (!outcome.error.isEmpty())
                std::fprintf(stderr, "%s\n", outcome.error.toLocal8Bit().constData());
            return outcome.exitCode;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tormelo"));
    // The designed face, MS Sans Serif 8.25 pt, has its nearest free stand-in here.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);

    platform::QtDialogs dialogs(platform::EventGate::instance());
    MDIPrincipal main(*settings, dialogs);
    main.showMaximized();
    return app.exec();
}
