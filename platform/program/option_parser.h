// SPDX-License-Identifier: GPL-3.0-or-later
// The parser the three programs' options share: each program declares its
// options once (an OptionList) and reads them into its own settings; the
// command line and the user's settings file are read here, with a Spanish
// --help and Spanish refusals. A bad value is refused before any window opens.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace platform {

// A parse that returns nothing stops the program before it opens a window:
// after --help or --version (exitCode 0, text printed), or on a bad value
// (exitCode 2, message in error, Spanish, naming the option).
struct ParseOutcome {
    int exitCode = 0;
    QString error;
};

QString defaultSerialPortName();  // "ttyS0" on Linux, "COM1" on Windows

namespace options {

// A program's options, declared once: --help and --version, then its own.
struct OptionList {
    explicit OptionList(const QString& about);
    void add(const QCommandLineOption& option) { all.append(option); }
    const QCommandLineOption* find(const QString& name) const;

    QString about;
    QCommandLineOption help;
    QCommandLineOption version;
    QList<QCommandLineOption> all;
};

// One reading of some arguments against a program's options.
class Parser {
  public:
    // inFile: reading one line of the settings file, whose messages name the
    // options as that file writes them and give that file's fix.
    Parser(const OptionList& list, const QString& settingsFile, bool inFile);

    // False when the program must stop here; *out says why.
    bool run(const QStringList& args, ParseOutcome* out);

    // The option as it is written where it was given: "--tcp-port" on the
    // command line, "tcp-port" in the settings file.
    QString named(const QString& name) const;
    // The same with a value: "--serial-port ttyUSB0", "serial-port = ttyUSB0".
    QString example(const QString& name, const QString& value) const;

    static bool fail(ParseOutcome* out, const QString& error) { return stop(out, 2, error); }
    static bool stop(ParseOutcome* out, int code, const QString& error);

    QCommandLineParser parser;

  private:
    QString helpText() const;
    QString parseError(const QStringList& args) const;
    QString unknownInFile(const QString& name) const;

    const OptionList& list_;
    QString settingsFile_;  // named in the help when the program reads one
    bool inFile_;
    QString program_;
};

// The serial port option of the station and the monitor, and its reading.
QCommandLineOption serialPortOption();
bool readSerialPort(const Parser& p, const QCommandLineOption& option, QString* port,
                    ParseOutcome* out);
// Whole decimal numbers from lowest to 65535 only: "1007", not "1e3".
bool readPort(const Parser& p, const QCommandLineOption& option, quint32 lowest, quint16* port,
              ParseOutcome* out);

// Reads a parse into fresh settings and keeps them; false on a bad value.
using Reader = std::function<bool(const Parser&, ParseOutcome*)>;

// The command line first, alone, so that --help and its own errors answer
// whatever the file holds; then each line of the file on its own, so that a
// refusal names its line; then both, the command line last: a single value
// given there wins, and an option it gives at all (--allow) replaces the
// file's. settingsFile empty: the command line alone. read is called once a
// pass; the last call that succeeds is the one the settings are.
bool parse(const OptionList& list, const QStringList& args, ParseOutcome* out,
           const QString& settingsFile, const Reader& read);

// The same into a program's settings, by its declared options: their list,
// and declared.read(parser, &settings, out).
template <typename Settings, typename Declared>
std::optional<Settings> parse(const Declared& declared, const QStringList& args, ParseOutcome* out,
                              const QString& settingsFile) {
    std::optional<Settings> last;
    const auto keep = [&](const Parser& p, ParseOutcome* why) {
        Settings settings;
        if (!declared.read(p, &settings, why))
            return false;
        last = std::move(settings);
        return true;
    };
    if (!parse(declared.list, args, out, settingsFile, keep))
        return std::nullopt;
    return last;
}

}  // namespace options

}  // namespace platform
