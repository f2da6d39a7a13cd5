// What every program does before its first window.
#pragma once

#include "command_line.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace platform {

// The options are read before the GUI starts, so --help and a bad value answer
// on a machine without a display too. Nothing returned: end with *exitCode.
template <typename Settings>
std::optional<Settings> readSettings(int& argc, char** argv,
                                     std::optional<Settings> (*parse)(const QStringList&,
                                                                      ParseOutcome*),
                                     int* exitCode) {
    QCoreApplication probe(argc, argv);
    ParseOutcome outcome;
    std::optional<Settings> settings = parse(QCoreApplication::arguments(), &outcome);
    if (!settings) {
        if (!outcome.error.isEmpty())
            std::fprintf(stderr, "%s\n", outcome.error.toLocal8Bit().constData());
        *exitCode = outcome.exitCode;
    }
    return settings;
}

// Names the running QApplication and gives it the stand-in of the designed
// face, MS Sans Serif 8.25 pt.
void setUpApplication(const QString& name);

}  // namespace platform
