// What every verb of rfidctl shares: exit codes, the refusal of bad input,
// the output formats, the socket and the parsing of the common options.
#pragma once

#include "net/outlet.h"
#include "net/windowitem.h"
#include "protocol/discovery.h"
#include "protocol/wire.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace Exit {
constexpr int kOk = 0;
constexpr int kNoAnswer = 1;   // no reader answered, or the reader refused
constexpr int kUsage = 2;      // bad input: nothing was sent
constexpr int kSocket = 3;     // the socket could not be opened or bound
}

// Ends a verb: thrown by the parsers and caught once in runCtl(), which
// prints the message (unless empty) and exits with the code.
struct CtlError
{
    int code;
    QString message;
};
[[noreturn]] void refuse(const QString &message);   // Exit::kUsage

enum class Format { Human, Json, Csv };

// Writes to standard output. JSON lines are flushed one by one when the
// output is a terminal or a pipe read by a person; a flood of them is
// buffered and flushed by the caller (flush()).
namespace Out {
void line(const QString &text);
void json(const QJsonObject &object);
void flush();
// Standard error, for people: progress and refusals.
void note(const QString &text);
}

// The options most verbs take, added to a verb's parser.
struct CommonOptions
{
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("JSON lines (keys: rfidctl --help).")};
    QCommandLineOption csv{QStringLiteral("csv"), QStringLiteral("CSV with a header row, where a table fits.")};
    QCommandLineOption bind{QStringLiteral("bind"),
                            QStringLiteral("Local address and port (default: the first local IPv4 address, "
                                           "port 39169; port 0 takes a free one)."),
                            QStringLiteral("ADDR[:PORT]")};
    QCommandLineOption capture{QStringLiteral("capture"),
                               QStringLiteral("Write every datagram sent or received, with its addresses, ports "
                                              "and time, to FILE: a capture file Wireshark and tshark open."),
                               QStringLiteral("FILE")};
    QCommandLineOption log{QStringLiteral("log"),
                           QStringLiteral("Write every line the window's message log would show (each datagram "
                                          "sent or received, each decoded report) to FILE, each after its time."),
                           QStringLiteral("FILE")};
    void addTo(QCommandLineParser &p, bool withCsv, bool withBind);
};

// The SUB of `rfidctl VERB SUB ...`, one of `subs`. Without one (or with
// --help) the usage text is printed and the verb ends, 2 or 0; any other is
// refused.
QString subVerb(const QStringList &args, const QString &verb, const QStringList &subs, const QString &usage);

// Parses a verb's arguments (program name and verb first); --help prints
// the verb's help and ends with 0; anything unknown is refused.
void parseVerb(QCommandLineParser &p, const QStringList &args, const QString &name);
Format formatOf(const QCommandLineParser &p, const CommonOptions &o);

// ADDR[:PORT] as the window reads its target field, ADDR alone meaning the
// readers' port; the address must be a dotted IPv4 address. `option` names
// the argument in the refusal.
Destination parseTo(const QString &text, const QString &option);
// The window's device number rule.
quint16 parseDevice(const QString &text, const QString &option);
// A whole number in min..max.
int parseInt(const QString &text, const QString &option, int min, int max);
// Hex bytes by the window's hex input rule; `size` -1 for any count, else
// exactly that many (or at least, with atLeast).
QByteArray parseHex(const QString &text, const QString &option, int size, const QString &message,
                    bool atLeast = false);

// The full log of --log, if the verb has one: the window's lines, made on the
// log's own thread.
void logLine(const QString &line);
void logItem(const WindowItem &item);

// The socket of a verb. Where it binds: ADDR[:PORT]; empty for the default.
struct BoundSocket
{
    int fd = -1;
    Destination local;
    ~BoundSocket();
};
Destination parseBind(const QString &text, qint64 defaultPort);
// Opens and binds; throws Exit::kSocket when it cannot.
void openSocket(BoundSocket &s, const Destination &at);

// One datagram within ms milliseconds, or nothing.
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
    void emitEvent(int, const QString &) override {}
    bool send(const QByteArray &frame, const Destination &to) override;
    void postLine(const QString &line) override;

private:
    int m_fd;
    Format m_format;
    QByteArray m_lastFrame;
    Destination m_lastTo;
};

// Takes what a builder would send without sending it: a frame is checked
// (and refused) before any socket is opened.
class HoldingOutlet : public Outlet
{
public:
    void emitEvent(int, const QString &) override {}
    bool send(const QByteArray &frame, const Destination &to) override
    {
        this->frame = frame;
        this->to = to;
        return true;
    }
    void postLine(const QString &) override {}
    QByteArray frame;
    Destination to;
};

// A device record with the documented keys: numbers as numbers.
QJsonObject recordJson(const DeviceRecord &r);
// Those keys, in column order: the JSON keys, the CSV header and the names
// of the fields a plan or netparams set changes.
const QStringList &recordKeys();
QStringList recordCsvFields(const DeviceRecord &r);

// Local time in ISO 8601 with milliseconds and offset.
QString isoNow();
// A CSV line of fields, quoted as needed (libcsv), without the line end.
QString csvLine(const QStringList &fields);
