/*
 * Carries what the command verbs share: checking flag values, choosing the output format,
 * recording the run, handling the UDP socket and printing results. A verb registers its options,
 * calls parseVerb, which also starts the recording, then formatOf and the parse functions, and
 * only then opens a socket. Errors travel as a CtlError holding an exit code and a message, so the
 * helpers return only valid values and callers don't check them. Results go to stdout and notes to
 * stderr, while datagrams and lines also reach the recording's log when there is one.
 */
#include "ctl/common.h"

#include "record/linelog.h"
#include "record/sessionrecording.h"

#include "net/udpendpoint.h"
#include "protocol/format.h"
#include "protocol/parse.h"
#include "protocol/wire.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTextStream>

#include <csv.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <time.h>

// Always throws. The parse functions below rely on that: they dereference their optional right
// after the check, which would be undefined if this ever returned.
void refuse(const QString &message)
{
    throw CtlError{Exit::kUsage, message};
}

namespace Out {

// Writes by byte count, so a NUL inside the text doesn't cut the line short. The output may stay
// in the stdio buffer until flush() or note() is called.
void line(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    fputc('\n', stdout);
}

// The compact form has no line breaks, so each object takes exactly one line and a consumer can
// parse the output line by line.
void json(const QJsonObject &object)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    fputc('\n', stdout);
}

void flush()
{
    fflush(stdout);
}

// Empties stdout first, so that results printed earlier appear before the note when both streams
// go to the same terminal.
void note(const QString &text)
{
    fflush(stdout);
    const QByteArray bytes = text.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    fputc('\n', stderr);
}

} // namespace Out

// --json is offered to every caller. The other groups are chosen by the verb, and a flag left out
// is refused by the parser as unknown.
void CommonOptions::addTo(QCommandLineParser &p, bool withCsv, bool withBind)
{
    p.addOption(json);
    if (withCsv)
        p.addOption(csv);
    if (withBind) {
        p.addOption(bind);
        p.addOption(capture);
        p.addOption(log);
    }
}

namespace {

// For the whole run, from before the verb's first socket to after its last.
std::unique_ptr<SessionRecording> g_recording;

// --capture and --log, for a verb that takes them.
void startRecording(const QCommandLineParser &p)
{
    // optionNames lists only what was found on the command line, so this works for verbs that
    // never registered the two options. The values are read only after one of them has been seen.
    const QStringList set = p.optionNames();
    if (!set.contains(QStringLiteral("capture")) && !set.contains(QStringLiteral("log")))
        return;
    QStringList problems;
    g_recording = SessionRecording::start({p.value(QStringLiteral("capture")), p.value(QStringLiteral("log"))},
                                          &problems);
}

} // namespace

void logLine(const QString &line)
{
    // Without a recording, or with one that has no log, the line is dropped silently, so callers
    // needn't know whether --log was given.
    if (g_recording && g_recording->log())
        g_recording->log()->add(line);
}

void logItem(const WindowItem &item)
{
    if (g_recording && g_recording->log())
        g_recording->log()->add(item);
}

QString subVerb(const QStringList &args, const QString &verb, const QStringList &subs, const QString &usage)
{
    // value() gives an empty string when the list is too short, so a missing sub-verb takes the
    // usage branch below.
    const QString sub = args.value(2);
    if (subs.contains(sub))
        return sub;
    if (sub.isEmpty() || sub == QLatin1String("--help") || sub == QLatin1String("-h")) {
        Out::line(usage);
        // The usage is printed either way, but asking for help is success while leaving out the
        // sub-verb is bad usage. The empty message is there because everything has been said
        // already.
        throw CtlError{sub.isEmpty() ? Exit::kUsage : Exit::kOk, QString()};
    }
    refuse(QStringLiteral("%1: '%2' is none of %3").arg(verb, sub, subs.join(QStringLiteral(", "))));
}

