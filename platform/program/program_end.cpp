// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/program_end.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

std::function<void(int)>& handlerSlot() {
    static std::function<void(int)> handler;
    return handler;
}

std::vector<QPointer<QIODevice>>& devices() {
    static std::vector<QPointer<QIODevice>> list;
    return list;
}

#ifdef Q_OS_UNIX
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the signal handler, read on the GUI thread: the handler itself
// does nothing but what is safe in a signal handler.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t signalWaiting = 0;

extern "C" void onSignal(int number) {
    if (signalWaiting) {
        // The GUI thread has not come to the first one: end now.
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    signalWaiting = 1;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void endBySignal(int number) {
    closeRegisteredDevices();
    if (handlerSlot()) {
        signalWaiting = 0;
        handlerSlot()(128 + number);
        return;
    }
    std::fflush(nullptr);
    // Ended by the signal itself, so that whoever waits for the program sees
    // how it ended.
    ::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    std::_Exit(128 + number);
}
#endif

}  // namespace

void endProgram(int code) {
    if (handlerSlot()) {
        handlerSlot()(code);
        return;
    }
    closeRegisteredDevices();
    // No unload step, no destructors of windows: the process ends here. What
    // was printed still goes out; the catalogue has nothing pending, since
    // every update is stored at once.
    std::fflush(nullptr);
    std::_Exit(code);
}

void setProgramEndHandler(std::function<void(int)> handler) {
    handlerSlot() = std::move(handler);
}

void closeAtEnd(QIODevice* device) {
    auto& list = devices();
    bool known = false;
    for (auto it = list.begin(); it != list.end();) {
        if (it->isNull()) {
            it = list.erase(it);
            continue;
        }
        known = known || it->data() == device;
        ++it;
    }
    if (!known)
        list.emplace_back(device);
    endProgramOnSignals();
}

void closeRegisteredDevices() {
    for (const QPointer<QIODevice>& device : devices())
        if (device && device->isOpen())
            device->close();
}

void endProgramOnSignals() {
#ifdef Q_OS_UNIX
    QCoreApplication* app = QCoreApplication::instance();
    static bool installed = false;
    if (installed || !app)
        return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    installed = true;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        unsigned char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1)
            endBySignal(byte);
    });
    // The last window closed: the application returns from its loop, and the
    // ports go before anything else is torn down.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { closeRegisteredDevices(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) {
        // A signal the program was started to ignore (nohup) stays ignored.
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
#endif
}

}  // namespace platform
