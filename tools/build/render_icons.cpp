// SPDX-License-Identifier: GPL-3.0-or-later
// Draws each program's SVG icon at the sizes a window manager shows and writes
// the pixels, compressed, as a C++ source the programs are built with: they
// then need neither the SVG library nor an image reader at start.
//
//   render_icons OUTPUT.cpp NAME=FILE.svg...
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <iterator>

namespace {

// The order matters: each icon's pixels are joined in this order with no header between sizes, and
// the same list is written out as kProgramIconSizes so a reader can find where each size begins.
// One icon comes to 8256 pixels, or 33024 bytes before compression.
constexpr int kSizes[] = {16, 24, 32, 48, 64};

QByteArray pixels(QSvgRenderer& svg) {
    QByteArray out;
    for (int size : kSizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, and the drawing may not cover it all.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        painter.end();
        for (int y = 0; y < size; ++y)
            out.append(reinterpret_cast<const char*>(image.constScanLine(y)), size * 4);
    }
    // qCompress puts the unpacked length in four bytes ahead of the zlib data, so this pairs with
    // qUncompress.
    return qCompress(out, 9);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "uso: render_icons SALIDA.cpp NOMBRE=ICONO.svg...\n");
        return 2;
    }
    QByteArray source =
        "// Made by platform/tools/render_icons from packaging/icons; not to be edited.\n"
        "#include \"platform/program/program_icon_data.h\"\n\nnamespace platform {\n\n";
    source += "const int kProgramIconSizes[] = {";
    for (int size : kSizes)
        source += QByteArray::number(size) + ", ";
    source +=
        "};\nconst int kProgramIconSizeCount = " + QByteArray::number(int(std::size(kSizes))) +
        ";\n\n";
    QByteArray table = "const ProgramIconData kProgramIcons[] = {\n";
    int count = 0;
    for (const QString& arg : args.mid(2)) {
        // Splits at the first '=' only, so "a=b=c.svg" gives name "a" and file "b=c.svg". Without
        // '=' the file is empty and fails the isValid test.
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        const QString file = arg.section(QLatin1Char('='), 1);
        QSvgRenderer svg(file);
        if (!svg.isValid()) {
            std::fprintf(stderr, "render_icons: no se pudo leer %s\n", qPrintable(file));
            return 1;
        }
        const QByteArray data = pixels(svg);
        const QByteArray symbol = "kIcon" + QByteArray::number(count++);
        source += "static const unsigned char " + symbol + "[] = {";
        // The cast keeps bytes above 127 from printing as negative numbers, which an unsigned char
        // initialiser rejects.
        for (int i = 0; i < data.size(); ++i)
            source += (i % 20 ? "" : "\n   ") + QByteArray(" ") +
                      QByteArray::number(static_cast<unsigned char>(data[i])) + ",";
        source += "\n};\n";
        table += "    {\"" + name.toUtf8() + "\", " + symbol + ", sizeof(" + symbol + ")},\n";
    }
    source += "\n" + table + "};\nconst int kProgramIconCount = " + QByteArray::number(count) +
              ";\n\n}  // namespace platform\n";
    QFile out(args[1]);
    // Opened only after every icon has been drawn, so an unreadable icon leaves an earlier output
    // untouched.
    if (!out.open(QIODevice::WriteOnly) || out.write(source) != source.size()) {
        std::fprintf(stderr, "render_icons: no se pudo escribir %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