void parseVerb(QCommandLineParser &p, const QStringList &args, const QString &name)
{
    // Makes -json mean --json instead of a run of single-letter options.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This help."));
    p.addOption(help);
    // The verb itself (and "netparams get") stand where the program name would.
    if (!p.parse(args))
        refuse(p.errorText());
    if (p.isSet(help)) {
        // The help names the verb, not the path the program was started by.
        QString text = p.helpText().trimmed();
        const int end = text.indexOf(QLatin1Char('\n'));
        const QString usage = text.left(end);
        // Replaces only the part before " [options]", so any argument list after it survives:
        // "Usage: ./rfidctl [options] on|off" becomes "Usage: rfidctl relay [options] on|off".
        // Without that marker the whole first line is replaced.
        const int options = usage.indexOf(QStringLiteral(" [options]"));
        text.replace(0, options < 0 ? end : options, QStringLiteral("Usage: rfidctl ") + name);
        Out::line(text);
        throw CtlError{Exit::kOk, QString()};
    }
    // Comes after the help and error exits, so neither starts a recording. Option values haven't
    // been checked yet at this point.
    startRecording(p);
}

Format formatOf(const QCommandLineParser &p, const CommonOptions &o)
{
    const bool json = p.isSet(o.json);
    // --csv is looked up by name because verbs may leave it unregistered; then it can't have been
    // found and the answer is false.
    const bool csv = p.optionNames().contains(QStringLiteral("csv"));
    if (json && csv)
        refuse(QStringLiteral("--json and --csv: choose one"));
    return json ? Format::Json : csv ? Format::Csv : Format::Human;
}

namespace {

// ADDR[:PORT], PORT defaultPort when left out; nothing unless ADDR is a
// dotted IPv4 address and PORT is 0 to 65535.
std::optional<Destination> addressAndPort(const QString &text, qint64 defaultPort)
{
    // A colon anywhere means the user gave a port, and the text is taken as it stands; otherwise
    // the default is appended, so "ADDR" with default 0 becomes "ADDR:0".
    const QString full = text.contains(QLatin1Char(':')) ? text : text + QLatin1Char(':') + QString::number(defaultPort);
    const std::optional<Destination> d = parseTarget(full);
    sockaddr_in sa;
    // Parsing alone isn't enough: the address must also convert to a socket address. The converted
    // form is thrown away, only the success counts.
    if (!d || !toSockaddr(d->address, d->port, &sa))
        return std::nullopt;
    return d;
}

} // namespace

Destination parseTo(const QString &text, const QString &option)
{
    const std::optional<Destination> d = addressAndPort(text, kReaderPort);
    if (!d)
        refuse(QStringLiteral("%1 '%2': %3 (ADDR[:PORT], ADDR a dotted IPv4 address, PORT 0 to 65535)")
                   .arg(option, text, QStringLiteral("设备IP及端口输入错误！")));
    return *d;
}

quint16 parseDevice(const QString &text, const QString &option)
{
    const std::optional<quint16> n = parseDeviceNumber(text);
    if (!n)
        refuse(QStringLiteral("%1 '%2': %3 (0 to 65535)").arg(option, text, QStringLiteral("设备机号输入错误！")));
    return *n;
}

int parseInt(const QString &text, const QString &option, int min, int max)
{
    // The comparison is made in 64 bits before narrowing, so 4294967296 is refused and doesn't
    // turn into 0.
    const std::optional<qint64> n = parseDecimal(text);
    if (!n || *n < min || *n > max)
        refuse(QStringLiteral("%1 '%2': a whole number from %3 to %4").arg(option, text).arg(min).arg(max));
    return int(*n);
}

