// "Ends the program at once": no unload step runs.
#pragma once

#include <functional>

namespace platform {

// Ends the process with the code. Tests install a handler that records the
// call instead; the caller returns at once after calling.
void endProgram(int code);
void setProgramEndHandler(std::function<void(int)> handler);  // empty restores exit

}  // namespace platform
