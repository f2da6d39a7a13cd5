// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/program_start.h"

#include "platform/widgets/dialogs.h"
#include "platform/widgets/event_gate.h"
#include "platform/widgets/window_look.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

// The programs' icons, compiled in from packaging/icons (program_icons.qrc).
static void loadProgramIcons() {
    Q_INIT_RESOURCE(program_icons);
}

namespace platform {

namespace {

// Qt's options that take a value, as QGuiApplication and QApplication read them.
const QStringList& qtValueOptions() {
    static const QStringList names{
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("title"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("icon"),
        QStringLiteral("qwindowicon"),     QStringLiteral("name"),
        QStringLiteral("session"),         QStringLiteral("style"),
        QStringLiteral("stylesheet"),
    };
    return names;
}

const QStringList& qtFlags() {
    static const QStringList names{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync")};
    return names;
}

// "-platform", "--platform" and "-platform=x" all name "platform".
QString qtOptionName(const QString& arg) {
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("--"))
        return QString();
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    return name.left(name.indexOf(QLatin1Char('=')));
}

// Between reportDisplayFailure (or reportRefusal) and setUpApplication: what
// the QApplication's making says is held back, so that a display that cannot
// be opened is told in Spanish alone, without Qt's English lines about it.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QString currentProgram;
QString refusal;  // a display that fails: only this on standard error, and code 2
QList<HeldMessage> held;
QtMessageHandler previousHandler = nullptr;

void passOn(QtMsgType type, const char* category, const QString& message) {
    if (previousHandler) {
        previousHandler(type, QMessageLogContext(nullptr, 0, nullptr, category), message);
    } else {
        const QByteArray name(category ? category : "default");
        std::fprintf(stderr, "%s%s\n", name == "default" ? "" : (name + ": ").constData(),
                     message.toLocal8Bit().constData());
    }
}

// Qt's words when the display named is not there (X11, Wayland).
bool noDisplayReached(const QString& fatal) {
    for (const HeldMessage& message : held)
        if (message.text.contains(QLatin1String("could not connect to display")) ||
            message.text.contains(QLatin1String("wl_display")))
            return true;
    return fatal.contains(QLatin1String("could not connect to display"));
}

void startUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        held.append({type, QByteArray(context.category), message});
        return;
    }
    if (!refusal.isEmpty()) {
        std::fprintf(stderr, "%s\n", refusal.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(2);
    }
    const QByteArray program = currentProgram.toLocal8Bit();
    const QByteArray display = qgetenv("DISPLAY");
    if (noDisplayReached(message)) {
        std::fprintf(stderr,
                     "%s: no hay pantalla gráfica: no se pudo abrir la pantalla (DISPLAY=%s). "
                     "Compruebe DISPLAY, o ejecute el programa sin pantalla con "
                     "QT_QPA_PLATFORM=offscreen o dentro de xvfb-run.\n",
                     program.constData(), display.isEmpty() ? "sin definir" : display.constData());
    } else {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        std::fprintf(stderr,
                     "%s: no se pudo iniciar la parte gráfica de Qt (plataforma %s). Compruebe "
                     "QT_QPA_PLATFORM y que el programa esté bien instalado; con "
                     "QT_DEBUG_PLUGINS=1 Qt dice qué le falta.\n",
                     program.constData(), platform.isEmpty() ? "xcb" : platform.constData());
    }
    std::fflush(stderr);
    std::_Exit(1);
}

void holdStartUpMessages(const QString& program) {
    currentProgram = program;
    held.clear();
    previousHandler = qInstallMessageHandler(startUpMessage);
}

// The QApplication is made: what Qt said meanwhile goes out as it would have.
void releaseStartUpMessages() {
    if (currentProgram.isEmpty())
        return;
    qInstallMessageHandler(previousHandler);
    currentProgram.clear();
    refusal.clear();
    const QList<HeldMessage> messages = std::exchange(held, {});
    for (const HeldMessage& message : messages)
        passOn(message.type, message.category.constData(), message.text);
}

void loadQtTranslations() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& name : {QStringLiteral("qtbase_es"), QStringLiteral("qtserialport_es")}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
            std::fprintf(stderr,
                         "aviso: no se encontró %s.qm en %s; los textos propios de Qt quedan en "
                         "inglés (instale el paquete qt6-translations-l10n).\n",
                         name.toLocal8Bit().constData(), folder.toLocal8Bit().constData());
        }
    }
}

// Drawn from the SVG at the sizes desktops ask for, so that no image plugin
// has to be found at run time.
QIcon programIcon(const QString& program) {
    loadProgramIcons();
    QSvgRenderer svg(QStringLiteral(":/sarvelo/icons/sarvelo-%1.svg").arg(program.toLower()));
    QIcon icon;
    if (!svg.isValid())
        return icon;
    // The sizes a window manager shows; the menu draws the installed SVG itself.
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QStringList withoutQtOptions(const QStringList& args) {
    QStringList kept;
    for (int i = 0; i < args.size(); ++i) {
        const QString name = i == 0 ? QString() : qtOptionName(args[i]);
        if (qtFlags().contains(name))
            continue;
        if (qtValueOptions().contains(name)) {
            if (!args[i].contains(QLatin1Char('=')))
                ++i;  // its value
            continue;
        }
        kept << args[i];
    }
    return kept;
}

bool displayNamed(const QStringList& args) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    for (const QString& arg : args.mid(1)) {
        const QString name = qtOptionName(arg);
        if (name == QLatin1String("platform") || name == QLatin1String("display"))
            return true;
    }
    return false;
#else
    Q_UNUSED(args);
    return true;
#endif
}

bool displayAvailable(const QString& program, const QStringList& args) {
    if (displayNamed(args))
        return true;
    const QByteArray name = program.toLocal8Bit();
    std::fprintf(stderr,
                 "%s: no hay pantalla gráfica: la variable DISPLAY no está definida (ni "
                 "WAYLAND_DISPLAY). Para usar %s sin pantalla, ejecútelo con "
                 "QT_QPA_PLATFORM=offscreen o dentro de xvfb-run, por ejemplo: xvfb-run %s\n",
                 name.constData(), name.constData(), name.constData());
    return false;
}

void reportDisplayFailure(const QString& program) {
    holdStartUpMessages(program);
}

void reportRefusal(const QString& program, const QString& message, int& argc, char** argv) {
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        if (!displayNamed(args)) {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
            return;
        }
        holdStartUpMessages(program);
        refusal = message;
        app = std::make_unique<QApplication>(argc, argv);
        setUpApplication(program);
    }
    // The box writes the same words on standard error.
    QtDialogs(EventGate::instance()).message(message, kCritical);
}

void setUpApplication(const QString& name) {
    releaseStartUpMessages();
    QApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(QStringLiteral("sarvelo-") + name.toLower());
    QApplication::setFont(applicationFont());
    loadQtTranslations();
    QApplication::setWindowIcon(programIcon(name));
}

}  // namespace platform