QByteArray parseHex(const QString &text, const QString &option, int size, const QString &message, bool atLeast)
{
    const std::optional<QByteArray> bytes = parseHexInput(text);
    // A negative size accepts any length and is true even when the text wasn't hex at all, which
    // is why the next test looks at bytes separately. With size 48, 50 bytes pass only if atLeast
    // is set.
    const bool sized = size < 0 || (atLeast ? bytes && bytes->size() >= size : bytes && bytes->size() == size);
    if (!bytes || !sized) {
        const QString want = size < 0 ? QStringLiteral("pairs of hex digits")
                                      : QStringLiteral("%1%2 bytes as pairs of hex digits")
                                            .arg(atLeast ? QStringLiteral("at least ") : QString())
                                            .arg(size);
        refuse(QStringLiteral("%1 '%2': %3 (%4)").arg(option, text, message, want));
    }
    return *bytes;
}

BoundSocket::~BoundSocket()
{
    // Runs on every way out of a verb, including when a CtlError unwinds the stack.
    closeSocket(fd);
}

Destination parseBind(const QString &text, qint64 defaultPort)
{
    // Without --bind the first local IPv4 address is used. Having none is reported as a socket
    // failure, not bad usage, since the user typed nothing wrong.
    if (text.isEmpty()) {
        const QStringList local = localIPv4Addresses();
        if (local.isEmpty())
            throw CtlError{Exit::kSocket, QStringLiteral("no local IPv4 address to bind (--bind ADDR[:PORT])")};
        return Destination{local.first(), defaultPort};
    }
    const std::optional<Destination> d = addressAndPort(text, defaultPort);
    if (!d)
        refuse(QStringLiteral("--bind '%1': ADDR[:PORT], ADDR a dotted IPv4 address, PORT 0 to 65535").arg(text));
    return *d;
}

void openSocket(BoundSocket &s, const Destination &at)
{
    const BindResult r = openBoundSocket(at.address, at.port);
    // Stored before the check, so the destructor owns whatever descriptor came back, even when the
    // throw follows.
    s.fd = r.fd;
    if (!r.ok)
        throw CtlError{Exit::kSocket, QStringLiteral("cannot bind %1: %2").arg(at.text(), QString::fromLocal8Bit(strerror(errno)))};
    // Reads the port back from the socket, because a request for port 0 is filled in by the
    // system.
    s.local = Destination{at.address, boundPort(r.fd)};
}

std::optional<Received> receiveWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    // Poll takes a negative timeout as "wait for ever", so it is raised to 0, which only looks.
    // Timeout and poll error both come back as nothing.
    if (::poll(&p, 1, qMax(0, ms)) <= 0)
        return std::nullopt;
    char buffer[kReceiveBufferSize];
    Received r;
    const int n = receiveDatagram(fd, buffer, sizeof buffer, &r.from);
    if (n < 0)
        return std::nullopt;
    // The length is capped at the buffer size, so a larger count can't make the copy read past the
    // buffer. Zero is a valid length and gives an empty datagram.
    r.data = QByteArray(buffer, qMin(n, int(sizeof buffer)));
    // Logged before the caller judges it, so datagrams the verb later ignores are in the log too.
    logItem(WindowItem::receiveLine(r.from, r.data));
    return r;
}

bool SocketOutlet::send(const QByteArray &frame, const Destination &to)
{
    if (!sendDatagram(m_fd, frame, to))
        return false;
    // Remembered only after a successful send, for postLine to describe. A failed send leaves the
    // previous frame and target in place.
    m_lastFrame = frame;
    m_lastTo = to;
    return true;
}

// Describes the frame last sent, so it has to follow the send it belongs to. The log gets the
// plain line whichever format is printed.
void SocketOutlet::postLine(const QString &line)
{
    logLine(line);
    if (m_format == Format::Json) {
        QJsonObject o{{QStringLiteral("type"), QStringLiteral("sent")},
                      {QStringLiteral("time"), isoNow()},
                      {QStringLiteral("to"), m_lastTo.text()},
                      {QStringLiteral("kind"), hex2(m_lastFrame.isEmpty() ? 0 : quint8(m_lastFrame.at(0)))},
                      {QStringLiteral("hex"), hexString(m_lastFrame)},
                      {QStringLiteral("line"), line}};
        Out::json(o);
    } else {
        Out::line(line);
    }
}

