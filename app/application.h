// Everything start-up creates for the whole run, but the Qt application object.
#pragma once

#include <QStringList>
#include <memory>

class Binding;
class QFrame;
class SessionRecording;
class SockListenThread;
class Ui_Frame;
struct SharedState;

// (a - b) / 2 rounded toward minus infinity: -59 gives -30.
int centreOffset(int screenSize, int frameSize);

class MainWindow
{
public:
    explicit MainWindow(SharedState &state);
    ~MainWindow();

    // Builds, centres and shows the window, applies the start values, lists
    // the addresses and makes the first bind.
    void start(const QStringList &addresses);
    void start();   // with this machine's own addresses

    // Hands every line of the message log to the recording's log, or stops
    // doing so for nullptr. The recording's capture needs nothing from the
    // window: it sees every socket of the process from the time it starts.
    void record(SessionRecording *recording);

    QFrame *frame() const { return m_frame.get(); }
    Ui_Frame *ui() const { return m_ui.get(); }
    SockListenThread *listener() const;

private:
    std::unique_ptr<QFrame> m_frame;
    std::unique_ptr<Ui_Frame> m_ui;
    std::unique_ptr<Binding> m_binding;
};

// The program: its command line (--help, --version, --capture FILE,
// --log FILE), then the window until it is closed.
int runApplication(int argc, char **argv);
