#include "app/application.h"

#include "app/binding.h"
#include "cli/cli.h"
#include "cli/translation.h"
#include "net/sharedstate.h"
#include "net/udpendpoint.h"
#include "record/sessionrecording.h"
#include "ui/ui_frame.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QFile>
#include <QScreen>

#include <optional>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int centreOffset(int screenSize, int frameSize)
{
    const int diff = screenSize - frameSize;
    return diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
}

MainWindow::MainWindow(SharedState &state)
    : m_frame(std::make_unique<QFrame>()), m_ui(std::make_unique<Ui_Frame>(state)),
      m_binding(std::make_unique<Binding>(state, *m_ui))
{
}

MainWindow::~MainWindow()
{
    // The listener must be down before the widgets its events refer to go.
    m_binding.reset();
}

SockListenThread *MainWindow::listener() const
{
    return m_binding->listener();
}

void MainWindow::start(const QStringList &addresses)
{
    m_ui->setupUi(m_frame.get());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        m_frame->move(centreOffset(s.width(), m_frame->width()), centreOffset(s.height(), m_frame->height()));
    }
    m_frame->show();
    m_ui->applyStartValues();
    m_ui->fillAddressList(addresses);
    m_binding->startup();
}

void MainWindow::start()
{
    start(localIPv4Addresses());
}

void MainWindow::record(SessionRecording *recording)
{
    m_ui->setLineLog(recording ? recording->log() : nullptr);
}

namespace {

// rfidtool's own words for people, outside the window: its help and why it
// cannot start. The window speaks its own Chinese whatever the locale.
struct Tool
{
    Q_DECLARE_TR_FUNCTIONS(rfidtool)
};

struct CommandLine
{
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, Tool::tr("Displays this help.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               Tool::tr("Displays version information.")};
    RecordingFlags recording{Tool::tr("every line of the message log")};

    CommandLine()
    {
        parser.setApplicationDescription(Tool::tr(
            "Test and commissioning tool for network RFID card readers (UDP port 39169).\n"
            "Without options nothing is written anywhere. Files are written in the\n"
            "background and flushed every fraction of a second; a file that cannot be\n"
            "written is reported on standard error and the program goes on without it."));
        // Qt's own options, as one word after one dash (-platform offscreen).
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
        recording.addTo(parser);
        // What the Qt application object takes for itself: read here, so that
        // nothing it knows is refused, and left to it.
        static const char *const withValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                                "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                                "display", "geometry", "style", "stylesheet", "qmljsdebugger"};
        static const char *const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
        for (const char *name : withValue) {
            QCommandLineOption o(QLatin1String(name), QString(), QStringLiteral("VALUE"));
            o.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(o);
        }
        for (const char *name : flags) {
            QCommandLineOption o{QLatin1String(name), QString()};
            o.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(o);
        }
    }
};

void toStderr(const QString &text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

QString environment(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Why the window could not be shown on the platform Qt will choose (the
// -platform option, else QT_QPA_PLATFORM, else X11), or empty when it can
// be tried: Qt itself would abort, and blame the installation.
QString missingDisplay(const QCommandLineParser &parser)
{
    QString platform = parser.isSet(QStringLiteral("platform")) ? parser.value(QStringLiteral("platform"))
                                                                : environment("QT_QPA_PLATFORM");
    platform = platform.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(';'), 0, 0);
    const bool x11 = platform.isEmpty() || platform == QLatin1String("xcb");
    if (x11 && environment("DISPLAY").isEmpty() && !parser.isSet(QStringLiteral("display")))
        return QStringLiteral("DISPLAY");
    if (platform.startsWith(QLatin1String("wayland")) && environment("WAYLAND_DISPLAY").isEmpty()) {
        const QString runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFile::exists(runtime + QStringLiteral("/wayland-0")))
            return QStringLiteral("WAYLAND_DISPLAY");
    }
    return QString();
}

// Ends the program with a sentence in the user's language, before any
// window exists (a core application for the catalogue, gone again).
[[noreturn]] void cannotShow(int argc, char **argv, const QString &variable, const QString &qtSaid)
{
    {
        int n = argc;
        const QCoreApplication core(n, argv);
        installTranslation(QStringLiteral("rfidtool"));
        toStderr(variable.isEmpty()
                     ? Tool::tr("rfidtool: the window cannot be shown: %1. Start it in a desktop session (or over "
                                "ssh -X); rfidctl does the same work without a window.")
                           .arg(qtSaid)
                     : Tool::tr("rfidtool: no display to show the window on (%1 is not set). Start it in a desktop "
                                "session (or over ssh -X); rfidctl does the same work without a window.")
                           .arg(variable));
    }
    std::fflush(stderr);
    std::_Exit(Exit::kUsage);
}

// While the application object is made: Qt's words about its platform are
// held back, and its abort for want of a display becomes cannotShow().
struct PlatformWatch
{
    struct Held
    {
        QtMsgType type;
        QByteArray category;
        QString message;
    };
    static inline QtMessageHandler previous = nullptr;
    static inline QList<Held> held;
    static inline int argc = 0;
    static inline char **argv = nullptr;

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtFatalMsg) {
            // Qt's first warning says what failed ("could not connect to
            // display :9"); its fatal message only blames the installation.
            QString said = (held.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0) : held.first().message).trimmed();
            while (said.endsWith(QLatin1Char('.')))
                said.chop(1);
            cannotShow(argc, argv, QString(), said);
        }
        held.append({type, QByteArray(context.category), message});
    }
    PlatformWatch(int c, char **v)
    {
        argc = c;
        argv = v;
        previous = qInstallMessageHandler(handle);
    }
    ~PlatformWatch()
    {
        qInstallMessageHandler(previous);
        // The window started after all: what Qt said goes out as it would have.
        for (const Held &h : held)
            qt_message_output(h.type, QMessageLogContext(nullptr, 0, nullptr, h.category.constData()), h.message);
        held.clear();
    }
};

} // namespace

