/*
 * Gives the verbs a bound UDP socket, a receive with a time limit and an outlet that sends frames
 * and prints them. One recording is shared by the whole process: startRecording sets it, and the
 * log functions write to it or do nothing without it. A verb starts the recording, opens the
 * socket and then sends and receives, so that traffic reaches the log from the first datagram on.
 */
#include "ctl/sockets.h"

#include "ctl/output.h"
#include "ctl/words.h"
#include "net/udpendpoint.h"
#include "protocol/format.h"
#include "protocol/kinds.h"
#include "record/linelog.h"

#include <QJsonObject>

#include <cstring>
#include <memory>
#include <poll.h>

namespace {
std::unique_ptr<SessionRecording> g_recording;
}

void startRecording(const RecordingOptions &options)
{
    // Assigning destroys an earlier recording, if there was one.
    g_recording = SessionRecording::start(options);
}

void logLine(const QString &line)
{
    if (g_recording && g_recording->log())
        g_recording->log()->add(line);
}

void logSent(const Destination &to, const QByteArray &frame)
{
    if (g_recording && g_recording->log())
        g_recording->log()->add(sendLogLine(to, frame));
}

void logReceived(const Destination &from, const QByteArray &datagram)
{
    if (g_recording && g_recording->log())
        g_recording->log()->add(receiveLogLine(from, datagram));
}

void logRecord(const RecordView &record)
{
    if (g_recording && g_recording->log())
        g_recording->log()->add(record);
}

// Also runs when openSocket throws, because the caller built the object before that call.
BoundSocket::~BoundSocket()
{
    closeSocket(fd);
}

Destination parseBind(const QString &text, quint16 defaultPort)
{
    // Without --bind the first local IPv4 address is taken; a machine with several needs the
    // option to choose another.
    if (text.isEmpty()) {
        const QStringList local = localIPv4Addresses();
        if (local.isEmpty())
            throw CtlError{Exit::kSocket, Ctl::tr("no local IPv4 address to bind (--bind ADDR[:PORT])")};
        return Destination{local.first(), defaultPort};
    }
    return parseTo(text, QStringLiteral("--bind"), defaultPort);
}

void openSocket(BoundSocket &s, const Destination &at)
{
    const BindResult r = openBoundSocket(at.address, at.port);
    // Stored before the check, so that the destructor has it even when the bind failed.
    s.fd = r.fd;
    if (!r.ok)
        throw CtlError{Exit::kSocket,
                       Ctl::tr("cannot bind %1: %2").arg(at.text(), QString::fromLocal8Bit(strerror(r.error)))};
    // Asks the socket for its port, because binding to port 0 lets the system choose one.
    s.local = Destination{at.address, boundPort(r.fd)};
}

std::optional<Received> receiveWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    // A timeout gives 0 and an error, such as a signal arriving, gives -1; both come back as
    // nothing received.
    if (::poll(&p, 1, qMax(0, ms)) <= 0)
        return std::nullopt;
    char buffer[kReceiveBufferSize];
    Received r;
    const int n = receiveDatagram(fd, buffer, sizeof buffer, &r.from);
    if (n < 0)
        return std::nullopt;
    // Copies out of the local buffer and takes no more than the buffer holds, should n report a
    // longer datagram.
    r.data = QByteArray(buffer, qMin(n, int(sizeof buffer)));
    logReceived(r.from, r.data);
    return r;
}

// Remembers the frame and its destination for postLine, which is handed only the text; a
// successful send must therefore come first.
bool SocketOutlet::send(const QByteArray &frame, const Destination &to)
{
    if (!sendDatagram(m_fd, frame, to))
        return false;
    m_lastFrame = frame;
    m_lastTo = to;
    return true;
}

void SocketOutlet::postLine(const QString &line)
{
    logLine(line);
    if (m_format == Format::Json) {
        QJsonObject o{{QStringLiteral("type"), QStringLiteral("sent")},
                      {QStringLiteral("time"), isoNow()},
                      {QStringLiteral("to"), m_lastTo.text()},
                      {QStringLiteral("kind"), kindText(kindOf(m_lastFrame).value_or(0))},
                      {QStringLiteral("hex"), hexString(m_lastFrame)},
                      {QStringLiteral("line"), line}};
        Out::json(o);
    } else {
        Out::line(line);
    }
}
