// SPDX-License-Identifier: GPL-3.0-or-later
// "Ends the program at once": no unload step runs. What the operating system
// would otherwise keep for the next user goes first: every serial port the
// program opened is closed, so that its lock file goes with it.
#pragma once

#include <functional>

class QIODevice;

namespace platform {

// Closes the ports, then ends the process with the code. Tests install a
// handler that records the call instead (the ports then stay open); the
// caller returns at once after calling.
void endProgram(int code);
void setProgramEndHandler(std::function<void(int)> handler);  // empty restores exit

// The device is closed whenever the program ends: by endProgram, by the
// application's quitting (its last window closed), or by SIGTERM, SIGINT or
// SIGHUP. Registering the first one starts watching those signals.
void closeAtEnd(QIODevice* device);
// Closes every registered device that is open.
void closeRegisteredDevices();

// On SIGTERM, SIGINT or SIGHUP: the devices are closed on the GUI thread's
// event loop, then the program ends by that signal, as it would have without
// this (with a handler installed, the handler gets 128 + the signal instead).
// A second signal while the first waits ends the program at once. Needs a
// QCoreApplication; calling again does nothing.
void endProgramOnSignals();

}  // namespace platform
