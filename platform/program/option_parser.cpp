// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/option_parser.h"

#include "platform/program/settings_file.h"

#include <QFileInfo>

#include <cstdio>

#ifndef SARVELO_VERSION
#define SARVELO_VERSION "1.0.0"
#endif

namespace platform {

QString defaultSerialPortName() {
#ifdef Q_OS_WIN
    return QStringLiteral("COM1");
#else
    return QStringLiteral("ttyS0");
#endif
}

namespace options {

namespace {

constexpr int kLeft = 31;  // where descriptions start
constexpr int kWidth = 80;

// Words broken into lines that fit the width, the first starting at column
// indent and the others indented as far: a description beside the options
// (kLeft), or a note under them across the whole width (0).
QString wrapped(const QString& text, int indent) {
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

QString dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// "  -h, --help                   Muestra esta ayuda y termina."
QString helpLine(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names())
        names << dashed(name);
    QString left = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        left += QLatin1Char(' ') + option.valueName();
    return QStringLiteral("  ") + left.leftJustified(kLeft - 3) + QLatin1Char(' ') +
           wrapped(option.description(), kLeft) + QLatin1Char('\n');
}

}  // namespace

OptionList::OptionList(const QString& what)
    : about(what),
      help({QStringLiteral("h"), QStringLiteral("help")},
           QStringLiteral("Muestra esta ayuda y termina.")),
      version({QStringLiteral("v"), QStringLiteral("version")},
              QStringLiteral("Muestra la versión y termina.")),
      all{help, version} {}

const QCommandLineOption* OptionList::find(const QString& name) const {
    for (const QCommandLineOption& option : all)
        if (option.names().contains(name))
            return &option;
    return nullptr;
}

Parser::Parser(const OptionList& list, const QString& settingsFile, bool inFile)
    : list_(list), settingsFile_(settingsFile), inFile_(inFile) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(list.all);
}

QString Parser::named(const QString& name) const {
    return inFile_ ? name : QStringLiteral("--") + name;
}

QString Parser::example(const QString& name, const QString& value) const {
    return inFile_ ? name + QStringLiteral(" = ") + value
                   : QStringLiteral("--%1 %2").arg(name, value);
}

bool Parser::stop(ParseOutcome* out, int code, const QString& error) {
    if (out) {
        out->exitCode = code;
        out->error = error;
    }
    return false;
}

// QCommandLineParser words its help and errors in English; these are ours.
QString Parser::helpText() const {
    QString text =
        QStringLiteral("Uso: %1 [opciones]\n%2\n\nOpciones:\n").arg(program_, list_.about);
    for (const QCommandLineOption& option : list_.all)
        text += helpLine(option);
    text += QLatin1Char('\n');
    if (!settingsFile_.isEmpty())
        text += wrapped(QStringLiteral("Lee también las opciones de %1, una por línea, "
                                       "con los nombres de arriba sin los guiones "
                                       "(\"opción = valor\"); la línea de órdenes manda.")
                            .arg(settingsFile_),
                        0) +
                QLatin1Char('\n');
    text += wrapped(QStringLiteral("Acepta además las opciones de Qt, como -platform "
                                   "offscreen o -display :1."),
                    0) +
            QLatin1Char('\n');
    return text;
}

bool Parser::run(const QStringList& args, ParseOutcome* out) {
    program_ = args.isEmpty() ? QString() : QFileInfo(args.first()).fileName();
    if (!parser.parse(args))
        return fail(out, parseError(args));
    if (parser.isSet(list_.help)) {
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        return stop(out, 0, QString());
    }
    if (parser.isSet(list_.version)) {
        std::printf("%s %s\n", program_.toLocal8Bit().constData(), SARVELO_VERSION);
        std::fflush(stdout);
        return stop(out, 0, QString());
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(out, QStringLiteral("Argumento no esperado: \"%1\". Las opciones se "
                                        "escriben con dos guiones; vea --help.")
                             .arg(parser.positionalArguments().first()));
    return true;
}

QString Parser::parseError(const QStringList& args) const {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString& name = unknown.first();
        if (inFile_)
            return unknownInFile(name);
        return QStringLiteral("Opción desconocida: %1. Vea --help.").arg(dashed(name));
    }
    // The other refusals of the parser: a value given to an option that takes
    // none, or an option that takes a value given last, without one.
    for (const QCommandLineOption& option : list_.all) {
        for (const QString& name : option.names()) {
            const QString twoDashes = QStringLiteral("--") + name;
            if (!option.valueName().isEmpty() && !args.isEmpty() && args.size() > 1 &&
                (args.last() == twoDashes || args.last() == QLatin1Char('-') + name))
                return QStringLiteral("Falta el valor de la opción --%1. Vea --help.")
                    .arg(option.names().last());
            if (option.valueName().isEmpty())
                for (const QString& arg : args.mid(1))
                    if (arg.startsWith(twoDashes + QLatin1Char('=')))
                        return QStringLiteral("La opción --%1 no lleva valor. Vea --help.")
                            .arg(option.names().last());
        }
    }
    return QStringLiteral("Argumentos no válidos. Vea --help.");
}

// A name the file does not take: the one meant when it differs only in case,
// dashes or underscores (web_port), else every name the file takes.
QString Parser::unknownInFile(const QString& name) const {
    const auto folded = [](QString text) {
        return text.toLower()
            .remove(QLatin1Char('-'))
            .remove(QLatin1Char('_'))
            .remove(QLatin1Char(' '));
    };
    QStringList lines;
    for (const QCommandLineOption& option : list_.all) {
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

QCommandLineOption serialPortOption() {
    return QCommandLineOption(
        QStringLiteral("serial-port"),
        QStringLiteral("Puerto serie (por omisión %1). Un nombre sin carpeta se busca en /dev; "
                       "en Linux hace falta pertenecer al grupo dialout.")
            .arg(defaultSerialPortName()),
        QStringLiteral("NOMBRE"));
}

bool readSerialPort(const Parser& p, const QCommandLineOption& option, QString* port,
                    ParseOutcome* out) {
    if (!p.parser.isSet(option))
        return true;
    const QString value = p.parser.value(option).trimmed();
    if (value.isEmpty())
        return Parser::fail(
            out, QStringLiteral("La opción %1 necesita el nombre de un puerto "
                                "serie, por ejemplo %2.")
                     .arg(p.named(QStringLiteral("serial-port")),
                          p.example(QStringLiteral("serial-port"), QStringLiteral("ttyUSB0"))));
    *port = value;
    return true;
}

namespace {

// One to five digits, as "^[0-9]{1,5}$" matches (its "$" lets one final line
// feed through). By hand: a regular expression would load and compile its
// engine at every start, for five digits.
bool fiveDigitsAtMost(const QString& value) {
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

}  // namespace

bool readPort(const Parser& p, const QCommandLineOption& option, quint32 lowest, quint16* port,
              ParseOutcome* out) {
    if (!p.parser.isSet(option))
        return true;
    const QString value = p.parser.value(option);
    bool ok = fiveDigitsAtMost(value);
    const uint number = ok ? value.toUInt(&ok) : 0;
    if (!ok || number < lowest || number > 65535)
        return Parser::fail(out, QStringLiteral("Valor no válido para %1: \"%2\". Debe ser un "
                                                "número de puerto TCP entre %3 y 65535.")
                                     .arg(p.named(option.names().first()), value)
                                     .arg(lowest));
    *port = static_cast<quint16>(number);
    return true;
}

namespace {

// One line of the file, alone: whether it is a setting this program takes.
bool checkFileLine(const OptionList& list, const QStringList& args, const FileArgument& entry,
                   const Reader& read, ParseOutcome* why) {
    // --help, --version, --web-address: orders for one start, not settings.
    const QCommandLineOption* option = list.find(entry.name);
    if (option && option->valueName().isEmpty())
        return Parser::fail(
            why, QStringLiteral("La opción %1 no va en el archivo de opciones: "
                                "se da al arrancar, %2 --%3.")
                     .arg(entry.name, QFileInfo(args.value(0)).fileName(), option->names().last()));
    Parser one(list, QString(), true);
    return one.run({args.value(0), entry.argument}, why) && read(one, why);
}

}  // namespace

bool parse(const OptionList& list, const QStringList& args, ParseOutcome* out,
           const QString& settingsFile, const Reader& read) {
    Parser alone(list, settingsFile, false);
    if (!alone.run(args, out) || !read(alone, out))
        return false;
    if (settingsFile.isEmpty())
        return true;
    QList<FileArgument> fromFile;
    const QCommandLineOption& first = list.all.at(2);  // after help, version
    if (!readSettingsFile(settingsFile,
                          first.names().last() + QStringLiteral(" = ") + first.valueName(),
                          &fromFile, out))
        return false;
    if (fromFile.isEmpty())
        return true;
    QStringList combined{args.value(0)};
    for (const FileArgument& entry : fromFile) {
        ParseOutcome why;
        if (!checkFileLine(list, args, entry, read, &why))
            return Parser::fail(out, QStringLiteral("%1, línea %2: %3")
                                         .arg(settingsFile)
                                         .arg(entry.line)
                                         .arg(why.error));
        if (!alone.parser.isSet(entry.name))
            combined << entry.argument;
    }
    combined << args.mid(1);
    Parser all(list, settingsFile, false);
    return all.run(combined, out) && read(all, out);
}

}  // namespace options

}  // namespace platform
