#include "program_end.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {
std::function<void(int)>& handlerSlot() {
    static std::function<void(int)> handler;
    return handler;
}
}  // namespace

void endProgram(int code) {
    if (handlerSlot()) {
        handlerSlot()(code);
        return;
    }
    // No unload step, no destructors of windows: the process ends here. What
    // was printed still goes out; the catalogue has nothing pending, since
    // every update is stored at once.
    std::fflush(nullptr);
    std::_Exit(code);
}

void setProgramEndHandler(std::function<void(int)> handler) {
    handlerSlot() = std::move(handler);
}

}  // namespace platform
