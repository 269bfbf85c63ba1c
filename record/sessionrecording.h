// What --capture and --log switch on, for any program built on the endpoint:
// the capture of every datagram (as the process's datagram tap) and the full
// log file. A host makes one from the paths before its first socket is used
// and keeps it until its last socket is closed:
//
//     auto recording = SessionRecording::start({capturePath, logPath});
//     window.record(recording.get());   // the window hands its lines over
//
// A file that cannot be created is reported once on standard error and left
// out; so is a file that fails later (a full disk), whose message also goes
// into the log when that one still works. The program goes on either way.
#pragma once

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

#include <memory>

class CaptureFile;
class LineLog;

struct RecordingOptions
{
    QString capturePath;   // empty: no capture
    QString logPath;       // empty: no log
};

class QCommandLineParser;

// The --capture and --log options, declared and explained here once for
// every program; `logHolds` says what this program's log holds ("every line
// of the message log").
struct RecordingFlags
{
    QCommandLineOption capture;
    QCommandLineOption log;

    explicit RecordingFlags(const QString &logHolds);
    void addTo(QCommandLineParser &parser) const;
    RecordingOptions read(const QCommandLineParser &parser) const;
};

class SessionRecording
{
public:
    // Never null; holds only the files that could be created. Their
    // problems at start are also given in *problems.
    static std::unique_ptr<SessionRecording> start(const RecordingOptions &options, QStringList *problems = nullptr);
    // Unsets the tap, then writes out and closes both files.
    ~SessionRecording();

    CaptureFile *capture() const { return m_capture.get(); }
    // Where the host hands its lines; nullptr without a log.
    LineLog *log() const { return m_log.get(); }

private:
    SessionRecording() = default;
    void problem(const QString &text);

    // The log goes last: the capture reports into it until it is gone.
    std::unique_ptr<LineLog> m_log;
    std::unique_ptr<CaptureFile> m_capture;
};
