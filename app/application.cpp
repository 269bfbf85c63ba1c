#include "app/application.h"

#include "app/binding.h"
#include "cli/cli.h"
#include "net/sharedstate.h"
#include "net/udpendpoint.h"
#include "record/sessionrecording.h"
#include "ui/ui_frame.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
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

struct CommandLine
{
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Displays version information.")};
    RecordingFlags recording{QStringLiteral("every line of the message log")};

    CommandLine()
    {
        parser.setApplicationDescription(QStringLiteral(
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
        std::fputs(qPrintable(helpText(line.parser, QStringLiteral("rfidtool")) + QLatin1Char('\n')), stdout);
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

    QApplication app(argc, argv);
    // Before the window: the capture must see the first bind's socket.
    const auto recording = SessionRecording::start(line.recording.read(line.parser));
    MainWindow window(sharedState());
    window.record(recording.get());
    window.start();
    return app.exec();
}
