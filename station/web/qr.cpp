// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/qr.h"

#include <qrencode.h>

#include <memory>
#include <vector>

namespace web {

namespace {

constexpr int kQuiet = 2;  // modules of light margin on each side

// The modules, margin included: true is dark.
std::vector<std::vector<bool>> qrModules(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!code)
        return {};
    const int n = code->width;
    const int side = n + 2 * kQuiet;
    std::vector<std::vector<bool>> modules(size_t(side), std::vector<bool>(size_t(side), false));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            modules[size_t(y + kQuiet)][size_t(x + kQuiet)] = code->data[y * n + x] & 1;
    return modules;
}

}  // namespace

QString qrTerminalText(const QString& text, bool ansi) {
    const auto modules = qrModules(text);
    QString out;
    const size_t side = modules.size();
    for (size_t y = 0; y < side; y += 2) {
        if (ansi)
            out += QStringLiteral("\x1b[30;47m");
        for (size_t x = 0; x < side; ++x) {
            const bool top = modules[y][x];
            const bool bottom = y + 1 < side && modules[y + 1][x];
            // Dark modules drawn in the foreground colour.
            out += top && bottom ? QChar(0x2588)
                   : top         ? QChar(0x2580)
                   : bottom      ? QChar(0x2584)
                                 : QChar(' ');
        }
        if (ansi)
            out += QStringLiteral("\x1b[0m");
        out += QLatin1Char('\n');
    }
    return out;
}

QImage qrImage(const QString& text, int scale) {
    const auto modules = qrModules(text);
    if (modules.empty())
        return QImage();
    const int side = int(modules.size());
    QImage image(side * scale, side * scale, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < side * scale; ++y)
        for (int x = 0; x < side * scale; ++x)
            image.setPixel(x, y, modules[size_t(y / scale)][size_t(x / scale)] ? 1 : 0);
    return image;
}

}  // namespace web
