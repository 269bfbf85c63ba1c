// rfidctl's sockets and send path: the bound socket of a verb, a receive
// with a time limit, the outlet its frames are sent and logged through, and
// the session recording (--capture, --log) every datagram and line goes into.
#pragma once

#include "ctl/arguments.h"
#include "net/outlet.h"
#include "protocol/wire.h"

#include <optional>

// The recording of the run, from before the verb's first socket to after its
// last; started by each verb that has --capture and --log, once its options are parsed.
void startRecording(const RecordingOptions &options);
// The full log of --log, if the verb has one: the window's lines.
void logLine(const QString &line);
// The send or receive log line of a datagram, made only when there is a log.
void logSent(const Destination &to, const QByteArray &frame);
void logReceived(const Destination &from, const QByteArray &datagram);
class RecordView;
// Every line of a record, made on the log's own thread.
void logRecord(const RecordView &record);

// The socket of a verb, closed with it.
struct BoundSocket
{
    int fd = -1;
    Destination local;
    BoundSocket() = default;
    BoundSocket(const BoundSocket &) = delete;
    BoundSocket &operator=(const BoundSocket &) = delete;
    ~BoundSocket();
};
// Where to bind: ADDR[:PORT] (--bind), empty for the first local address.
Destination parseBind(const QString &text, quint16 defaultPort);
// Opens and binds; throws Exit::kSocket, naming the address and the reason, when it cannot.
void openSocket(BoundSocket &s, const Destination &at);

// One datagram within ms milliseconds, or nothing (also when a signal
// interrupts the wait).
struct Received
{
    QByteArray data;
    Destination from;
};
std::optional<Received> receiveWithin(int fd, int ms);

// The send path of the command verbs: the socket, and the send log line of
// every datagram sent printed as the window's message log shows it (human
// output) or as a "sent" object (JSON).
class SocketOutlet : public Outlet
{
public:
    SocketOutlet(int fd, Format format) : m_fd(fd), m_format(format) {}
    bool send(const QByteArray &frame, const Destination &to) override;
    void postLine(const QString &line) override;

private:
    int m_fd;
    Format m_format;
    QByteArray m_lastFrame;
    Destination m_lastTo;
};
