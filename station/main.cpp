#include "dialogs.h"
#include "event_gate.h"
#include "mdiprincipal.h"

#include <QApplication>
#include <QFont>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tormelo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sarvelo"));
    // The designed face, MS Sans Serif 8.25 pt, has its nearest free stand-in here.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);

    platform::ParseOutcome outcome;
    const auto settings = platform::parseStationArguments(QApplication::arguments(), &outcome);
    if (!settings) {
        if (!outcome.error.isEmpty())
            std::fprintf(stderr, "%s\n", outcome.error.toLocal8Bit().constData());
        return outcome.exitCode;
    }

    platform::QtDialogs dialogs(platform::EventGate::instance());
    MDIPrincipal main(*settings, dialogs);
    main.showMaximized();
    return app.exec();
}