int runApplication(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("rfidtool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RFID_VERSION));
    // The options are read before anything needs a display: --help and a bad
    // option work where there is none (help2man runs it while building).
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    CommandLine line;
    if (!line.parser.parse(args)) {
        toStderr(QStringLiteral("rfidtool: %1\n(rfidtool --help lists the options)").arg(line.parser.errorText()));
        return Exit::kUsage;
    }
    if (line.parser.isSet(line.help)) {
        const QCoreApplication core(argc, argv);   // the parser's help needs one, not a display
        installTranslation(QStringLiteral("rfidtool"));
        CommandLine translated;   // its words made once the catalogue is in
        std::fputs(qPrintable(helpText(translated.parser, QStringLiteral("rfidtool")) + QLatin1Char('\n')), stdout);
        return Exit::kOk;
    }
    if (line.parser.isSet(line.version)) {
        std::fputs(qPrintable(QStringLiteral("rfidtool %1\n").arg(QCoreApplication::applicationVersion())), stdout);
        return Exit::kOk;
    }
    if (!line.parser.positionalArguments().isEmpty()) {
        toStderr(QStringLiteral("rfidtool: unexpected '%1' (rfidtool --help lists the options)")
                     .arg(line.parser.positionalArguments().first()));
        return Exit::kUsage;
    }

    const QString missing = missingDisplay(line.parser);
    if (!missing.isEmpty())
        cannotShow(argc, argv, missing, QString());
    std::optional<PlatformWatch> watch(std::in_place, argc, argv);
    QApplication app(argc, argv);
    watch.reset();
    // Before the window: the capture must see the first bind's socket.
    const auto recording = SessionRecording::start(line.recording.read(line.parser));
    MainWindow window(sharedState());
    window.record(recording.get());
    window.start();
    return app.exec();
}
