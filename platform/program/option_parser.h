// SPDX-License-Identifier: GPL-3.0-or-later
// What the three programs' option parsers share, apart from command_line.h
// so that each program's options live in a file of their own: the monitor
// then links nothing of the station's allowed consoles, nor Qt Network.
#pragma once

#include "platform/program/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

#ifndef SARVELO_VERSION
#define SARVELO_VERSION "1.0.0"
#endif

namespace platform::options {

struct Parser {
    QCommandLineParser parser;
    QList<QCommandLineOption> options;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Muestra esta ayuda y termina.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Muestra la versión y termina.")};
    QString program;
    QString about;
    QString settingsFile;  // named in the help when the program reads one
    // Reading one line of the settings file: its messages name the options as
    // that file writes them, and give that file's fix.
    bool inFile = false;

    explicit Parser(const QString& what) : about(what) {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        add(help);
        add(version);
    }
    void add(const QCommandLineOption& option) {
        parser.addOption(option);
        options.append(option);
    }

    // The option as it is written where it was given: "--tcp-port" on the
    // command line, "tcp-port" in the settings file.
    QString named(const QString& name) const { return inFile ? name : QStringLiteral("--") + name; }
    // The same with a value: "--serial-port ttyUSB0", "serial-port = ttyUSB0".
    QString example(const QString& name, const QString& value) const {
        return inFile ? name + QStringLiteral(" = ") + value
                      : QStringLiteral("--%1 %2").arg(name, value);
    }
    const QCommandLineOption* find(const QString& name) const {
        for (const QCommandLineOption& option : options)
            if (option.names().contains(name))
                return &option;
        return nullptr;
    }

    static constexpr int kLeft = 31;  // where descriptions start
    static constexpr int kWidth = 80;

    // Words broken into lines that fit the width, the first starting at
    // column indent and the others indented as far: a description beside the
    // options (kLeft), or a note under them across the whole width (0).
    static QString wrapped(const QString& text, int indent) {
        QString out;
        int column = indent;
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (column > indent && column + 1 + word.size() > kWidth) {
                out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
                column = indent;
            } else if (column > indent) {
                out += QLatin1Char(' ');
                ++column;
            }
            out += word;
            column += int(word.size());
        }
        return out;
    }

    // QCommandLineParser words its help and errors in English; these are ours.
    QString helpText() const {
        QString text = QStringLiteral("Uso: %1 [opciones]\n%2\n\nOpciones:\n").arg(program, about);
        for (const QCommandLineOption& option : options) {
            QStringList names;
            for (const QString& name : option.names())
                names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
            QString left = names.join(QStringLiteral(", "));
            if (!option.valueName().isEmpty())
                left += QLatin1Char(' ') + option.valueName();
            text += QStringLiteral("  ") + left.leftJustified(kLeft - 3) + QLatin1Char(' ') +
                    wrapped(option.description(), kLeft) + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
        if (!settingsFile.isEmpty())
            text += wrapped(QStringLiteral("Lee también las opciones de %1, una por línea, "
                                           "con los nombres de arriba sin los guiones "
                                           "(\"opción = valor\"); la línea de órdenes manda.")
                                .arg(settingsFile),
                            0) +
                    QLatin1Char('\n');
        text += wrapped(QStringLiteral("Acepta además las opciones de Qt, como -platform "
                                       "offscreen o -display :1."),
                        0) +
                QLatin1Char('\n');
        return text;
    }

    // Returns false when the program must stop here; *out says why.
    bool run(const QStringList& args, ParseOutcome* out) {
        program = args.isEmpty() ? QString() : QFileInfo(args.first()).fileName();
        if (!parser.parse(args))
            return fail(out, parseError(args));
        if (parser.isSet(help)) {
            std::fputs(helpText().toLocal8Bit().constData(), stdout);
            std::fflush(stdout);
            return stop(out, 0, QString());
        }
        if (parser.isSet(version)) {
            std::printf("%s %s\n", program.toLocal8Bit().constData(), SARVELO_VERSION);
            std::fflush(stdout);
            return stop(out, 0, QString());
        }
        if (!parser.positionalArguments().isEmpty())
            return fail(out, QStringLiteral("Argumento no esperado: \"%1\". Las opciones se "
                                            "escriben con dos guiones; vea --help.")
                                 .arg(parser.positionalArguments().first()));
        return true;
    }

    QString parseError(const QStringList& args) const {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString& name = unknown.first();
            if (inFile)
                return unknownInFile(name);
            return QStringLiteral("Opción desconocida: %1%2. Vea --help.")
                .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
        }
        // The other refusals of the parser: a value given to an option that takes
        // none, or an option that takes a value given last, without one.
        for (const QCommandLineOption& option : options) {
            for (const QString& name : option.names()) {
                const QString dashed = QStringLiteral("--") + name;
                if (!option.valueName().isEmpty() && !args.isEmpty() && args.size() > 1 &&
                    (args.last() == dashed || args.last() == QLatin1Char('-') + name))
                    return QStringLiteral("Falta el valor de la opción --%1. Vea --help.")
                        .arg(option.names().last());
                if (option.valueName().isEmpty())
                    for (const QString& arg : args.mid(1))
                        if (arg.startsWith(dashed + QLatin1Char('=')))
                            return QStringLiteral("La opción --%1 no lleva valor. Vea --help.")
                                .arg(option.names().last());
            }
        }
        return QStringLiteral("Argumentos no válidos. Vea --help.");
    }

