/*
 * Prepares a windowed program around the creation of its QApplication: sorts Qt's own options out
 * of the arguments, looks for a configured display, explains a failed start in plain words, then
 * sets name, font, translations and icon. reportDisplayFailure belongs before the QApplication is
 * made, because Qt ends the process from inside that constructor when no display opens.
 * setUpApplication belongs after it, since it needs the running application and puts back the
 * message handler the other one replaced.
 */
#include "program_start.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTranslator>

#include <cstdlib>

// The programs' icons, compiled in from packaging/icons (program_icons.qrc).
static void loadProgramIcons() {
    // Stands outside the namespace because Q_INIT_RESOURCE declares a global function; used inside
    // platform, it would not link.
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
    // The null name returned for a plain argument or "--" is in neither list, so withoutQtOptions
    // keeps both.
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("--"))
        return QString();
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    // Without '=' indexOf gives -1, and left(-1) returns the whole name.
    return name.left(name.indexOf(QLatin1Char('=')));
}

// Set from reportDisplayFailure until setUpApplication, which takes a non-empty name as the sign
// that the handler is installed; the program name must therefore not be empty. Global because a Qt
// message handler is a plain function and gets no context of its own.
QString currentProgram;
QtMessageHandler previousHandler = nullptr;

void startUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (previousHandler)
            previousHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    std::fprintf(stderr,
                 "no hay pantalla gráfica: %s no pudo abrir la pantalla (DISPLAY=%s). Compruebe "
                 "DISPLAY, o ejecute el programa sin pantalla con QT_QPA_PLATFORM=offscreen o "
                 "dentro de xvfb-run.\n(Qt: %s)\n",
                 currentProgram.toLocal8Bit().constData(),
                 display.isEmpty() ? "sin definir" : display.constData(),
                 message.toLocal8Bit().constData());
    std::fflush(stderr);
    // If the handler returned from a fatal message, Qt would abort the process; this ends it with
    // status 1 instead, without running destructors.
    std::_Exit(1);
}

void loadQtTranslations() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& name : {QStringLiteral("qtbase_es"), QStringLiteral("qtserialport_es")}) {
        // installTranslator takes no ownership, so the application is made the parent and deletes
        // it at the end.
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

// A program's own options must not share a name with either list, or they vanish here. The first
// argument, the program's path, is kept unread.
QStringList withoutQtOptions(const QStringList& args) {
    QStringList kept;
    for (int i = 0; i < args.size(); ++i) {
        const QString name = i == 0 ? QString() : qtOptionName(args[i]);
        if (qtFlags().contains(name))
            continue;
        if (qtValueOptions().contains(name)) {
            // "-style fusion" drops two arguments, "-style=fusion" only one. As the last argument,
            // a name without its value just ends the loop.
            if (!args[i].contains(QLatin1Char('=')))
                ++i;  // its value
            continue;
        }
        kept << args[i];
    }
    return kept;
}

// Needs the arguments with Qt's options still in them. It checks only that a display is named, not
// that it opens; that failure is left to startUpMessage.
bool displayAvailable(const QString& program, const QStringList& args) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    for (const QString& arg : args.mid(1)) {
        const QString name = qtOptionName(arg);
        if (name == QLatin1String("platform") || name == QLatin1String("display"))
            return true;
    }
    std::fprintf(stderr,
                 "no hay pantalla gráfica: la variable DISPLAY no está definida (ni "
                 "WAYLAND_DISPLAY). Para usar %s sin pantalla, ejecútelo con "
                 "QT_QPA_PLATFORM=offscreen o dentro de xvfb-run, por ejemplo: xvfb-run %s\n",
                 program.toLocal8Bit().constData(), program.toLocal8Bit().constData());
    return false;
#else
    Q_UNUSED(program);
    Q_UNUSED(args);
    return true;
#endif
}

// To be called once: a second call would save startUpMessage as its own predecessor, and any
// ordinary message would then call it without end.
void reportDisplayFailure(const QString& program) {
    currentProgram = program;
    previousHandler = qInstallMessageHandler(startUpMessage);
}

void setUpApplication(const QString& name) {
    // From here on a fatal message has nothing to do with opening the display and must not be
    // reported as such.
    if (!currentProgram.isEmpty()) {
        qInstallMessageHandler(previousHandler);
        currentProgram.clear();
    }
    QApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(QStringLiteral("sarvelo-") + name.toLower());
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
    loadQtTranslations();
    QApplication::setWindowIcon(programIcon(name));
}

}  // namespace platform
