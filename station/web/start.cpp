// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/start.h"

#include "platform/program/program_start.h"
#include "station/web/address.h"
#include "station/web/key_file.h"
#include "station/web/module_loader.h"

#include <unistd.h>
#include <cstdio>
#include <optional>

namespace web {

namespace {

void say(FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

// --web-address needs a port, and one that stays: exit code 2 without.
std::optional<int> portRefusal(const platform::StationSettings& settings) {
    if (settings.webAddress && !settings.webPort) {
        say(stderr, QStringLiteral("--web-address necesita el puerto de la consola web: "
                                   "--web-port N, o «web-port = N» en tormelo.conf.\n"));
        return 2;
    }
    if (settings.webAddress && *settings.webPort == 0) {
        say(stderr, QStringLiteral("--web-address necesita un puerto fijo: con --web-port 0 el "
                                   "sistema elige uno cada vez que la estación empieza a "
                                   "servir la consola web.\n"));
        return 2;
    }
    return std::nullopt;
}

// Started from the desktop menu, the refusal is shown, not only written.
int refuse(bool window, const QString& error, int& argc, char** argv) {
    if (window)
        platform::reportRefusal(QStringLiteral("Tormelo"), error, argc, argv);
    else
        say(stderr, error + QLatin1Char('\n'));
    return 1;
}

// What --web-address and --web-new-key print before the station ends.
int answer(const platform::StationSettings& settings, const Module* module, const QByteArray& key) {
    if (settings.webAddress) {
        // The pairing path: the key is shown on purpose, to the user alone.
        const QStringList addresses = pageAddresses(*settings.webPort, key);
        say(stdout, addresses.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
                        module->qrTerminalText(addresses.first(), ::isatty(STDOUT_FILENO) != 0));
        return 0;
    }
    say(stdout, QStringLiteral("Clave nueva de la consola web en %1. Los teléfonos ya "
                               "emparejados deben leer el código otra vez "
                               "(Tormelo --web-address, o Ayuda > Consola web).\n")
                    .arg(keyFilePath()));
    return 0;
}

}  // namespace

std::optional<int> startUp(platform::StationSettings* settings, int& argc, char** argv) {
    if (!settings->webPort && !settings->webAddress && !settings->webNewKey)
        return std::nullopt;
    if (const auto refused = portRefusal(*settings))
        return refused;
    QString error;
    // The QR code of --web-address and the window's console are the module's;
    // a new key alone is not.
    const bool window = !settings->webAddress && !settings->webNewKey;
    const Module* module = nullptr;
    if (settings->webAddress || window) {
        module = webModule(&error);
        if (!module)
            return refuse(window, error, argc, argv);
    }
    const auto key = loadOrCreateKey(keyFilePath(), settings->webNewKey, &error);
    if (!key)
        return refuse(window, error, argc, argv);
    settings->webKey = *key;
    if (window)
        return std::nullopt;
    return answer(*settings, module, *key);
}

}  // namespace web
