/*
 * Carries the recording choices from the command line to running recorders. The flags are added to
 * a parser and read back as two paths; start() opens a log and a capture for the paths that are
 * not empty and installs the capture as the datagram tap. Trouble in the capture goes to stderr
 * and into the log, which is why the log is opened first and destroyed last.
 */
#include "record/sessionrecording.h"

#include <QCommandLineParser>

#include "net/udpendpoint.h"
#include "record/capturefile.h"
#include "record/linelog.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// The whole line goes out in one fwrite, as the recorders' writer threads also call this and
// separate writes could interleave.
void toStderr(const QString &text)
{
    const QString name = QCoreApplication::applicationName();
    const QByteArray line = ((name.isEmpty() ? QString() : name + QStringLiteral(": ")) + text + QLatin1Char('\n'))
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

// Does not return null: a file that cannot be opened is reported, also into *problems if given,
// and the session goes on without it.
std::unique_ptr<SessionRecording> SessionRecording::start(const RecordingOptions &options, QStringList *problems)
{
    std::unique_ptr<SessionRecording> r(new SessionRecording);
    // The capture's writer thread keeps this pointer. It stays valid when the unique_ptr is moved,
    // since the object itself does not move.
    SessionRecording *self = r.get();
    auto refuse = [problems](const QString &text) {
        toStderr(text);
        if (problems)
            *problems << text;
    };
    if (!options.logPath.isEmpty()) {
        QString error;
        // The log's own failure goes to stderr only, because a failed log could not hold the
        // message.
        r->m_log = LineLog::open(options.logPath, [](const QString &text) { toStderr(text); }, &error);
        if (!r->m_log)
            refuse(QCoreApplication::translate("rfidrecord", "cannot write the log to %1 (%2); going on without it")
                       .arg(options.logPath, error));
    }
    if (!options.capturePath.isEmpty()) {
        QString error;
        r->m_capture = CaptureFile::open(options.capturePath, [self](const QString &text) { self->problem(text); },
                                         &error);
        if (r->m_capture)
            setDatagramTap(r->m_capture.get());
        else
            refuse(QCoreApplication::translate("rfidrecord", "cannot write the capture to %1 (%2); going on without it")
                       .arg(options.capturePath, error));
    }
    return r;
}

SessionRecording::~SessionRecording()
{
    if (m_capture)
        setDatagramTap(nullptr);
    // Waits for the capture's writer, which may still call problem() while it drains its queue, so
    // m_log must exist until this returns.
    m_capture.reset();
    m_log.reset();
}

void SessionRecording::problem(const QString &text)
{
    toStderr(text);
    if (m_log)
        m_log->add(text);
}

RecordingFlags::RecordingFlags(const QString &logHolds)
    : capture(QStringLiteral("capture"),
              QCoreApplication::translate("rfidrecord",
                                          "Write every datagram sent or received, with its addresses, ports and "
                                          "time, to FILE: a capture file that Wireshark and tshark open (the "
                                          "dissector rfidreader.lua shows the readers' protocol)."),
              QStringLiteral("FILE")),
      log(QStringLiteral("log"),
          QCoreApplication::translate("rfidrecord",
                                      "Write %1 to FILE, each after its time (ISO 8601), in order and never cleared.")
              .arg(logHolds),
          QStringLiteral("FILE"))
{
}

// Must be called before the parser processes the arguments, or it will not know the two options.
void RecordingFlags::addTo(QCommandLineParser &parser) const
{
    parser.addOption(capture);
    parser.addOption(log);
}

// An option that was not given yields an empty path, which start() takes as not wanted; an empty
// FILE has the same effect.
RecordingOptions RecordingFlags::read(const QCommandLineParser &parser) const
{
    const QStringList set = parser.optionNames();
    return {set.contains(capture.names().first()) ? parser.value(capture) : QString(),
            set.contains(log.names().first()) ? parser.value(log) : QString()};
}
