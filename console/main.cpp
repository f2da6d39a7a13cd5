// IP: the remote console of the irrigation station.
#include "frmIP.h"

#include "command_line.h"

#include <QApplication>
#include <QFont>

#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    // The options are read before the GUI starts, so --help and a bad value
    // answer on a machine without a display too.
    std::optional<platform::ConsoleSettings> settings;
    {
        QCoreApplication probe(argc, argv);
        platform::ParseOutcome outcome;
        settings = platform::parseConsoleArguments(QCoreApplication::arguments(), &outcome);
        if (!settings) {
            if (!outcome.error.isEmpty())
                std::fprintf(stderr, "%s\n", outcome.error.toLocal8Bit().constData());
            return outcome.exitCode;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("IP"));
    // The designed face, MS Sans Serif 8.25 pt, has its nearest free stand-in here.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);

    frmIP form(*settings);
    form.Form_Load();
    form.show();
    return QApplication::exec();
}
