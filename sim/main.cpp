// rfidsim: network RFID card readers, simulated over real UDP.
#include "cli/cli.h"
#include "cli/translation.h"
#include "net/udpendpoint.h"
#include "protocol/ipv4.h"
#include "protocol/parse.h"
#include "record/linelog.h"
#include "record/sessionrecording.h"
#include "sim/loadgen.h"
#include "sim/loadreport.h"
#include "sim/simhost.h"
#include "sim/words.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTextStream>
#include <QUuid>

#include <cstdio>
#include <netdb.h>

namespace {

// Every reader is a socket or two: a range larger than this is a mistake.
constexpr quint32 kMaxReaders = 65536;

const char kConsoleHelp[] = QT_TRANSLATE_NOOP("rfidsim", R"(Commands on standard input, one per line. A line may start with @READER to
choose the reader: @2 (the second, counting from 1), @127.0.0.6,
@127.0.0.6:39169 or @all. Without it the first reader is meant.
  ic [NUMBER]      present an IC card (NUMBER: 8 hex digits, default --card-uid);
                   a card already on the reader is taken away first
  id [NUMBER]      present an ID card (default --id-number)
  remove           take the card away (also: away)
  status           print the reader's state
  dump [SECTOR]    print the last IC card's sectors, keys and access bytes
  announce         send the device information report to the host again
  wait MS          read the next line only after MS milliseconds
  help             this text, on standard error
  quit             end (the end of standard input ends too, see --keep-running)
)");

// The sections of the long help, after the options and the console's commands.
const char *const kMoreHelp[] = {
    QT_TRANSLATE_NOOP("rfidsim", R"(Readers
  Each reader binds its own address and port (the program sees it as the
  sender of everything it sends) and 255.255.255.255 at the same port with
  SO_REUSEADDR, to hear the search and the network parameters command: on a
  loopback-only network a broadcast reaches no socket bound to 127.0.0.5.
  A range gives one reader per address: 127.0.0.5-127.0.0.8 or 127.0.0.5-8,
  optionally followed by :PORT. Device numbers and factory serials count up
  from the first reader's.)"),
    QT_TRANSLATE_NOOP("rfidsim", R"(What a reader does
  A6 search                 answers with its device information report F2,
                            broadcast or sent to its own address alike
  F9 network parameters     with its own factory serial and the command guard:
                            takes device number, mask, gateway and MAC, server
                            and MAC, flags; a new address or port is taken when
                            this machine can bind it, and reported otherwise;
                            then sends F2 to the host as after a restart
                            (--gone-after-params: never heard of again)
  5A / 5B / 5C              shows the text (GBK), beeps, speaks the voice codes
                            or the TTS text with its [vN] volume
  78 and the relay of 5B/5C switch relays; a switched-on relay drops by
                            itself after delay x --relay-unit-ms (0: holds)
  3B sector read            C5 with the 48 bytes, or a result code
  3D sector write           CD; the card number is taken as 4 bytes, the first
                            48 data bytes are written (block 0 is read-only)
  3A key change             CD; the authentication byte is read as the mode:
                            0 new key A, 1 new key A and access bytes, 2 and 3
                            the whole trailer; key A or key B opens the sector
  4B active read mode       CD with 4B in byte 1; while on, every IC card read
                            is followed by C3 packets with the chosen sector's
                            data (see --active-sectors, --units-per-packet)
  69 acknowledgement        stops the repeating of the card report it matches
  F9, 5B, 5C, 3D, 3A and 4B without the command guard are refused.
  Card number 00000000 (or none) in 3B/3D/3A means the card on the reader.
  Result codes: 00 done, 01 no card on the reader, 02 another card,
  03 no such sector, 04 an ID card has no sectors, 0C key does not open it.
  Access bytes are stored and shown, not enforced.)"),
    QT_TRANSLATE_NOOP("rfidsim", R"(Cards
  C1/D1 when a card is presented and CF/DF when it is taken away (if flag
  byte 34 bit 2 asks for it) go to --host with a rising packet number and are
  sent again every --repeat-ms until the program acknowledges them; one report
  waits for its acknowledgement before the next goes. C3, C5, CD and F2 are
  sent once. Flag byte 34 bits 5, 4, 3 re-report a card left on the reader
  every 10, 2, 1 seconds. IC cards keep what is written to them for the whole
  run, also when taken away and presented again, on any reader of the process.
  A card file (--card-file) is the 1024-byte image, or text: 64 lines of 16
  hex bytes (block 0 first; blanks between bytes, '#' comments and
  "+Sector: N" lines allowed). Without one, cards are factory-fresh: zero
  data, keys FFFFFFFFFFFF, access bytes FF078069.)"),
    QT_TRANSLATE_NOOP("rfidsim", R"(Output
  One JSON object per line on standard output, with "event" and mostly
  "reader": listening, bind_failed, power_on, recv (every datagram: from, via
  unicast|broadcast, kind, size, hex), send (to, kind, hex, fault), search,
  display, voice, tts, relay, sector_read, sector_written, keys_changed,
  active_read, active_read_data, card, card_removed, card_still_present,
  acked, repeat, gave_up, stray_ack, params_changed, address_changed,
  address_not_taken, refused, ignored, status, card_dump, error, quit.)"),
    QT_TRANSLATE_NOOP("rfidsim", R"(Recording
  --capture FILE writes every datagram the readers send or receive (broadcasts
  included, with the addresses they were sent from and to) to a capture file
  that Wireshark and tshark open; --log FILE writes the JSON lines of standard
  output, each after its local time in ISO 8601 with milliseconds, e.g.
  2026-12-16T12:24:37.123+08:00 {"event":"card",...}. Both are written in the
  background and flushed every fraction of a second, so a killed simulator
  leaves them readable. A file that cannot be written is reported on standard
  error and the simulator goes on without it.)"),
    QT_TRANSLATE_NOOP("rfidsim", R"(Faults
  --drop, --duplicate, --truncate and --delay take the share (0..1) of the
  datagrams sent that are lost, sent twice, cut short or held back; the same
  --seed gives the same faults for the same run.)"),
    QT_TRANSLATE_NOOP("rfidsim", R"(Load
  --load RATE turns the readers into a source of card reports to the server
  at --host (the server under test: the window, rfidctl listen or your own):
  RATE reports a second in total, spread over the readers, for --seconds or
  --count reports, after --warmup seconds offered but left out of every
  figure. --arrivals constant spaces them evenly; poisson leaves random gaps
  of the same mean between them, as card swipes come (see --seed). Open
  loop: a report's latency counts from when it was due, not when it left,
  so a server that stalls shows as late answers, not as a slower offer.
  The reports are card reads and leaves in the shares of --mix, each with a
  card number of its own. A report not acknowledged within --repeat-ms
  (with --load 250 by default) is sent again with the same header, as a
  reader does, until its acknowledgement times out or --max-repeats; the
  mix's repeat share is sent again after --repeat-ms as after a lost
  acknowledgement. The readers answer the server's other commands as they
  always do. Each answer is checked against the rules:
    ack-missing       a report not acknowledged within --ack-timeout
    ack-bytes         an acknowledgement that is not 69 and bytes 1..8 of its report
    ack-unsent        an acknowledgement of a report the reader never sent
    repeat-not-acked  a repeated report not acknowledged again
    reply-missing     a card read acknowledged but not answered on the display
                      within --ack-timeout (--no-expect-reply for a server
                      that does not answer)
    reply-card        a display reply naming another card than the card read
                      it answers (the reader's own, in their order)
    answer-source     an answer from another address or port than --host
                      (--accept-any-source takes them)
    stray             a datagram that answers nothing that was sent
  An answer later than --ack-timeout breaks its rule but is measured all the
  same, until the end of the run. A report never answered counts as above
  every answer: a percentile that falls among them is shown as > 1000 ms
  (unanswered), and in JSON as null beside "unanswered". ICMP errors that come
  back (nothing listens, no route) are counted and named in the verdict.
  Every second a line of that second's figures; at the end the figures
  (rates, latencies at --percentiles from a histogram of 0.8 % precision),
  the rules as they were really tried, the count of each, the thresholds
  and the verdict. --threshold METRIC OP VALUE, e.g. 'ack_p99<=50ms' or
  'unanswered<=0.1%' (repeatable), fails the run when it is not met: METRIC
  is ack_pN, reply_pN or lag_pN (N a percentile), ack_max, reply_max,
  lag_max, unanswered, acked, late, rate or a rule's name; OP one of < <= >
  >= ==; VALUE a time (us, ms, s), a count, or a share of the reports in %.
  --hgrm FILE writes the acknowledgements' latency distribution in
  HdrHistogram's percentile text, which its plotters read (the replies' in
  FILE with -replies before its extension). With --json all of it is JSON
  lines: load_start with the settings, load_progress every second, and
  load_summary with the histograms, the run's id, machine, start and end
  (UTC), settings and version. --merge A B ... combines the runs of several
  machines into the figures of all of them: it refuses a run given twice and
  runs under other rules or mixes, and names runs that did not overlap in
  time; --start-at TIME (ISO 8601, or HH:MM[:SS] today) starts them
  together. Ctrl-C stops sending at once and waits at most a second for the
  answers in flight; a second Ctrl-C ends at once. The verdict fails, giving
  every reason, when a rule broke, a threshold was missed, the generator
  could not keep its own schedule (generator_behind: the figures are then
  this machine's) or the readers' sockets would not take datagrams (unsent:
  on one machine the kernel charges them to the reader until the server
  reads them).)"),
    QT_TRANSLATE_NOOP("rfidsim", R"(Exit status
  0         success; with --load or --merge: every rule held and every
            threshold was met
  1         with --load or --merge: a rule broke, a threshold was missed,
            the generator fell behind or datagrams could not be sent (the
            verdict names each)
  2         a bad command line (the message names the option), or files
            that --merge refuses
  3         an address cannot be bound
  130, 143  ended by Ctrl-C or SIGTERM (with --load after its summary))"),
};

// A bad command line: the option at fault and what is wrong with its value.
struct UsageError
{
    QString message;
};

[[noreturn]] void refuse(const QString &option, const QString &why)
{
    throw UsageError{option.isEmpty() ? why : option + QStringLiteral(": ") + why};
}

// Hex pairs, with '-', ':' or blanks between them allowed; `size` bytes (-1: any).
std::optional<QByteArray> hexBytes(QString text, int size)
{
    text.remove(QLatin1Char('-')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    const std::optional<QByteArray> bytes = parseHexPairs(text);
    if (!bytes || (size >= 0 && bytes->size() != size))
        return std::nullopt;
    return bytes;
}

// "A.B.C.D[-E.F.G.H|-N][:PORT]": one reader an address.
QVector<Destination> readerRange(const QString &range)
{
    const QString option = QStringLiteral("--reader");
    QString addresses = range;
    quint16 port = kReaderPort;
    const int colon = range.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const std::optional<quint32> p = parseWholeNumber(range.mid(colon + 1), 65535);
        if (!p || *p == 0)
            refuse(option, Sim::tr("'%1': the port is 1 to 65535").arg(range));
        port = quint16(*p);
        addresses = range.left(colon);
    }
    const QString firstText = addresses.section(QLatin1Char('-'), 0, 0);
    const QString lastText = addresses.section(QLatin1Char('-'), 1);
    const std::optional<Ipv4> first = Ipv4::parse(firstText);
    if (!first)
        refuse(option, Sim::tr("'%1': '%2' is not a dotted IPv4 address").arg(range, firstText));
    Ipv4 last = *first;
    if (!lastText.isEmpty()) {
        if (const auto full = Ipv4::parse(lastText)) {
            last = *full;
        } else if (const auto octet = parseWholeNumber(lastText, 255)) {
            last.b[3] = quint8(*octet);
        } else {
            refuse(option, Sim::tr("'%1': the range ends in an address or its last number").arg(range));
        }
    }
    if (last.value() < first->value() || last.value() - first->value() >= kMaxReaders)
        refuse(option, Sim::tr("'%1': a range runs upwards and holds at most %2 readers").arg(range).arg(kMaxReaders));
    QVector<Destination> out;
    for (quint32 v = first->value(); v <= last.value(); ++v)
        out << Destination{Ipv4::fromValue(v).text(), port};
    return out;
}

// Reads the options of a parsed command line; every value is checked here,
// and a bad one is refused naming its option.
class Options
{
public:
    explicit Options(const QCommandLineParser &parser) : m_parser(parser) {}

    qint64 number(const QCommandLineOption &o, qint64 min, qint64 max) const
    {
        const QString text = m_parser.value(o);
        const std::optional<qint64> v = parseDecimal(text);
        if (!v || *v < min || *v > max)
            refuse(name(o), Sim::tr("%1 is not a whole number from %2 to %3").arg(quoted(text)).arg(min).arg(max));
        return *v;
    }
    double share(const QCommandLineOption &o) const
    {
        const QString text = m_parser.value(o);
        bool good = false;
        const double v = text.toDouble(&good);
        if (!good || !(v >= 0 && v <= 1))
            refuse(name(o), Sim::tr("%1 is not between 0 and 1").arg(quoted(text)));
        return v;
    }
    QByteArray hex(const QCommandLineOption &o, int size, const QString &what) const
    {
        const std::optional<QByteArray> b = hexBytes(m_parser.value(o), size);
        if (!b)
            refuse(name(o), Sim::tr("%1 is not %2").arg(quoted(m_parser.value(o)), what));
        return *b;
    }
    Ipv4 address(const QCommandLineOption &o) const
    {
        const std::optional<Ipv4> ip = Ipv4::parse(m_parser.value(o));
        if (!ip)
            refuse(name(o), Sim::tr("%1 is not a dotted IPv4 address").arg(quoted(m_parser.value(o))));
        return *ip;
    }
    static QString name(const QCommandLineOption &o) { return QStringLiteral("--") + o.names().first(); }

private:
    static QString quoted(const QString &text) { return text.isEmpty() ? Sim::tr("(empty)") : text; }
    const QCommandLineParser &m_parser;
};

int usage(const QString &why)
{
    QTextStream(stderr) << "rfidsim: " << why << '\n' << Sim::tr("(rfidsim --help explains everything)") << '\n';
    return Exit::kUsage;
}

void printLines(const QStringList &lines)
{
    QTextStream out(stdout);
    for (const QString &line : lines)
        out << line << '\n';
    out.flush();
}

// Where an --hgrm distribution goes, opened before the run so that a path
// that cannot be written is refused at once; the replies' beside it.
struct DistributionFiles
{
    QString path;

    static QString repliesPath(const QString &path)
    {
        const QFileInfo info(path);
        const QString suffix = info.suffix();
        const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
        return base + QStringLiteral("-replies") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    // A usage error when either cannot be written.
    void check(bool replies) const
    {
        if (path.isEmpty())
            return;
        for (const QString &p : replies ? QStringList{path, repliesPath(path)} : QStringList{path}) {
            QFile file(p);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                refuse(QStringLiteral("--hgrm"), QStringLiteral("%1: %2").arg(p, file.errorString()));
        }
    }
    // False, and said on standard error, when a file could not be written.
    bool write(const LoadFigures &f, bool replies) const
    {
        if (path.isEmpty())
            return true;
        bool ok = true;
        const auto one = [&](const QString &p, const LatencyHistogram &h) {
            QFile file(p);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || file.write(h.percentileDistribution().toUtf8()) < 0 || !file.flush()) {
                QTextStream(stderr) << "rfidsim: --hgrm " << p << ": " << file.errorString() << '\n';
                ok = false;
            }
        };
        one(path, f.ackLatency.answered);
        if (replies)
            one(repliesPath(path), f.replyLatency.answered);
        return ok;
    }
};

// A JSON line for the log only (the people's table goes to standard output).
void logOnly(SessionRecording *recording, const QJsonObject &o)
{
    if (recording && recording->log())
        recording->log()->add(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// Offers the load, reports it, and exits by the verdict.
int runLoad(const LoadConfig &config, const LoadReporting &reporting, bool json, const DistributionFiles &hgrm,
            SessionRecording *recording)
{
    setJsonLinesLog(recording ? recording->log() : nullptr);
    struct Unhook { ~Unhook() { setJsonLinesLog(nullptr); } } unhook;
    LoadGenerator generator(config);
    QString error;
    if (!generator.open(&error)) {
        QTextStream(stderr) << "rfidsim: " << Sim::tr("cannot bind a reader: %1").arg(error) << '\n';
        return Exit::kSocket;
    }
    LoadRunInfo run;
    run.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    run.machine = QSysInfo::machineHostName();
    run.version = QCoreApplication::applicationVersion();
    const Interruption interruption;
    const QJsonObject start = startJson(config, reporting, run);
    if (json) {
        writeJsonLine(start);
    } else {
        logOnly(recording, start);
        const QString how = config.count ? Sim::tr("%1 reports").arg(config.count)
                                         : Sim::tr("%1 s").arg(double(config.durationMs) / 1000.0);
        printLines({Sim::tr("offering %1 reports/s for %2 from %3 reader(s) to %4 (Ctrl-C ends)")
                        .arg(config.rate)
                        .arg(how)
                        .arg(config.readers.size())
                        .arg(config.host.text())});
        if (config.warmupMs)
            printLines({Sim::tr("after a warm-up of %1 s, left out of the figures").arg(double(config.warmupMs) / 1000.0)});
        if (config.startAtUtcMs)
            printLines({Sim::tr("waiting until %1 (%2 UTC) to start")
                            .arg(QDateTime::fromMSecsSinceEpoch(config.startAtUtcMs).toString(Qt::ISODate),
                                 utcText(config.startAtUtcMs))});
    }
    // The first Ctrl-C winds the run down, and says so; the next ends it.
    bool told = false;
    const auto stop = [&told, &config]() {
        const int n = Interruption::count();
        if (n == 1 && !told) {
            told = true;
            QTextStream(stderr) << Sim::tr("stopping: nothing more is sent; waiting up to %1 ms for the answers "
                                           "in flight (Ctrl-C again ends at once)")
                                       .arg(qMin(config.stopGraceMs, config.ackTimeoutMs))
                                << '\n';
        }
        return n;
    };
    LoadFigures f = generator.run(
        [json, recording](const LoadFigures &now) {
            if (now.series.isEmpty())
                return;
            const QJsonObject second = progressJson(now.series.last());
            if (json) {
                writeJsonLine(second);
            } else {
                printLines({progressText(now.series.last())});
                logOnly(recording, second);
            }
        },
        stop);
    for (LoadRunInfo &r : f.runs) {
        r.id = run.id;
        r.machine = run.machine;
        r.version = run.version;
    }
    applyThresholds(f, reporting.thresholds);
    const bool written = hgrm.write(f, config.expectReply);
    const QJsonObject summary = summaryJson(f, config, reporting);
    if (json) {
        writeJsonLine(summary);
    } else {
        logOnly(recording, summary);
        printLines(QStringList{QString()} + summaryTable(f, config, reporting));
    }
    if (Interruption::signal())
        return Interruption::exitCode();
    return f.pass() && written ? Exit::kOk : Exit::kFailed;
}

// The summaries of several runs, as one, after checking that they may be.
int mergeSummaries(const QStringList &files, bool json, const std::optional<LoadReporting> &asked,
                   const DistributionFiles &hgrm)
{
    if (files.isEmpty())
        return usage(Sim::tr("--merge: name the files of JSON lines to combine"));
    QVector<LoadSummary> runs;
    for (const QString &file : files) {
        QString error;
        const std::optional<LoadSummary> s = readSummary(file, &error);
        if (!s)
            return usage(QStringLiteral("--merge: ") + error);
        runs << *s;
    }
    QVector<Phrase> notes;
    QString error;
    std::optional<LoadSummary> merged = mergeSummaries(runs, &notes, &error);
    if (!merged)
        return usage(QStringLiteral("--merge: ") + error);
    LoadReporting reporting = merged->reporting;
    if (asked) {
        if (!asked->thresholds.isEmpty())
            reporting.thresholds = asked->thresholds;
        reporting.percentiles = asked->percentiles;
    }
    try {
        hgrm.check(merged->config.expectReply);
    } catch (const UsageError &e) {
        return usage(e.message);
    }
    LoadFigures &f = merged->figures;
    applyThresholds(f, reporting.thresholds);
    const bool written = hgrm.write(f, merged->config.expectReply);
    if (json) {
        QJsonObject summary = summaryJson(f, merged->config, reporting);
        QJsonArray noted;
        for (const Phrase &n : notes)
            noted.append(n.english());
        summary[QStringLiteral("notes")] = noted;
        writeJsonLine(summary);
    } else {
        QStringList lines{Sim::tr("%1 run(s) combined").arg(f.runs.size())};
        for (const LoadRunInfo &r : f.runs)
            lines << Sim::tr("  %1: run %2 on %3, %4 to %5")
                         .arg(r.file, r.id, r.machine, utcText(r.startedUtcMs), utcText(r.endedUtcMs));
        for (const Phrase &n : notes)
            lines << Sim::tr("note: %1").arg(n.local());
        printLines(lines + summaryTable(f, merged->config, reporting));
    }
    return f.pass() && written ? Exit::kOk : Exit::kFailed;
}

// ADDR[:PORT] or NAME[:PORT], a name looked up (IPv4); port 0 is no port.
Destination hostOption(const QString &text)
{
    const QString option = QStringLiteral("--host");
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? text : text.left(colon);
    quint16 port = kReaderPort;
    if (colon >= 0) {
        const std::optional<quint32> p = parseWholeNumber(text.mid(colon + 1), 65535);
        if (!p || *p == 0)
            refuse(option, Sim::tr("'%1': the port is 1 to 65535").arg(text));
        port = quint16(*p);
    }
    if (name.isEmpty())
        refuse(option, Sim::tr("'%1' is not ADDR[:PORT] or NAME[:PORT]").arg(text));
    if (const std::optional<Ipv4> ip = Ipv4::parse(name))
        return Destination{ip->text(), port};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    const int failed = getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &found);
    if (failed || !found)
        refuse(option, Sim::tr("'%1': %2").arg(name, QString::fromLocal8Bit(gai_strerror(failed ? failed : EAI_NONAME))));
    const in_addr address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return Destination{addressText(address), port};
}

// An ISO 8601 date and time (its zone, or local), or HH:MM[:SS] today: ms
// since 1970, within the next day.
qint64 startAtOption(const QString &text)
{
    const QString option = QStringLiteral("--start-at");
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) {
        for (const char *form : {"H:mm:ss.zzz", "H:mm:ss", "H:mm"}) {
            const QTime time = QTime::fromString(text, QLatin1String(form));
            if (time.isValid()) {
                at = QDateTime(QDate::currentDate(), time);
                break;
            }
        }
    }
    if (!at.isValid())
        refuse(option, Sim::tr("'%1' is neither an ISO 8601 date and time (2026-12-16T12:00:00+08:00) nor "
                               "HH:MM[:SS] today")
                           .arg(text));
    const qint64 ms = at.toMSecsSinceEpoch();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (ms < now)
        refuse(option, Sim::tr("'%1' is past (%2 UTC)").arg(text, utcText(ms)));
    if (ms > now + 24LL * 3600 * 1000)
        refuse(option, Sim::tr("'%1' is more than a day ahead").arg(text));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rfidsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RFID_VERSION));
    installTranslation(QStringLiteral("rfidsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(Sim::tr(
        "Simulates network RFID card readers over UDP, for trying the commissioning tool\n"
        "and testing it without hardware. Run it where the program runs, in the same\n"
        "network namespace (its manual page shows how)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, Sim::tr("Explain everything."));
    const auto opt = [&](const QString &name, const QString &text, const QString &value = QString(),
                         const QString &def = QString()) {
        QCommandLineOption o(name, def.isEmpty() ? text : Sim::tr("%1 Default: %2.").arg(text, def),
                             value, def);
        parser.addOption(o);
        return o;
    };
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const auto reader = opt(QStringLiteral("reader"), Sim::tr("A reader, or a range of them (repeatable), e.g. 127.0.0.5, 127.0.0.5:39170, 127.0.0.5-8."), QStringLiteral("ADDR[-LAST][:PORT]"));
    const auto host = opt(QStringLiteral("host"), Sim::tr("Where power-on and card reports go."), QStringLiteral("ADDR[:PORT]"), QStringLiteral("127.0.0.1:39169"));
    const auto device = opt(QStringLiteral("device"), Sim::tr("Device number of the first reader (default: the last byte of each address)."), QStringLiteral("N"));
    const auto mask = opt(QStringLiteral("mask"), Sim::tr("Subnet mask."), QStringLiteral("A.B.C.D"), QStringLiteral("255.255.255.0"));
    const auto gateway = opt(QStringLiteral("gateway"), Sim::tr("Gateway address (default: .1 of the reader's /24)."), QStringLiteral("A.B.C.D"));
    const auto gatewayMac = opt(QStringLiteral("gateway-mac"), Sim::tr("Gateway MAC."), QStringLiteral("MAC"), QStringLiteral("02-00-00-00-00-01"));
    const auto server = opt(QStringLiteral("server"), Sim::tr("Remote server address (default: the host's)."), QStringLiteral("A.B.C.D"));
    const auto serverMac = opt(QStringLiteral("server-mac"), Sim::tr("Remote server MAC."), QStringLiteral("MAC"), QStringLiteral("02-00-00-00-00-02"));
    const auto flags33 = opt(QStringLiteral("flags33"), Sim::tr("Flag byte 33 in hex (bit 1 learn gateway MAC, bit 0 learn server MAC)."), QStringLiteral("HH"), QStringLiteral("00"));
    const auto flags34 = opt(QStringLiteral("flags34"), Sim::tr("Flag byte 34 in hex (bits 5/4/3 re-report a card left on every 10/2/1 s, 2 leave report, 1 DHCP, 0 beep)."), QStringLiteral("HH"), QStringLiteral("05"));
    const auto serial = opt(QStringLiteral("serial"), Sim::tr("Factory serial of the first reader, 4 bytes (default: from the address and port)."), QStringLiteral("XX-XX-XX-XX"));
    const auto hwSerial = opt(QStringLiteral("hw-serial"), Sim::tr("Hardware serial in hex, any length (default: 8 bytes from the address and port)."), QStringLiteral("HEX"));
    const auto repeatMs = opt(QStringLiteral("repeat-ms"), Sim::tr("Interval of resending an unacknowledged card report (with --load 250, so that a repeat comes before --ack-timeout)."), QStringLiteral("MS"), QStringLiteral("1000"));
    const auto maxRepeats = opt(QStringLiteral("max-repeats"), Sim::tr("Give a card report up after this many resends (0: never)."), QStringLiteral("N"), QStringLiteral("0"));
    const auto cardUid = opt(QStringLiteral("card-uid"), Sim::tr("Number of the IC card 'ic' presents (default: the card file's, else 01020304)."), QStringLiteral("8 HEX"));
    const auto cardFile = opt(QStringLiteral("card-file"), Sim::tr("Image of an IC card (see Cards below)."), QStringLiteral("PATH"));
    const auto idNumber = opt(QStringLiteral("id-number"), Sim::tr("Number of the ID card 'id' presents."), QStringLiteral("8 HEX"), QStringLiteral("0A0B0C0D"));
    const auto activeSectors = opt(QStringLiteral("active-sectors"), Sim::tr("Sectors sent in active read mode, from the chosen one on."), QStringLiteral("N"), QStringLiteral("1"));
    const auto unitsPerPacket = opt(QStringLiteral("units-per-packet"), Sim::tr("Sectors (48-byte units) per C3 packet."), QStringLiteral("N"), QStringLiteral("1"));
    const auto relayUnit = opt(QStringLiteral("relay-unit-ms"), Sim::tr("Milliseconds per unit of relay delay."), QStringLiteral("MS"), QStringLiteral("10"));
    const QCommandLineOption strict(QStringLiteral("strict-device-number"), Sim::tr("Refuse commands carrying another device number."));
    parser.addOption(strict);
    const QCommandLineOption gone(QStringLiteral("gone-after-params"), Sim::tr("A reader that takes a network parameters command answers and reports nothing more (a reader that never comes back)."));
    parser.addOption(gone);
    const QCommandLineOption noPowerOn(QStringLiteral("no-power-on"), Sim::tr("Do not send the device information report at start."));
    parser.addOption(noPowerOn);
    const QCommandLineOption keepRunning(QStringLiteral("keep-running"), Sim::tr("Go on when standard input ends (stop it with a signal)."));
    parser.addOption(keepRunning);
    const auto drop = opt(QStringLiteral("drop"), Sim::tr("Share of datagrams not sent."), QStringLiteral("P"), QStringLiteral("0"));
    const auto duplicate = opt(QStringLiteral("duplicate"), Sim::tr("Share of datagrams sent twice."), QStringLiteral("P"), QStringLiteral("0"));
    const auto truncate = opt(QStringLiteral("truncate"), Sim::tr("Share of datagrams cut to a random shorter length."), QStringLiteral("P"), QStringLiteral("0"));
    const auto delay = opt(QStringLiteral("delay"), Sim::tr("Share of datagrams held back 1..--delay-ms ms."), QStringLiteral("P"), QStringLiteral("0"));
    const auto delayMs = opt(QStringLiteral("delay-ms"), Sim::tr("Longest hold-back."), QStringLiteral("MS"), QStringLiteral("300"));
    const auto seed = opt(QStringLiteral("seed"), Sim::tr("Seed of the fault generator and of --arrivals poisson."), QStringLiteral("N"), QStringLiteral("1"));
    const RecordingFlags recording(Sim::tr("the JSON lines of standard output (see Recording below)"));
    recording.addTo(parser);
    const auto faultKinds = opt(QStringLiteral("fault-kinds"), Sim::tr("Only datagrams of these kinds suffer faults, e.g. C1,F2 (default: all)."), QStringLiteral("KINDS"));
    const auto load = opt(QStringLiteral("load"), Sim::tr("Test the server at --host instead of waiting for commands: the readers offer RATE card reports a second in total (see Load below)."), QStringLiteral("RATE"));
    const auto seconds = opt(QStringLiteral("seconds"), Sim::tr("With --load: how long to offer the load."), QStringLiteral("S"), QStringLiteral("10"));
    const auto ackTimeout = opt(QStringLiteral("ack-timeout"), Sim::tr("With --load: an acknowledgement later than this is missing."), QStringLiteral("MS"), QStringLiteral("1000"));
    const auto mix = opt(QStringLiteral("mix"), Sim::tr("With --load: the shares of the reports in per cent."), QStringLiteral("SHARES"), LoadMix().text());
    const QCommandLineOption expectReply(QStringLiteral("expect-reply"), Sim::tr("With --load: every card read wants the display reply, as the window sends it (the default)."));
    parser.addOption(expectReply);
    const QCommandLineOption noExpectReply(QStringLiteral("no-expect-reply"), Sim::tr("With --load: the server answers card reads with the acknowledgement alone."));
    parser.addOption(noExpectReply);
    const auto count = opt(QStringLiteral("count"), Sim::tr("With --load: offer this many reports (after the warm-up) instead of offering for --seconds."), QStringLiteral("N"));
    const auto warmup = opt(QStringLiteral("warmup"), Sim::tr("With --load: offer the load this long first and leave it out of every figure."), QStringLiteral("S"), QStringLiteral("0"));
    const auto arrivals = opt(QStringLiteral("arrivals"), Sim::tr("With --load: reports evenly spaced (constant), or at random moments of the same mean rate (poisson)."), QStringLiteral("constant|poisson"), QStringLiteral("constant"));
    const auto startAt = opt(QStringLiteral("start-at"), Sim::tr("With --load: start at this moment, ISO 8601 or HH:MM[:SS] today (several machines together)."), QStringLiteral("TIME"));
    const QCommandLineOption anySource(QStringLiteral("accept-any-source"), Sim::tr("With --load: answers from another address or port than --host are no fault."));
    parser.addOption(anySource);
    const auto percentiles = opt(QStringLiteral("percentiles"), Sim::tr("With --load or --merge: the percentiles to report."), QStringLiteral("LIST"), QStringLiteral("50,90,99,99.9"));
    const auto threshold = opt(QStringLiteral("threshold"), Sim::tr("With --load or --merge: a limit that fails the run when not met, e.g. 'ack_p99<=50ms' or 'unanswered<=0.1%' (repeatable; see Load below)."), QStringLiteral("EXPR"));
    const auto hgrm = opt(QStringLiteral("hgrm"), Sim::tr("With --load or --merge: write the latency distribution in HdrHistogram's percentile text to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption json(QStringLiteral("json"), Sim::tr("With --load or --merge: JSON lines, ending in a load_summary object."));
    parser.addOption(json);
    const QCommandLineOption merge(QStringLiteral("merge"), Sim::tr("Combine the load_summary lines of FILE... (runs on several machines against one server) and report the figures of all of them."));
    parser.addOption(merge);

    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        QTextStream out(stdout);
        out << helpText(parser, QStringLiteral("rfidsim")) << "\n\n" << fittedHelp(Sim::tr(kConsoleHelp)) << '\n';
        for (const char *section : kMoreHelp)
            out << fittedHelp(Sim::tr(section)) << "\n\n";
        return Exit::kOk;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << "rfidsim " << QCoreApplication::applicationVersion() << "\n";
        return Exit::kOk;
    }

    // What is reported, for a run and for a merge alike.
    std::optional<LoadReporting> reporting;
    DistributionFiles distribution;
    try {
        LoadReporting r;
        QString why;
        const std::optional<QVector<double>> p = LoadReporting::parsePercentiles(parser.value(percentiles), &why);
        if (!p)
            refuse(QStringLiteral("--percentiles"), why);
        r.percentiles = *p;
        for (const QString &text : parser.values(threshold)) {
            const std::optional<LoadThreshold> t = LoadThreshold::parse(text, &why);
            if (!t)
                refuse(QStringLiteral("--threshold"), why);
            r.thresholds << *t;
        }
        if (parser.isSet(merge) || parser.isSet(load) || parser.isSet(threshold) || parser.isSet(percentiles))
            reporting = r;
        distribution.path = parser.value(hgrm);
        const bool loadOrMerge = parser.isSet(load) || parser.isSet(merge);
        for (const QCommandLineOption *o : {&percentiles, &threshold, &hgrm})
            if (parser.isSet(*o) && !loadOrMerge)
                refuse(Options::name(*o), Sim::tr("goes with --load or --merge"));
        for (const QCommandLineOption *o : {&count, &warmup, &arrivals, &startAt, &anySource})
            if (parser.isSet(*o) && !parser.isSet(load))
                refuse(Options::name(*o), Sim::tr("goes with --load"));
    } catch (const UsageError &e) {
        return usage(e.message);
    }
    if (parser.isSet(merge))
        return mergeSummaries(parser.positionalArguments(), parser.isSet(json),
                              parser.isSet(threshold) || parser.isSet(percentiles) ? reporting : std::nullopt,
                              distribution);

    SimHostConfig config;
    auto wallet = std::make_shared<CardWallet>();
    std::optional<LoadConfig> loadConfig;
    try {
        const Options o(parser);
        if (!parser.positionalArguments().isEmpty())
            refuse(QString(), Sim::tr("unexpected '%1'").arg(parser.positionalArguments().first()));
        if (parser.isSet(json) && !parser.isSet(load))
            refuse(QStringLiteral("--json"), Sim::tr("goes with --load or --merge (the simulator's own output is JSON lines)"));

        QVector<Destination> endpoints;
        for (const QString &range : parser.values(reader))
            endpoints += readerRange(range);
        if (endpoints.isEmpty())
            refuse(QStringLiteral("--reader"), Sim::tr("none given: name at least one reader"));

        config.options.host = hostOption(parser.value(host));
        config.repeatMs = int(o.number(repeatMs, 1, 3600000));
        config.options.maxRepeats = int(o.number(maxRepeats, 0, 1000000));
        config.options.activeSectors = int(o.number(activeSectors, 1, 16));
        config.options.unitsPerPacket = int(o.number(unitsPerPacket, 1, 16));
        config.options.relayUnitMs = int(o.number(relayUnit, 0, 60000));
        config.options.strictDeviceNumber = parser.isSet(strict);
        config.options.goneAfterNetParams = parser.isSet(gone);
        config.faults.drop = o.share(drop);
        config.faults.duplicate = o.share(duplicate);
        config.faults.truncate = o.share(truncate);
        config.faults.delay = o.share(delay);
        config.faults.delayMs = int(o.number(delayMs, 0, 600000));
        config.faults.seed = quint32(o.number(seed, 0, 0xFFFFFFFFLL));
        for (const QString &kind : parser.value(faultKinds).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto k = hexBytes(kind.trimmed(), 1);
            if (!k)
                refuse(Options::name(faultKinds), Sim::tr("'%1' is not a kind (two hex digits)").arg(kind));
            config.faults.kinds.insert(quint8(k->at(0)));
        }
        config.powerOn = !parser.isSet(noPowerOn);
        config.keepRunning = parser.isSet(keepRunning);
        config.consoleHelp = Sim::tr(kConsoleHelp);

        if (parser.isSet(cardFile)) {
            QString error;
            const auto card = MifareCard::load(parser.value(cardFile), &error);
            if (!card)
                refuse(Options::name(cardFile), QStringLiteral("%1: %2").arg(parser.value(cardFile), error));
            wallet->put(*card);
            config.defaultIcNumber = card->uid();
        }
        if (parser.isSet(cardUid))
            config.defaultIcNumber = o.hex(cardUid, 4, Sim::tr("8 hex digits"));
        config.defaultIdNumber = o.hex(idNumber, 4, Sim::tr("8 hex digits"));

        // What every reader shares, then what counts up from the first.
        ReaderParams common;
        common.mask = o.address(mask);
        common.gatewayMac = o.hex(gatewayMac, 6, Sim::tr("a MAC of six hex bytes, e.g. 02-00-00-00-00-01"));
        common.serverMac = o.hex(serverMac, 6, Sim::tr("a MAC of six hex bytes, e.g. 02-00-00-00-00-02"));
        common.flagsLow = quint8(o.hex(flags33, 1, Sim::tr("one byte as two hex digits")).at(0));
        common.flagsHigh = quint8(o.hex(flags34, 1, Sim::tr("one byte as two hex digits")).at(0));
        common.server = parser.isSet(server) ? o.address(server) : *Ipv4::parse(config.options.host.address);
        const std::optional<Ipv4> fixedGateway = parser.isSet(gateway) ? std::optional<Ipv4>(o.address(gateway))
                                                                        : std::nullopt;
        std::optional<quint32> firstSerial;
        if (parser.isSet(serial)) {
            const QByteArray s = o.hex(serial, 4, Sim::tr("four hex bytes, e.g. 12-34-56-78"));
            firstSerial = quint32(quint8(s.at(0))) << 24 | quint32(quint8(s.at(1))) << 16
                          | quint32(quint8(s.at(2))) << 8 | quint8(s.at(3));
        }
        const std::optional<QByteArray> fixedHw =
            parser.isSet(hwSerial) ? std::optional<QByteArray>(o.hex(hwSerial, -1, Sim::tr("hex bytes")))
                                   : std::nullopt;
        const qint64 firstDevice = parser.isSet(device) ? o.number(device, 0, 65535) : -1;

        for (int i = 0; i < endpoints.size(); ++i) {
            ReaderParams p = common;
            const Ipv4 ip = *Ipv4::parse(endpoints.at(i).address);
            const auto port = quint16(endpoints.at(i).port);
            p.address = ip;
            p.port = port;
            p.deviceNo = firstDevice >= 0 ? quint16(firstDevice + i) : ip.b[3];
            p.gateway = fixedGateway ? *fixedGateway : Ipv4{{{ip.b[0], ip.b[1], ip.b[2], 1}}};
            if (firstSerial) {
                const quint32 s = *firstSerial + quint32(i);
                p.factorySerial = QByteArray::fromHex(QByteArray::number(s, 16).rightJustified(8, '0'));
            } else {
                p.factorySerial = QByteArray::fromHex("20") + QByteArray(1, char(ip.b[2]))
                                  + QByteArray(1, char(ip.b[3])) + QByteArray(1, char(port & 0xFF));
            }
            p.hardwareSerial = fixedHw ? *fixedHw : QByteArray::fromHex("4843") + ip.bytes() + uint16Bytes(port);
            config.readers << p;
        }
        if (parser.isSet(load)) {
            LoadConfig c;
            c.readers = endpoints;
            c.host = config.options.host;
            bool good = false;
            c.rate = parser.value(load).toDouble(&good);
            if (!good || !(c.rate >= 1 && c.rate <= 10000000))
                refuse(Options::name(load), Sim::tr("%1 is not a number of reports a second from 1 to 10000000")
                                                 .arg(parser.value(load)));
            const std::optional<qint64> ms = parseSeconds(parser.value(seconds));
            if (!ms || *ms < 100 || *ms > 24 * 3600 * 1000)
                refuse(Options::name(seconds), Sim::tr("%1 is not a number of seconds from 0.1 to 86400")
                                                   .arg(parser.value(seconds)));
            c.durationMs = *ms;
            if (parser.isSet(count)) {
                if (parser.isSet(seconds))
                    refuse(Options::name(count), Sim::tr("and --seconds: choose one"));
                c.count = quint64(o.number(count, 1, 1000000000000LL));
                if (double(c.count) / c.rate > 24 * 3600)
                    refuse(Options::name(count), Sim::tr("%1 reports at %2/s take more than a day").arg(c.count).arg(c.rate));
            }
            const std::optional<qint64> warm = parseSeconds(parser.value(warmup));
            if (!warm || *warm > 3600 * 1000)
                refuse(Options::name(warmup), Sim::tr("%1 is not a number of seconds from 0 to 3600").arg(parser.value(warmup)));
            c.warmupMs = *warm;
            const QString arrival = parser.value(arrivals).toLower();
            if (arrival != QLatin1String("constant") && arrival != QLatin1String("poisson"))
                refuse(Options::name(arrivals), Sim::tr("'%1' is neither constant nor poisson").arg(parser.value(arrivals)));
            c.arrivals = arrival == QLatin1String("poisson") ? Arrivals::Poisson : Arrivals::Constant;
            c.seed = config.faults.seed;
            if (parser.isSet(startAt))
                c.startAtUtcMs = startAtOption(parser.value(startAt));
            c.acceptAnySource = parser.isSet(anySource);
            // A reader's own interval, below the acknowledgement timeout: repeats are tried.
            if (parser.isSet(repeatMs))
                c.repeatMs = config.repeatMs;
            c.maxRepeats = config.options.maxRepeats;
            c.ackTimeoutMs = int(o.number(ackTimeout, 1, 3600000));
            if (parser.isSet(expectReply) && parser.isSet(noExpectReply))
                refuse(QStringLiteral("--expect-reply"), Sim::tr("and --no-expect-reply: choose one"));
            c.expectReply = !parser.isSet(noExpectReply);
            QString why;
            const std::optional<LoadMix> m = LoadMix::parse(parser.value(mix), &why);
            if (!m)
                refuse(Options::name(mix), why);
            c.mix = *m;
            distribution.check(c.expectReply);
            loadConfig = c;
        }
    } catch (const UsageError &e) {
        return usage(e.message);
    }
    if (loadConfig) {
        // Before the first socket, so that the capture sees every one.
        const auto recordingNow = SessionRecording::start(recording.read(parser));
        return runLoad(*loadConfig, *reporting, parser.isSet(json), distribution, recordingNow.get());
    }

    // Before the first socket, so that the capture sees every one; the JSON
    // log stops taking lines before it goes.
    const auto recordingNow = SessionRecording::start(recording.read(parser));
    setJsonLinesLog(recordingNow->log());
    struct Unhook { ~Unhook() { setJsonLinesLog(nullptr); } } unhook;
    SimHost simHost(config, wallet);
    if (!simHost.start())
        return Exit::kSocket;
    return app.exec();
}
