// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/qr.h"

#include <qrencode.h>

#include <memory>
#include <vector>

namespace web {

namespace {

// Modules of light margin on each side: the four a QR reader needs to find
// the code.
constexpr int kQuiet = 4;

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

// On a terminal, each character is two modules, the upper half block in the
// foreground colour over the lower one in the background colour, both set at
// each line's start and each change: the terminal's own colours (light text
// on dark, or dark on light) never show through. Elsewhere (a file, a pipe) blocks stand for the
// dark modules, for a reader that shows dark text on light.
QString qrTerminalText(const QString& text, bool ansi) {
    const auto modules = qrModules(text);
    QString out;
    const size_t side = modules.size();
    for (size_t y = 0; y < side; y += 2) {
        int drawn = -1;  // the colours last set on this line: top * 2 + bottom
        for (size_t x = 0; x < side; ++x) {
            const bool top = modules[y][x];
            const bool bottom = y + 1 < side && modules[y + 1][x];
            if (!ansi) {
                out += top && bottom ? QChar(0x2588)
                       : top         ? QChar(0x2580)
                       : bottom      ? QChar(0x2584)
                                     : QChar(' ');
                continue;
            }
            const int colours = int(top) * 2 + int(bottom);
            if (colours != drawn) {
                // Black 30/40, bright white 97/107: foreground, background.
                out += QStringLiteral("\x1b[%1;%2m").arg(top ? 30 : 97).arg(bottom ? 40 : 107);
                drawn = colours;
            }
            out += QChar(0x2580);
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
