// SPDX-License-Identifier: GPL-3.0-or-later
// What every program does before its first window.
#pragma once

#include "platform/program/option_parser.h"
#include "platform/program/settings_file.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// The arguments without Qt's own options (-platform offscreen, --platform
// offscreen, -display :1, -style Fusion, -reverse ...), which QApplication
// reads and our parser would refuse.
QStringList withoutQtOptions(const QStringList& args);

// Whether a display was named (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM,
// -platform, -display); whether it can be opened is only known by trying.
bool displayNamed(const QStringList& args);

// False, after a Spanish message on standard error, when there is no display
// and none was asked for: Qt would abort instead.
bool displayAvailable(const QString& program, const QStringList& args);

// Until setUpApplication: a display that cannot be opened (DISPLAY naming no
// server) ends the program with a Spanish message and code 1, not Qt's abort,
// and Qt's own English lines about it are not printed.
void reportDisplayFailure(const QString& program);

// A refused command line or settings file: the message on standard error and,
// where a display can be opened, in an error box too (title "Sarvelo"), so that
// a program started from the desktop menu does not end unseen. Makes the
// QApplication when there is none yet; a display that cannot be opened leaves
// standard error alone and ends the program with code 2.
void reportRefusal(const QString& program, const QString& message, int& argc, char** argv);

// Whether the settings ask for a window at all. A program whose options may
// not declares its own needsDisplay beside its settings, found by their type.
template <typename Settings>
bool needsDisplay(const Settings&) {
    return true;
}

// glibc gives every thread that allocates an arena of its own. Qt's X and
// D-Bus threads make memory that the window's thread frees, and the other way
// round, and the free space that leaves in their arenas is not given back: a
// long run's resident memory crept up by some 0.3 kB a remote start although
// the memory in use stayed flat. One arena for all stops that; a program's
// three threads seldom allocate at the same moment.
void useOneMallocArena();

// The program's arguments before there is an application object, as
// QCoreApplication::arguments() gives them: the one application object is
// the QApplication, made once the options are read and a display is known.
QStringList programArguments(int argc, char** argv);

// The user's locale from the start, as the application object takes it, so
// that the system's texts in a refusal before it are in the user's language.
void useUsersLocale();

// The options are read before the GUI starts, so --help and a bad value answer
// on a machine without a display too: the command line and the user's settings
// file (settingsFilePath). Nothing returned: end with *exitCode (0 after
// --help, 2 for a bad value, 1 without a display).
template <typename Settings>
std::optional<Settings> readSettings(const QString& program, int& argc, char** argv,
                                     std::optional<Settings> (*parse)(const QStringList&,
                                                                      ParseOutcome*,
                                                                      const QString&),
                                     int* exitCode) {
    useOneMallocArena();  // before Qt starts any thread
    useUsersLocale();
    ParseOutcome outcome;
    const QStringList args = programArguments(argc, argv);
    std::optional<Settings> settings =
        parse(withoutQtOptions(args), &outcome, settingsFilePath(program));
    if (!settings) {
        if (!outcome.error.isEmpty())
            reportRefusal(program, outcome.error, argc, argv);
        *exitCode = outcome.exitCode;
        return std::nullopt;
    }
    if (!needsDisplay(*settings))
        return settings;
    if (!displayAvailable(program, args)) {
        *exitCode = 1;
        return std::nullopt;
    }
    reportDisplayFailure(program);
    return settings;
}

// For the running QApplication: its name, the stand-in of the designed face
// (MS Sans Serif 8.25 pt), Qt's own texts in Spanish, the program's icon on
// every window and the desktop file it belongs to (sarvelo-<program>).
void setUpApplication(const QString& name);

}  // namespace platform
