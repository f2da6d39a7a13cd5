// What the three programs' option parsers share: the parser with its help and
// refusals, the readers of a serial port and a TCP port, and the reading of a
// settings file after the command line. Each program's own options are in a
// file of their own (command_line*.cpp), so that a program links only the
// readers it uses: the monitor none of the network's.
#pragma once

#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#ifndef SARVELO_VERSION
#define SARVELO_VERSION "1.0.0"
#endif

namespace platform::options_detail {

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

    explicit Parser(const QString& what) : about(what) {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        add(help);
        add(version);
    }
    void add(const QCommandLineOption& option) {
        parser.addOption(option);
        options.append(option);
    }

    static constexpr int kLeft = 31;  // where descriptions start
    static constexpr int kWidth = 80;

    // Words of a description broken into lines that fit beside the options.
    static QString wrapped(const QString& description) {
        QString out;
        int column = kLeft;
        for (const QString& word : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (column > kLeft && column + 1 + word.size() > kWidth) {
                out += QLatin1Char('\n') + QString(kLeft, QLatin1Char(' '));
                column = kLeft;
            } else if (column > kLeft) {
                out += QLatin1Char(' ');
                ++column;
            }
            out += word;
            column += int(word.size());
        }
        return out;
    }

    // Text across the whole width, for the notes under the options.
    static QString paragraph(const QString& text) {
        QString out;
        int column = 0;
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (column > 0 && column + 1 + word.size() > kWidth) {
                out += QLatin1Char('\n');
                column = 0;
            } else if (column > 0) {
                out += QLatin1Char(' ');
                ++column;
            }
            out += word;
            column += int(word.size());
        }
        return out + QLatin1Char('\n');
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
                    wrapped(option.description()) + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
        if (!settingsFile.isEmpty())
            text += paragraph(QStringLiteral("Lee también las opciones de %1, una por línea, "
                                             "con los nombres de arriba sin los guiones "
                                             "(\"opción = valor\"); la línea de órdenes manda.")
                                  .arg(settingsFile));
        text +=
            paragraph(QStringLiteral("Acepta además las opciones de Qt, como -platform "
                                     "offscreen o -display :1."));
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

    static bool stop(ParseOutcome* out, int code, const QString& error) {
        if (out) {
            out->exitCode = code;
            out->error = error;
        }
        return false;
    }
    static bool fail(ParseOutcome* out, const QString& error) { return stop(out, 2, error); }
};

inline QCommandLineOption serialPortOption() {
    return QCommandLineOption(
        QStringLiteral("serial-port"),
        QStringLiteral("Puerto serie (por omisión %1). Un nombre sin carpeta se busca en /dev; "
                       "en Linux hace falta pertenecer al grupo dialout.")
            .arg(defaultSerialPortName()),
        QStringLiteral("NOMBRE"));
}

inline bool readSerialPort(const Parser& p, const QCommandLineOption& option, QString* port,
                           ParseOutcome* out) {
    if (!p.parser.isSet(option))
        return true;
    const QString value = p.parser.value(option).trimmed();
    if (value.isEmpty())
        return Parser::fail(out,
                            QStringLiteral("La opción --serial-port necesita el nombre de un "
                                           "puerto serie, por ejemplo --serial-port ttyUSB0."));
    *port = value;
    return true;
}

// One to five digits, as "^[0-9]{1,5}$" matches (its "$" lets one final line
// feed through). By hand: a regular expression would load and compile its
// engine at every start, for five digits.
inline bool fiveDigitsAtMost(const QString& value) {
    QStringView digits(value);
    if (digits.endsWith(u'\n'))
        digits.chop(1);
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Whole decimal numbers only: "1007", not "1e3", " 1007" or "+1007".
inline bool readPort(const Parser& p, const QCommandLineOption& option, quint32 lowest,
                     quint16* port, ParseOutcome* out) {
    if (!p.parser.isSet(option))
        return true;
    const QString value = p.parser.value(option);
    bool ok = fiveDigitsAtMost(value);
    const uint number = ok ? value.toUInt(&ok) : 0;
    if (!ok || number < lowest || number > 65535)
        return Parser::fail(out, QStringLiteral("Valor no válido para --%1: \"%2\". Debe ser un "
                                                "número de puerto TCP entre %3 y 65535.")
                                     .arg(option.names().first(), value)
                                     .arg(lowest));
    *port = static_cast<quint16>(number);
    return true;
}

// The file's "name = value" lines, each as "--name=value" with its line number.
// An absent file gives none.
struct FileArgument {
    QString argument;
    QString name;
    int line = 0;
};

inline bool readSettingsFile(const QString& path, QList<FileArgument>* arguments,
                             ParseOutcome* out) {
    QFile file(path);
    if (!file.exists())
        return true;
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Parser::fail(
            out, QStringLiteral("No se puede leer el archivo de opciones %1: %2.")
                     .arg(path, QFileInfo(path).isDir() ? QStringLiteral("es una carpeta")
                                                        : file.errorString()));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        QString name = equals < 0 ? QString() : line.left(equals).trimmed();
        while (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        if (name.isEmpty())
            return Parser::fail(out, QStringLiteral("%1, línea %2: se esperaba \"opción = "
                                                    "valor\", por ejemplo \"serial-port = "
                                                    "ttyUSB0\".")
                                         .arg(path)
                                         .arg(i + 1));
        arguments->append(
            {QStringLiteral("--%1=%2").arg(name, line.mid(equals + 1).trimmed()), name, i + 1});
    }
    return true;
}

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
    if (!readSettingsFile(settingsFile, &fromFile, out))
        return std::nullopt;
    if (fromFile.isEmpty())
        return settings;

    Options line;
    line.p.run(args, nullptr);
    QStringList combined{args.value(0)};
    for (const FileArgument& entry : fromFile) {
        Options one;
        Settings ignored;
        ParseOutcome why;
        if (one.p.help.names().contains(entry.name) || one.p.version.names().contains(entry.name))
            why.error =
                QStringLiteral("La opción --%1 no va en el archivo de opciones.").arg(entry.name);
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

}  // namespace platform::options_detail