    // A name the file does not take: the one meant when it differs only in
    // case, dashes or underscores (web_port), else every name the file takes.
    QString unknownInFile(const QString& name) const {
        const auto folded = [](QString text) {
            return text.toLower()
                .remove(QLatin1Char('-'))
                .remove(QLatin1Char('_'))
                .remove(QLatin1Char(' '));
        };
        QStringList lines;
        for (const QCommandLineOption& option : options) {
            if (option.valueName().isEmpty())
                continue;  // an order given at start, not a setting
            const QString line = option.names().last() + QStringLiteral(" = ") + option.valueName();
            if (folded(option.names().last()) == folded(name))
                return QStringLiteral("Opción desconocida: %1. Escriba %2.").arg(name, line);
            lines << line;
        }
        return QStringLiteral("Opción desconocida: %1. Este archivo admite: %2.")
            .arg(name, lines.join(QStringLiteral(", ")));
    }

    static bool stop(ParseOutcome* out, int code, const QString& error) {
        if (out) {
            out->exitCode = code;
            out->error = error;
        }
        return false;
    }
    static bool fail(ParseOutcome* out, const QString& error) { return stop(out, 2, error); }
};

QCommandLineOption serialPortOption();
bool readSerialPort(const Parser& p, const QCommandLineOption& option, QString* port,
                    ParseOutcome* out);
bool readPort(const Parser& p, const QCommandLineOption& option, quint32 lowest, quint16* port,
              ParseOutcome* out);

// The file's "name = value" lines, each as "--name=value" with its line number.
// An absent file gives none.
struct FileArgument {
    QString argument;
    QString name;
    int line = 0;
};

// example: a line of this program's file, shown when a line is not one.
bool readSettingsFile(const QString& path, const QString& example, QList<FileArgument>* arguments,
                      ParseOutcome* out);

// The command line first, alone, so that --help and its own errors answer
// whatever the file holds; then each line of the file on its own, so that a
// refusal names its line; then both, the command line last: a single value
// given there wins, and an option it gives at all (--allow) replaces the file's.
template <typename Options, typename Settings>
std::optional<Settings> parse(const QStringList& args, ParseOutcome* out,
                              const QString& settingsFile) {
    Settings settings;
    {
        Options line;
        line.p.settingsFile = settingsFile;
        if (!line.p.run(args, out) || !line.read(&settings, out))
            return std::nullopt;
        if (settingsFile.isEmpty())
            return settings;
    }
    QList<FileArgument> fromFile;
    const QCommandLineOption first = Options().p.options.at(2);  // after help, version
    if (!readSettingsFile(settingsFile,
                          first.names().last() + QStringLiteral(" = ") + first.valueName(),
                          &fromFile, out))
        return std::nullopt;
    if (fromFile.isEmpty())
        return settings;

    Options line;
    line.p.run(args, nullptr);
    QStringList combined{args.value(0)};
    for (const FileArgument& entry : fromFile) {
        Options one;
        one.p.inFile = true;
        Settings ignored;
        ParseOutcome why;
        // --help, --version, --web-address: orders for one start, not settings.
        const QCommandLineOption* option = one.p.find(entry.name);
        if (option && option->valueName().isEmpty())
            why.error =
                QStringLiteral(
                    "La opción %1 no va en el archivo de opciones: se da al "
                    "arrancar, %2 --%3.")
                    .arg(entry.name, QFileInfo(args.value(0)).fileName(), option->names().last());
        else if (one.p.run({args.value(0), entry.argument}, &why) && one.read(&ignored, &why)) {
            if (!line.p.parser.isSet(entry.name))
                combined << entry.argument;
            continue;
        }
        Parser::fail(
            out,
            QStringLiteral("%1, línea %2: %3").arg(settingsFile).arg(entry.line).arg(why.error));
        return std::nullopt;
    }
    combined << args.mid(1);
    Options all;
    Settings merged;
    if (!all.p.run(combined, out) || !all.read(&merged, out))
        return std::nullopt;
    return merged;
}

}  // namespace platform::options
