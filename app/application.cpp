#include "app/application.h"

#include "app/binding.h"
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
    QCommandLineOption capture{QStringLiteral("capture"),
                               QStringLiteral("Write every datagram the program sends or receives, with its addresses, "
                                              "ports and time, to FILE: a capture file that Wireshark and tshark open "
                                              "(the readers' protocol is shown by the dissector rfidreader.lua)."),
                               QStringLiteral("FILE")};
    QCommandLineOption log{QStringLiteral("log"),
                           QStringLiteral("Write every line of the message log to FILE, each after its time "
                                          "(ISO 8601), in order and never cleared."),
                           QStringLiteral("FILE")};

    CommandLine()
    {
        parser.setApplicationDescription(QStringLiteral(
            "Test and commissioning tool for network RFID card readers (UDP port 39169).\n"
            "Without options nothing is written anywhere. Files are written in the\n"
            "background and flushed every fraction of a second; a file that cannot be\n"
            "written is reported on standard error and the program goes on without it."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(capture);
        parser.addOption(log);
    }
};

// Whether the command line asks only for the help or the version, which
// must work where there is no display (help2man runs it while building).
bool asksForText(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char *word : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], word) == 0)
                return true;
    }
    return false;
}

} // namespace

int runApplication(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("rfidtool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RFID_VERSION));
    if (asksForText(argc, argv)) {
        QCoreApplication core(argc, argv);
        CommandLine line;
        line.parser.process(core);   // prints the text and ends the process
        return 0;
    }
    QApplication app(argc, argv);
    CommandLine line;
    line.parser.process(app);   // a bad option: its message, and exit status 1
    if (!line.parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "rfidtool: unexpected '%s' (rfidtool --help lists the options)\n",
                     qPrintable(line.parser.positionalArguments().first()));
        return 1;
    }
    // Before the window: the capture must see the first bind's socket.
    const auto recording = SessionRecording::start({line.parser.value(line.capture), line.parser.value(line.log)});
    MainWindow window(sharedState());
    window.record(recording.get());
    window.start();
    return app.exec();
}
