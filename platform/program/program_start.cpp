// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/program_start.h"

#include "platform/widgets/dialogs.h"
#include "platform/widgets/event_gate.h"
#include "platform/widgets/window_look.h"

#include "platform/program/program_icon_data.h"

#include <QApplication>
#include <QCommonStyle>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTranslator>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// A menu bar asks the style for its overflow button's icon as it is made, and
// the common style adds that icon from Qt's own PNG files by name only: an
// image reader told no format asks every image plugin whether it reads the
// file, and so loads them all (GIF, ICO, JPEG, SVG) before the first window.
// The same files read as PNG, which Qt reads itself, load none.
// The overflow button's icon, read when it is first drawn: the button shows
// only when the menus do not fit, so mostly never.
class OverflowIconEngine : public QIconEngine {
  public:
    explicit OverflowIconEngine(bool rtl) : rtl_(rtl) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new OverflowIconEngine(rtl_); }

  private:
    const QIcon& icon() {
        if (!loaded_) {
            loaded_ = true;
            icon_ = fromQtFiles();
            // Another Qt may keep other files: then as its common style has it.
            if (icon_.isNull())
                icon_ = QCommonStyle().standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        }
        return icon_;
    }
    // toolbar-ext-h-16.png, toolbar-ext-h-rtl-16.png, ...: the sizes this Qt has.
    QIcon fromQtFiles() const {
        const QString folder = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");
        const QString stem =
            rtl_ ? QStringLiteral("toolbar-ext-h-rtl-") : QStringLiteral("toolbar-ext-h-");
        QIcon icon;
        // Matched by hand: a name filter would start the regular expressions.
        for (const QString& file : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            if (!file.startsWith(stem) || !file.endsWith(QLatin1String(".png")) ||
                !file.at(stem.size()).isDigit())
                continue;  // the right-to-left ones, for the left-to-right stem
            QImageReader reader(folder + file, "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (!image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
        }
        return icon;
    }

    const bool rtl_;
    bool loaded_ = false;
    QIcon icon_;
};

// The standard icons, each made once and handed out again: the overflow
// button's when it is first drawn, a box's kept for every later box.
class CachedIconStyle : public QProxyStyle {
  public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton)
            return QIcon(new OverflowIconEngine(option ? option->direction == Qt::RightToLeft
                                                       : QGuiApplication::isRightToLeft()));
        if (option)
            return QProxyStyle::standardIcon(which, option, widget);
        // A box's buttons ask without an option, and the common style reads
        // their icons afresh each time. Qt's pixmap cache keeps what a button
        // drew under its pixmap's own key, so every box left a few pictures
        // behind that no later box finds, and a long run's memory crept up
        // with its time changes. One icon for each, and its key repeats.
        const auto key = std::pair(which, QGuiApplication::isRightToLeft());
        auto found = boxIcons_.find(key);
        if (found == boxIcons_.end())
            found = boxIcons_.emplace(key, QProxyStyle::standardIcon(which, nullptr, widget)).first;
        return found->second;
    }

  private:
    mutable std::map<std::pair<StandardPixmap, bool>, QIcon> boxIcons_;
};

// Drawn from the SVG when the program was built (program_icon_data.h): no
// SVG library and no image reader at start.
QIcon programIcon(const QString& program) {
    QIcon icon;
    const QByteArray key = program.toLower().toUtf8();
    for (int i = 0; i < kProgramIconCount; ++i) {
        const ProgramIconData& entry = kProgramIcons[i];
        if (key != entry.program)
            continue;
        const QByteArray pixels = qUncompress(entry.data, static_cast<qsizetype>(entry.length));
        qsizetype at = 0;
        for (int s = 0; s < kProgramIconSizeCount; ++s) {
            const int size = kProgramIconSizes[s];
            const qsizetype bytes = qsizetype(size) * size * 4;
            if (pixels.size() < at + bytes)
                break;
            const QImage image(reinterpret_cast<const uchar*>(pixels.constData() + at), size, size,
                               size * 4, QImage::Format_ARGB32_Premultiplied);
            icon.addPixmap(QPixmap::fromImage(image.copy()));
            at += bytes;
        }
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

QStringList programArguments(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

void useUsersLocale() {
    std::setlocale(LC_ALL, "");
}

void reportRefusal(const QString& program, const QString& message, int& argc, char** argv) {
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        if (!displayNamed(programArguments(argc, argv))) {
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

void useOneMallocArena() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

void setUpApplication(const QString& name) {
    releaseStartUpMessages();
    QApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(QStringLiteral("sarvelo-") + name.toLower());
    // Its base is the style Qt would choose (or the one -style names).
    QApplication::setStyle(new CachedIconStyle);
    QApplication::setFont(applicationFont());
    loadQtTranslations();
    QApplication::setWindowIcon(programIcon(name));
}

}  // namespace platform