// The keys of a device record, in column order of the window's table.
static const char *const kRecordKeys[DeviceRecord::kFieldCount] = {
    "device_no", "ip", "mask", "port", "gateway", "gateway_mac", "server",
    "server_mac", "flags", "flags_value", "factory_serial", "mac", "hardware_serial", "hc_mac"};

QJsonObject recordJson(const DeviceRecord &r)
{
    const QStringList f = r.fields();
    QJsonObject o;
    for (int i = 0; i < DeviceRecord::kFieldCount; ++i) {
        const QString key = QLatin1String(kRecordKeys[i]);
        // Columns 0, 3 and 9 are device_no, port and flags_value. They become JSON numbers, the
        // rest stay text. A change to the key table's order must be carried over here.
        const bool number = i == 0 || i == 3 || i == 9;
        if (number)
            o[key] = f.at(i).toInt();
        else
            o[key] = f.at(i);
    }
    return o;
}

const QStringList &recordKeys()
{
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const QStringList keys = [] {
        QStringList k;
        for (const char *key : kRecordKeys)
            k << QLatin1String(key);
        return k;
    }();
    return keys;
}

QStringList recordCsvFields(const DeviceRecord &r)
{
    QStringList f = r.fields();
    f[0] = QString::number(f[0].toInt());   // numbers as numbers, as in JSON
    return f;
}

QString isoNow()
{
    // The local time conversion reads the zone data again on every call: under
    // a flood of reports it would cost more than the report. Its text can only
    // change with the second, so it is made once a second, per thread.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // -1 differs from the current second, so the first call in each thread fills the cached texts.
    thread_local time_t second = -1;
    thread_local QString head;
    thread_local QString offset;
    if (now.tv_sec != second) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(now.tv_sec);
        head = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        // Sign and size are handled apart so that the division works on a positive number: 330
        // minutes gives "+05:30" and -210 gives "-03:30".
        const int minutes = local.offsetFromUtc() / 60;
        offset = minutes == 0 ? QStringLiteral("Z")
                              : QStringLiteral("%1%2:%3").arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                    .arg(qAbs(minutes) / 60, 2, 10, QLatin1Char('0'))
                                    .arg(qAbs(minutes) % 60, 2, 10, QLatin1Char('0'));
        second = now.tv_sec;
    }
    // Cuts, doesn't round: 45678901 ns is 45 ms and is written as "045", each digit taken by
    // division so the leading zero stays.
    const int ms = int(now.tv_nsec / 1000000);
    QString text;
    text.reserve(head.size() + 4 + offset.size());
    text += head;
    text += QLatin1Char('.');
    text += QLatin1Char(char('0' + ms / 100));
    text += QLatin1Char(char('0' + ms / 10 % 10));
    text += QLatin1Char(char('0' + ms % 10));
    text += offset;
    return text;
}

QString csvLine(const QStringList &fields)
{
    QStringList out;
    for (const QString &field : fields) {
        const QByteArray src = field.toUtf8();
        // csv_write quotes every field; a spreadsheet reads both forms, and
        // a field that needs no quotes is kept bare for people.
        const bool needsQuotes = src.contains(',') || src.contains('"') || src.contains('\n') || src.contains('\r');
        if (!needsQuotes) {
            out << field;
            continue;
        }
        // The first call, with no buffer, only returns the length needed; the second fills it. The
        // three characters a"b need six, for the outer quotes and the doubled inner one.
        QByteArray dest(int(csv_write(nullptr, 0, src.constData(), size_t(src.size()))), '\0');
        csv_write(dest.data(), size_t(dest.size()), src.constData(), size_t(src.size()));
        out << QString::fromUtf8(dest);
    }
    return out.join(QLatin1Char(','));
}
