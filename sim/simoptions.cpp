/*
 * Turns the simulator's command line into a checked SimCommand. One table, simOptions(), feeds the
 * parser, the help with its defaults, and the check of which option goes with which run.
 * readSimCommand() then reads in a fixed order, since later steps build on earlier ones: a replay
 * supplies the endpoints, the readers are made from these, and the load settings copy the readers.
 * A bad value ends in refuseOption(), and the code after such a call relies on it not returning,
 * for example by dereferencing the optional just tested.
 */
#include "sim/simoptions.h"

#include "cli/cli.h"
#include "net/udpendpoint.h"
#include "sim/cardimage.h"
#include "protocol/ipv4.h"
#include "protocol/parse.h"
#include "sim/words.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <netdb.h>

namespace {

// Every reader is a socket or two: a range larger than this is a mistake.
constexpr quint32 kMaxReaders = 65536;

// Only marked for translation here; simConsoleHelp() looks the translation up when asked. The text
// itself is the lookup key, so a changed wording needs its translations updated, and a changed
// console verb needs this text changed with it.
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
    QT_TRANSLATE_NOOP("rfidsim", R"(Stages, limits, replays and reports
  --stages, --find-limit and --replay are load runs too: what Load says of
  --load, its rules, figures, thresholds and JSON holds for them.
  --stages 30s:1000,60s:5000,30s:0 ramps the offered rate in a straight line
  from 0 (or the stage before) to each stage's rate over its time, as k6's
  stages do (TIME in s, ms or m); every second's line shows the rate the
  ramp offered in it, the summary the mean.
  --find-limit runs the load for --seconds (5 unless given) at --load RATE
  (1000 unless given), then at twice the rate while the server passes (every
  rule held, every --threshold met) or half while it fails, then halves the
  gap between the highest rate that passed and the lowest that failed until
  they are within 5 %, pausing --settle seconds between runs (a run that
  failed only because the generator fell behind is tried once more). It
  prints each run, then the limit with the run that passed and the run that failed above
  it (JSON: limit_step lines and a limit_summary with both). It exits 0 when
  it found a limit, 1 when no rate passed, as Exit status says otherwise.
  --replay CAPTURE.pcap plays the card reports (C1, D1, CF, DF) of every
  reader in a capture made with --capture against --host, with their
  original spacing (--speed 10: ten times as fast; max: as fast as the
  readers can send), their card numbers and kinds. A reader of the capture
  is simulated at its own address when it is on loopback, else at 127.0.0.5,
  127.0.0.6, ... or where --map puts it, with its device number. Reports the
  capture holds twice are played once: the simulated reader repeats what is
  not acknowledged, as a reader does. The server's answers are judged as a
  load run's. A capture with no card report, a damaged file, or a capture of
  another protocol is refused with a message (exit 2).
  --report FILE.html writes the run (or the merge) as one page that needs no
  network to open: the settings, the verdict with its reasons, the rules
  with their counts, the figures, and two charts: the figures second by
  second (offered and achieved rate, acknowledgement p50, p99 and max,
  unanswered) and the latency by percentile on HdrHistogram's 1/(1-p)
  axis. With --find-limit the page shows the run that passed and the run
  that failed above it.)"),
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


using SimRun::kAnywhere;
using SimRun::kLoad;
using SimRun::kMerge;
using SimRun::kStages;
using SimRun::kLimit;
using SimRun::kReplay;
using SimRun::kLoadRuns;

// "A.B.C.D[-E.F.G.H|-N][:PORT]": one reader an address.
QVector<Destination> readerRange(const QString &range)
{
    const QString option = QStringLiteral("--reader");
    QString addresses = range;
    quint16 port = kReaderPort;
    const int colon = range.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // The parser's limit takes care of the upper end; 0 passes it and is refused by the test
        // below.
        const std::optional<quint32> p = parseWholeNumber(range.mid(colon + 1), 65535);
        if (!p || *p == 0)
            refuseOption(option, Sim::tr("'%1': the port is 1 to 65535").arg(range));
        port = quint16(*p);
        addresses = range.left(colon);
    }
    const QString firstText = addresses.section(QLatin1Char('-'), 0, 0);
    // Takes all that follows the first dash, so a text with a second dash is read as neither an
    // address nor a number and is refused.
    const QString lastText = addresses.section(QLatin1Char('-'), 1);
    const std::optional<Ipv4> first = Ipv4::parse(firstText);
    if (!first)
        refuseOption(option, Sim::tr("'%1': '%2' is not a dotted IPv4 address").arg(range, firstText));
    // Starts as a copy of the first address: with no last part the range holds one reader, and
    // with a bare number only the final byte is replaced.
    Ipv4 last = *first;
    if (!lastText.isEmpty()) {
        // A full address is tried before the short form, which covers the last byte alone and so
        // cannot leave the first address's /24.
        if (const auto full = Ipv4::parse(lastText)) {
            last = *full;
        } else if (const auto octet = parseWholeNumber(lastText, 255)) {
            last.b[3] = quint8(*octet);
        } else {
            refuseOption(option, Sim::tr("'%1': the range ends in an address or its last number").arg(range));
        }
    }
    // The order of the two tests matters, as the values are unsigned: a range running downwards
    // would wrap to a huge difference. A difference of 65535 is the largest accepted, which makes
    // 65536 readers.
    if (last.value() < first->value() || last.value() - first->value() >= kMaxReaders)
        refuseOption(option, Sim::tr("'%1': a range runs upwards and holds at most %2 readers").arg(range).arg(kMaxReaders));
    QVector<Destination> out;
    for (quint32 v = first->value(); v <= last.value(); ++v)
        out << Destination{Ipv4::fromValue(v).text(), port};
    return out;
}

// ADDR[:PORT] or NAME[:PORT], a name looked up (IPv4); port 0 is no port.
Destination hostOption(const QString &text)
{
    const QString option = QStringLiteral("--host");
    // Prepared up front because two places below refuse for the same reason.
    const QString badPort = Sim::tr("'%1': the port is 1 to 65535").arg(text);
    // No result can mean a name, or an address with a bad port; the branch below tells the two
    // apart.
    std::optional<Destination> host = parseAddressAndPort(text, kReaderPort);
    if (!host) {
        // NAME[:PORT]: the name looked up, then read as its address is.
        const QString name = text.section(QLatin1Char(':'), 0, 0);
        // The part before the colon is a proper address, so the port must be what failed, and no
        // lookup is tried.
        if (Ipv4::parse(name))
            refuseOption(option, badPort);
        if (name.isEmpty())
            refuseOption(option, Sim::tr("'%1' is not ADDR[:PORT] or NAME[:PORT]").arg(text));
        // Restricting the lookup to AF_INET is what makes the cast to sockaddr_in below valid.
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo *found = nullptr;
        // No service is passed, so the port in the result is not used; it comes from the option's
        // own text further down.
        const int failed = getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &found);
        // A success without a list has no error code of its own, so it is reported as an unknown
        // name.
        if (failed || !found)
            refuseOption(option, Sim::tr("'%1': %2").arg(name, QString::fromLocal8Bit(gai_strerror(failed ? failed : EAI_NONAME))));
        // The first address found is taken. It is copied out before freeaddrinfo() releases the
        // list it lives in.
        const in_addr address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
        host = parseAddressAndPort(addressText(address) + text.mid(name.size()), kReaderPort);
    }
    // Catches a malformed port after a name, and port 0 after either a name or an address.
    if (!host || host->port == 0)
        refuseOption(option, badPort);
    return *host;
}

// An ISO 8601 date and time (its zone, or local), or HH:MM[:SS] today: ms
// since 1970, within the next day.
qint64 startAtOption(const QString &text)
{
    const QString option = QStringLiteral("--start-at");
    // A text without a zone is read as local time, one with an offset as that offset says.
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) {
        // QTime::fromString() wants the whole text to fit the format, hence one form for each
        // precision. "H" takes the hour with or without a leading zero.
        for (const char *form : {"H:mm:ss.zzz", "H:mm:ss", "H:mm"}) {
            const QTime time = QTime::fromString(text, QLatin1String(form));
            if (time.isValid()) {
                // The date is today's, even for a time already gone: 00:10 given at 23:50 is not
                // moved to tomorrow but refused below as past.
                at = QDateTime(QDate::currentDate(), time);
                break;
            }
        }
    }
    if (!at.isValid())
        refuseOption(option, Sim::tr("'%1' is neither an ISO 8601 date and time (2026-12-16T12:00:00+08:00) nor "
                               "HH:MM[:SS] today")
                           .arg(text));
    // From here on the comparison is in milliseconds since 1970 UTC, so the zone the text was
    // written in no longer matters.
    const qint64 ms = at.toMSecsSinceEpoch();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (ms < now)
        refuseOption(option, Sim::tr("'%1' is past (%2 UTC)").arg(text, utcText(ms)));
    // A day is 24 x 3600 x 1000 = 86400000 ms; a start exactly that far ahead is still accepted.
    if (ms > now + 24LL * 3600 * 1000)
        refuseOption(option, Sim::tr("'%1' is more than a day ahead").arg(text));
    return ms;
}

} // namespace

// Built once, on the first call, and shared from then on. The order of the rows is the order in
// which options are registered. A default given here is more than help text: the parser returns it
// when the option is absent, so reading code needs no fallback for it. Rows with an empty default
// have to be asked about with isSet() first.
const QVector<SimOptionEntry> &simOptions()
{
    // The defaults as the help shows them, taken from what a run starts with.
    static const QVector<SimOptionEntry> table = [] {
    // Default-constructed settings serve as the source of the numbers, so a default changed in its
    // struct changes the help and the parsed value together.
    const SimHostConfig readers;
    const SimOptions reader;
    const FaultConfig faults;
    const LoadConfig load;
    // Joined by commas below, the same form in which a user gives the list: without --percentiles,
    // readReporting() parses this very text.
    QStringList percentiles;
    for (double p : LoadReporting().percentiles)
        percentiles << QString::number(p);
    // A row holds the name, the placeholder of its value (null for a switch), the help, the
    // default and the runs it goes with. checkRun() passes over kAnywhere rows and refuses others
    // outside their runs: --count carries kLoad alone, so it is refused together with --stages.
    return QVector<SimOptionEntry>{
    {"reader", "ADDR[-LAST][:PORT]", QT_TRANSLATE_NOOP("rfidsim", "A reader, or a range of them (repeatable), e.g. 127.0.0.5, 127.0.0.5:39170, 127.0.0.5-8."), {}, kAnywhere},
    {"host", "ADDR[:PORT]", QT_TRANSLATE_NOOP("rfidsim", "Where power-on and card reports go."), reader.host.text(), kAnywhere},
    {"device", "N", QT_TRANSLATE_NOOP("rfidsim", "Device number of the first reader (default: the last byte of each address)."), {}, kAnywhere},
    {"mask", "A.B.C.D", QT_TRANSLATE_NOOP("rfidsim", "Subnet mask."), QStringLiteral("255.255.255.0"), kAnywhere},
    {"gateway", "A.B.C.D", QT_TRANSLATE_NOOP("rfidsim", "Gateway address (default: .1 of the reader's /24)."), {}, kAnywhere},
    {"gateway-mac", "MAC", QT_TRANSLATE_NOOP("rfidsim", "Gateway MAC."), QStringLiteral("02-00-00-00-00-01"), kAnywhere},
    {"server", "A.B.C.D", QT_TRANSLATE_NOOP("rfidsim", "Remote server address (default: the host's)."), {}, kAnywhere},
    {"server-mac", "MAC", QT_TRANSLATE_NOOP("rfidsim", "Remote server MAC."), QStringLiteral("02-00-00-00-00-02"), kAnywhere},
    {"flags33", "HH", QT_TRANSLATE_NOOP("rfidsim", "Flag byte 33 in hex (bit 1 learn gateway MAC, bit 0 learn server MAC)."), QStringLiteral("00"), kAnywhere},
    {"flags34", "HH", QT_TRANSLATE_NOOP("rfidsim", "Flag byte 34 in hex (bits 5/4/3 re-report a card left on every 10/2/1 s, 2 leave report, 1 DHCP, 0 beep)."), QStringLiteral("05"), kAnywhere},
    {"serial", "XX-XX-XX-XX", QT_TRANSLATE_NOOP("rfidsim", "Factory serial of the first reader, 4 bytes (default: from the address and port)."), {}, kAnywhere},
    {"hw-serial", "HEX", QT_TRANSLATE_NOOP("rfidsim", "Hardware serial in hex, any length (default: 8 bytes from the address and port)."), {}, kAnywhere},
    {"repeat-ms", "MS", QT_TRANSLATE_NOOP("rfidsim", "Interval of resending an unacknowledged card report (with --load 250, so that a repeat comes before --ack-timeout)."), QString::number(readers.repeatMs), kAnywhere},
    {"max-repeats", "N", QT_TRANSLATE_NOOP("rfidsim", "Give a card report up after this many resends (0: never)."), QString::number(reader.maxRepeats), kAnywhere},
    {"card-uid", "8 HEX", QT_TRANSLATE_NOOP("rfidsim", "Number of the IC card 'ic' presents (default: the card file's, else 01020304)."), {}, kAnywhere},
    {"card-file", "PATH", QT_TRANSLATE_NOOP("rfidsim", "Image of an IC card (see Cards below)."), {}, kAnywhere},
    {"id-number", "8 HEX", QT_TRANSLATE_NOOP("rfidsim", "Number of the ID card 'id' presents."), QString::fromLatin1(readers.defaultIdNumber.toHex().toUpper()), kAnywhere},
    {"active-sectors", "N", QT_TRANSLATE_NOOP("rfidsim", "Sectors sent in active read mode, from the chosen one on."), QString::number(reader.activeSectors), kAnywhere},
    {"units-per-packet", "N", QT_TRANSLATE_NOOP("rfidsim", "Sectors (48-byte units) per C3 packet."), QString::number(reader.unitsPerPacket), kAnywhere},
    {"relay-unit-ms", "MS", QT_TRANSLATE_NOOP("rfidsim", "Milliseconds per unit of relay delay."), QString::number(reader.relayUnitMs), kAnywhere},
    {"strict-device-number", nullptr, QT_TRANSLATE_NOOP("rfidsim", "Refuse commands carrying another device number."), {}, kAnywhere},
    {"gone-after-params", nullptr, QT_TRANSLATE_NOOP("rfidsim", "A reader that takes a network parameters command answers and reports nothing more (a reader that never comes back)."), {}, kAnywhere},
    {"no-power-on", nullptr, QT_TRANSLATE_NOOP("rfidsim", "Do not send the device information report at start."), {}, kAnywhere},
    {"keep-running", nullptr, QT_TRANSLATE_NOOP("rfidsim", "Go on when standard input ends (stop it with a signal)."), {}, kAnywhere},
    {"drop", "P", QT_TRANSLATE_NOOP("rfidsim", "Share of datagrams not sent."), QString::number(faults.drop), kAnywhere},
    {"duplicate", "P", QT_TRANSLATE_NOOP("rfidsim", "Share of datagrams sent twice."), QString::number(faults.duplicate), kAnywhere},
    {"truncate", "P", QT_TRANSLATE_NOOP("rfidsim", "Share of datagrams cut to a random shorter length."), QString::number(faults.truncate), kAnywhere},
    {"delay", "P", QT_TRANSLATE_NOOP("rfidsim", "Share of datagrams held back 1..--delay-ms ms."), QString::number(faults.delay), kAnywhere},
    {"delay-ms", "MS", QT_TRANSLATE_NOOP("rfidsim", "Longest hold-back."), QString::number(faults.delayMs), kAnywhere},
    {"seed", "N", QT_TRANSLATE_NOOP("rfidsim", "Seed of the fault generator and of --arrivals poisson."), QString::number(faults.seed), kAnywhere},
    // --capture and --log, declared once for every program, come here.
    {nullptr, nullptr, nullptr, {}, kAnywhere},
    {"fault-kinds", "KINDS", QT_TRANSLATE_NOOP("rfidsim", "Only datagrams of these kinds suffer faults, e.g. C1,F2 (default: all)."), {}, kAnywhere},
    {"load", "RATE", QT_TRANSLATE_NOOP("rfidsim", "Test the server at --host instead of waiting for commands: the readers offer RATE card reports a second in total (see Load below)."), {}, kAnywhere},
    {"seconds", "S", QT_TRANSLATE_NOOP("rfidsim", "With --load: how long to offer the load."), QString::number(double(load.durationMs) / 1000), kLoad | kLimit},
    {"ack-timeout", "MS", QT_TRANSLATE_NOOP("rfidsim", "With --load: an acknowledgement later than this is missing."), QString::number(load.ackTimeoutMs), kAnywhere},
    {"mix", "SHARES", QT_TRANSLATE_NOOP("rfidsim", "With --load: the shares of the reports in per cent."), LoadMix().text(), kLoad | kStages | kLimit},
    {"expect-reply", nullptr, QT_TRANSLATE_NOOP("rfidsim", "With --load: every card read wants the display reply, as the window sends it (the default)."), {}, kAnywhere},
    {"no-expect-reply", nullptr, QT_TRANSLATE_NOOP("rfidsim", "With --load: the server answers card reads with the acknowledgement alone."), {}, kAnywhere},
    {"count", "N", QT_TRANSLATE_NOOP("rfidsim", "With --load: offer this many reports (after the warm-up) instead of offering for --seconds."), {}, kLoad},
    {"warmup", "S", QT_TRANSLATE_NOOP("rfidsim", "With --load: offer the load this long first and leave it out of every figure."), QString::number(double(load.warmupMs) / 1000), kLoad | kLimit},
    {"arrivals", "constant|poisson", QT_TRANSLATE_NOOP("rfidsim", "With --load: reports evenly spaced (constant), or at random moments of the same mean rate (poisson)."), QStringLiteral("constant"), kLoad | kStages | kLimit},
    {"start-at", "TIME", QT_TRANSLATE_NOOP("rfidsim", "With --load: start at this moment, ISO 8601 or HH:MM[:SS] today (several machines together)."), {}, kLoad | kStages | kReplay},
    {"accept-any-source", nullptr, QT_TRANSLATE_NOOP("rfidsim", "With --load: answers from another address or port than --host are no fault."), {}, kLoadRuns},
    {"stages", "STAGES", QT_TRANSLATE_NOOP("rfidsim", "Test the server at --host with a ramp instead of one rate: TIME:RATE,... e.g. 30s:1000,60s:5000,30s:0, each stage moving the offered rate in a straight line to its RATE (see Stages below)."), {}, kAnywhere},
    {"find-limit", nullptr, QT_TRANSLATE_NOOP("rfidsim", "Find the highest rate at which the server at --host still passes (every rule and --threshold), by runs of --seconds (5 unless given) from --load RATE (1000 unless given) up (see Stages below)."), {}, kAnywhere},
    {"settle", "S", QT_TRANSLATE_NOOP("rfidsim", "With --find-limit: the pause between its runs, for the server to settle."), QString::number(double(LimitSearch().settleMs) / 1000), kLimit},
    {"replay", "CAPTURE.pcap", QT_TRANSLATE_NOOP("rfidsim", "Play the readers' side of a capture made with --capture (by the window, rfidctl or rfidsim) against the server at --host, and judge its answers as --load does (see Stages below)."), {}, kAnywhere},
    {"map", "FROM=TO", QT_TRANSLATE_NOOP("rfidsim", "With --replay: simulate the capture's reader FROM (ADDR or ADDR:PORT) at TO (repeatable; by default loopback addresses stay, others take 127.0.0.5, 127.0.0.6, ...)."), {}, kReplay},
    {"speed", "N|max", QT_TRANSLATE_NOOP("rfidsim", "With --replay: play the capture N times as fast, or as fast as the readers can send (max)."), QString::number(SimCommand().replaySpeed), kReplay},
    {"report", "FILE.html", QT_TRANSLATE_NOOP("rfidsim", "With a load run or --merge: write one self-contained HTML page with the settings, the verdict, the rules and two charts."), {}, kLoadRuns | kMerge},
    {"percentiles", "LIST", QT_TRANSLATE_NOOP("rfidsim", "With --load or --merge: the percentiles to report."), percentiles.join(QLatin1Char(',')), kLoadRuns | kMerge},
    {"threshold", "EXPR", QT_TRANSLATE_NOOP("rfidsim", "With --load or --merge: a limit that fails the run when not met, e.g. 'ack_p99<=50ms' or 'unanswered<=0.1%' (repeatable; see Load below)."), {}, kLoadRuns | kMerge},
    {"hgrm", "FILE", QT_TRANSLATE_NOOP("rfidsim", "With --load or --merge: write the latency distribution in HdrHistogram's percentile text to FILE."), {}, kLoadRuns | kMerge},
    {"json", nullptr, QT_TRANSLATE_NOOP("rfidsim", "With --load or --merge: JSON lines, ending in a load_summary object."), {}, kLoadRuns | kMerge},
    {"merge", nullptr, QT_TRANSLATE_NOOP("rfidsim", "Combine the load_summary lines of FILE... (runs on several machines against one server) and report the figures of all of them."), {}, kAnywhere},
    };
    }();
    return table;
}

// Translated on each call, so the text follows the translator installed at that moment. It serves
// both the console's help command and the long help.
QString simConsoleHelp()
{
    return Sim::tr(kConsoleHelp);
}

// Keeps the order of kMoreHelp, in which help() prints the sections after the options and the
// console commands.
QStringList simHelpSections()
{
    QStringList out;
    for (const char *section : kMoreHelp)
        out << Sim::tr(section);
    return out;
}

// ------------------------------------------------------------ the parser

SimCommandLine::SimCommandLine()
    : m_recording(Sim::tr("the JSON lines of standard output (see Recording below)"))
{
    m_parser.setApplicationDescription(Sim::tr(
        "Simulates network RFID card readers over UDP, for trying the commissioning tool\n"
        "and testing it without hardware. Run it where the program runs, in the same\n"
        "network namespace (its manual page shows how)."));
    // Added as an ordinary option because help() puts together its own, longer text.
    // QCommandLineParser::parse() does not act on this option or on --version, so the caller has
    // to ask for them.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, Sim::tr("Explain everything."));
    m_parser.addOption(help);
    m_parser.addVersionOption();
    for (const SimOptionEntry &entry : simOptions()) {
        // The nameless row marks the place where the recording options are put in, so they appear
        // at that point among the others.
        if (!entry.name) {
            m_recording.addTo(m_parser);
            continue;
        }
        // The table holds untranslated text; the translation is looked up as the option is made,
        // so a translator must be installed before a SimCommandLine is constructed.
        const QString text = Sim::tr(entry.help);
        // The default is mentioned just where there is one, as in "Longest hold-back. Default:
        // ...". A null placeholder becomes an empty value name, which is how QCommandLineOption
        // knows a switch that takes no value.
        QCommandLineOption o(QString::fromLatin1(entry.name),
                             entry.defaultValue.isEmpty() ? text : Sim::tr("%1 Default: %2.").arg(text, entry.defaultValue),
                             entry.value ? QString::fromLatin1(entry.value) : QString(), entry.defaultValue);
        m_parser.addOption(o);
    }
}

// Uses the parser's parse(), not process(), which would print and end the program by itself. This
// needs to have run before the getters below mean anything; *error is set on failure alone.
bool SimCommandLine::parse(const QStringList &arguments, QString *error)
{
    if (m_parser.parse(arguments))
        return true;
    *error = m_parser.errorText();
    return false;
}

// The option list comes first, then the console commands, then the sections; console text and
// sections pass through fittedHelp(), the option list through helpText().
QString SimCommandLine::help() const
{
    QString out = helpText(m_parser, QStringLiteral("rfidsim")) + QStringLiteral("\n\n")
                  + fittedHelp(simConsoleHelp()) + QLatin1Char('\n');
    for (const QString &section : simHelpSections())
        out += fittedHelp(section) + QStringLiteral("\n\n");
    return out;
}

// True only if the user gave the option: a default from the table does not count. Code below
// relies on this to tell a chosen value from an untouched one.
bool SimCommandLine::isSet(const char *name) const
{
    return m_parser.isSet(QLatin1String(name));
}

// If the option was given several times the last value wins; if it was not given, the table's
// default is returned, or an empty string.
QString SimCommandLine::value(const char *name) const
{
    return m_parser.value(QLatin1String(name));
}

// For repeatable options, in the order given. An option that is absent and has no default gives an
// empty list, so loops over it simply do nothing.
QStringList SimCommandLine::values(const char *name) const
{
    return m_parser.values(QLatin1String(name));
}

namespace {
QString dashed(const char *name)
{
    return QStringLiteral("--") + QLatin1String(name);
}
} // namespace

// The limits also guard the caller's cast: many callers narrow the result to int, quint16 or
// quint32, so max must fit the type it ends up in.
qint64 SimCommandLine::number(const char *name, qint64 min, qint64 max) const
{
    return Checked::number(dashed(name), value(name), min, max);
}

// A default from the table passes through the same check as a value typed by the user, here and in
// the getters that follow.
double SimCommandLine::real(const char *name, double min, double max) const
{
    return Checked::real(dashed(name), value(name), min, max);
}

double SimCommandLine::share(const char *name) const
{
    return Checked::share(dashed(name), value(name));
}

// Limits are in seconds but the result is in milliseconds, ready for the fields ending in Ms: "30"
// gives 30000.
qint64 SimCommandLine::seconds(const char *name, double minS, double maxS) const
{
    return Checked::seconds(dashed(name), value(name), minS, maxS);
}

Ipv4 SimCommandLine::address(const char *name) const
{
    return Checked::address(dashed(name), value(name));
}

// The size counts bytes, not digits, and -1 takes any length. Callers index straight into the
// result, as in at(0) to at(3) for the serial, and so depend on the size being enforced. The last
// argument describes the expected form for the message.
QByteArray SimCommandLine::hex(const char *name, int size, const QString &what) const
{
    return Checked::hex(dashed(name), value(name), size, what);
}

QString SimCommandLine::choice(const char *name, const QStringList &choices) const
{
    return Checked::choice(dashed(name), value(name), choices);
}

namespace {
// The runs other than the readers', by the option that asks for each, in the
// order they are named; when several are asked for, the last is the run.
const std::pair<unsigned, const char *> kRuns[] = {{SimRun::kLoad, "load"},       {SimRun::kStages, "stages"},
                                                   {SimRun::kLimit, "find-limit"}, {SimRun::kReplay, "replay"},
                                                   {SimRun::kMerge, "merge"}};
} // namespace

// The result is a single run bit, not a mask of those asked for. Because a later entry of kRuns
// overwrites an earlier one, --load with --find-limit is a limit search; moving "load" behind
// "find-limit" in that list would break this.
unsigned SimCommandLine::run() const
{
    // checkRun() refuses two of them.
    unsigned out = SimRun::kReaders;
    for (const auto &r : kRuns)
        if (isSet(r.second))
            out = r.first;
    return out;
}

void SimCommandLine::checkRun() const
{
    const unsigned now = run();
    // Two runs at once: say which, the run first.
    QStringList set;
    // Walked backwards so that the first name collected is the run that run() settled on: --stages
    // with --merge gives --merge, then --stages.
    for (auto r = std::rbegin(kRuns); r != std::rend(kRuns); ++r)
        if (isSet(r->second))
            set << dashed(r->second);
    // --load gives --find-limit its first rate.
    if (set.size() == 2 && set.contains(QStringLiteral("--find-limit")) && set.contains(QStringLiteral("--load")))
        set.removeAll(QStringLiteral("--load"));
    // Names the first two even when more were given. A third run beside --find-limit and --load
    // ends here too, since that pair is excused only when it stands alone.
    if (set.size() > 1)
        refuseOption(set.at(0), Sim::tr("and %1: choose one").arg(set.at(1)));
    // The second check: options given for a run they do not belong to. It stops at the first
    // offender, in table order.
    for (const SimOptionEntry &entry : simOptions()) {
        if (!entry.name || entry.goes == SimRun::kAnywhere || (entry.goes & now) || !isSet(entry.name))
            continue;
        // Collects the runs this option would go with. A restricted row must therefore carry at
        // least one run of kRuns, as the code below takes the list's last element.
        QStringList names;
        for (const auto &r : kRuns)
            if (entry.goes & r.first)
                names << dashed(r.second);
        // Joins the names as a sentence would: --warmup gives "--load or --find-limit", and --mix
        // gives "--load, --stages or --find-limit".
        const QString list = names.size() == 1 ? names.first()
                                               : Sim::tr("%1 or %2").arg(QStringList(names.mid(0, names.size() - 1))
                                                                             .join(QStringLiteral(", ")),
                                                                         names.last());
        refuseOption(QStringLiteral("--") + QLatin1String(entry.name), Sim::tr("goes with %1").arg(list));
    }
}

// ----------------------------------------------------------- the reading

namespace {

// What is reported, for a run and for a merge alike.
void readReporting(const SimCommandLine &line, SimCommand *c)
{
    // Set by whichever parse fails and passed on as the reason.
    QString why;
    // Needs no isSet(): without the option the table's default list is parsed, so the percentiles
    // are filled in for whatever run follows.
    const std::optional<QVector<double>> p = LoadReporting::parsePercentiles(line.value("percentiles"), &why);
    if (!p)
        refuseOption(QStringLiteral("--percentiles"), why);
    c->reporting.percentiles = *p;
    // Repeated --threshold options add up; none replaces an earlier one.
    for (const QString &text : line.values("threshold")) {
        const std::optional<LoadThreshold> t = LoadThreshold::parse(text, &why);
        if (!t)
            refuseOption(QStringLiteral("--threshold"), why);
        c->reporting.thresholds << *t;
    }
    // Remembers that the user chose something here, which the percentiles alone cannot show, as
    // they are filled in either way.
    c->reportingAsked = line.isSet("threshold") || line.isSet("percentiles");
    c->hgrm = line.value("hgrm");
}

// The capture to replay, and where its readers are simulated.
void readReplay(const SimCommandLine &line, SimCommand *c, QVector<Destination> *endpoints)
{
    QString why;
    // The mappings and the speed are read before the capture, so a mistake in them is named
    // without loading the file.
    QVector<ReplayMapping> maps;
    for (const QString &text : line.values("map")) {
        const std::optional<ReplayMapping> m = ReplayMapping::parse(text, &why);
        if (!m)
            refuseOption(QStringLiteral("--map"), why);
        maps << *m;
    }
    const QString speed = line.value("speed");
    const bool max = speed.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0;
    // The 1 is only there to give the variable a value when "max" was asked for, in any case of
    // letters; the stored speed is then 0.
    const double factor = max ? 1 : line.real("speed", 0.001, 1000000);
    std::optional<ReplayCapture> capture = readReplayCapture(line.value("replay"), &why);
    if (!capture)
        refuseOption(QStringLiteral("--replay"), why);
    *endpoints = mapReaders(capture->readers, maps);
    // The endpoints come from this capture's reader list, and readReaders() looks up device
    // numbers in it by the same index, so the two must keep their order.
    c->replay = capture;
    // Zero stands for as fast as possible, which readLoad() tests for. A number typed by the user
    // cannot be mistaken for it, because the lower limit is 0.001.
    c->replaySpeed = max ? 0 : factor;
}

// The readers' identities as given; the rest from where each listens.
IdentityChoice readIdentity(const SimCommandLine &line)
{
    // Fields not given keep their initial state, which leaves them for identify() to settle for
    // each endpoint.
    IdentityChoice given;
    if (line.isSet("serial")) {
        const QByteArray s = line.hex("serial", 4, Sim::tr("four hex bytes, e.g. 12-34-56-78"));
        // The first byte is the most significant: 12-34-56-78 becomes 0x12345678. The cast to
        // quint8 keeps bytes of 0x80 and above from being sign-extended where char is signed, and
        // the one to quint32 keeps the shift by 24 out of signed arithmetic.
        given.firstSerial = quint32(quint8(s.at(0))) << 24 | quint32(quint8(s.at(1))) << 16
                            | quint32(quint8(s.at(2))) << 8 | quint8(s.at(3));
    }
    if (line.isSet("hw-serial"))
        given.hardwareSerial = line.hex("hw-serial", -1, Sim::tr("hex bytes"));
    if (line.isSet("device"))
        given.firstDevice = quint16(line.number("device", 0, 65535));
    return given;
}

void readReaders(const SimCommandLine &line, const QVector<Destination> &endpoints, SimCommand *c)
{
    SimHostConfig &config = c->readers;
    // Comes first because the default server address further down is taken from it. A name has
    // been looked up by then, so the address is numeric.
    config.options.host = hostOption(line.value("host"));
    // Holds 1000 when the option is absent, the interval of readers run by hand. readLoad()
    // therefore takes it over only if the user gave it.
    config.repeatMs = int(line.number("repeat-ms", 1, 3600000));
    config.options.maxRepeats = int(line.number("max-repeats", 0, 1000000));
    config.options.activeSectors = int(line.number("active-sectors", 1, 16));
    config.options.unitsPerPacket = int(line.number("units-per-packet", 1, 16));
    config.options.relayUnitMs = int(line.number("relay-unit-ms", 0, 60000));
    config.options.strictDeviceNumber = line.isSet("strict-device-number");
    config.options.goneAfterNetParams = line.isSet("gone-after-params");
    // Read for a load run as well, as this function serves each run except a merge.
    config.faults.drop = line.share("drop");
    config.faults.duplicate = line.share("duplicate");
    config.faults.truncate = line.share("truncate");
    config.faults.delay = line.share("delay");
    config.faults.delayMs = int(line.number("delay-ms", 0, 600000));
    // The upper limit, 4294967295, is the largest quint32, so the cast loses nothing. readLoad()
    // takes the same seed for its random arrivals.
    config.faults.seed = quint32(line.number("seed", 0, 0xFFFFFFFFLL));
    // "C1, F2" puts 0xC1 and 0xF2 into the set: blanks around a kind are trimmed and empty parts
    // between commas skipped. Without the option the set stays empty, which stands for all kinds.
    for (const QString &kind : line.value("fault-kinds").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QByteArray k = Checked::hex(QStringLiteral("--fault-kinds"), kind.trimmed(), 1,
                                          Sim::tr("a kind (two hex digits)"));
        config.faults.kinds.insert(quint8(k.at(0)));
    }
    config.powerOn = !line.isSet("no-power-on");
    config.keepRunning = line.isSet("keep-running");
    config.consoleHelp = simConsoleHelp();

    // Made even when no card file is given, since SimHost passes it to its readers. They share
    // this one wallet, which is how a card keeps its contents from one reader to another.
    c->wallet = std::make_shared<CardWallet>();
    if (line.isSet("card-file")) {
        QString error;
        const auto card = MifareCard::load(line.value("card-file"), &error);
        if (!card)
            refuseOption(QStringLiteral("--card-file"), QStringLiteral("%1: %2").arg(line.value("card-file"), error));
        c->wallet->put(*card);
        // The order of the next steps decides which number wins: the built-in 01020304 stands
        // unless a card file replaces it, and --card-uid, read after that, overrides both.
        config.defaultIcNumber = card->uid();
    }
    if (line.isSet("card-uid"))
        config.defaultIcNumber = line.hex("card-uid", 4, Sim::tr("8 hex digits"));
    // Has a default in the table, so it can be read without asking whether it was given;
    // --card-uid has none and cannot.
    config.defaultIdNumber = line.hex("id-number", 4, Sim::tr("8 hex digits"));

    // What every reader shares, then who each one is.
    ReaderParams common;
    common.mask = line.address("mask");
    common.gatewayMac = line.hex("gateway-mac", 6, Sim::tr("a MAC of six hex bytes, e.g. 02-00-00-00-00-01"));
    common.serverMac = line.hex("server-mac", 6, Sim::tr("a MAC of six hex bytes, e.g. 02-00-00-00-00-02"));
    common.flagsLow = quint8(line.hex("flags33", 1, Sim::tr("one byte as two hex digits")).at(0));
    common.flagsHigh = quint8(line.hex("flags34", 1, Sim::tr("one byte as two hex digits")).at(0));
    // Dereferenced without a test because hostOption() only returns an address that has been
    // parsed.
    common.server = line.isSet("server") ? line.address("server") : *Ipv4::parse(config.options.host.address);
    // Left empty when not given, since the default depends on each reader's own address and is not
    // known yet.
    const std::optional<Ipv4> fixedGateway =
        line.isSet("gateway") ? std::optional<Ipv4>(line.address("gateway")) : std::nullopt;
    const IdentityChoice given = readIdentity(line);
    for (int i = 0; i < endpoints.size(); ++i) {
        ReaderParams p = common;
        // Must run before the gateway is worked out, which reads the address from the same
        // parameters. The index is passed so that identities can count up from the first reader's.
        p.identify(endpoints.at(i), i, given);
        p.gateway = fixedGateway ? *fixedGateway : Ipv4{{{p.address.b[0], p.address.b[1], p.address.b[2], 1}}};
        // A replayed reader keeps the device number it had in the capture.
        if (c->replay)
            p.deviceNo = c->replay->readers.at(i).deviceNo;
        // With no endpoints the loop adds nothing, and readSimCommand() refuses that at its very
        // end.
        config.readers << p;
    }
}

// Starts from the readers' settings, so readReaders() must have filled c before this is called.
// Stages and a limit search adjust the result afterwards in readSimCommand().
LoadConfig readLoad(const SimCommandLine &line, const SimCommand &c)
{
    LoadConfig l;
    l.readers = c.readers.readers;
    l.readerOptions = c.readers.options;
    l.host = c.readers.options.host;
    // --load has no default in the table, so reading it when absent would be refused. Otherwise
    // LoadConfig's own rate stands until a replay or stages put theirs in its place.
    if (line.isSet("load") || c.run == SimRun::kLoad)
        l.rate = line.real("load", 1, 10000000);
    l.durationMs = line.seconds("seconds", 0.1, 86400);
    // Offering for a time and offering a number exclude each other. isSet() is needed for the
    // test, as --seconds has a value even when it was not given.
    if (line.isSet("count")) {
        if (line.isSet("seconds"))
            refuseOption(QStringLiteral("--count"), Sim::tr("and --seconds: choose one"));
        l.count = quint64(line.number("count", 1, 1000000000000LL));
        // Example at 100 reports a second: 8000000 take 80000 s and pass, 10000000 take 100000 s
        // and are refused, as a day has 86400.
        if (double(l.count) / l.rate > 24 * 3600)
            refuseOption(QStringLiteral("--count"), Sim::tr("%1 reports at %2/s take more than a day").arg(l.count).arg(l.rate));
    }
    l.warmupMs = line.seconds("warmup", 0, 3600);
    // choice() admits just the two words, so whatever is not "poisson" here is "constant".
    l.arrivals = line.choice("arrivals", {QStringLiteral("constant"), QStringLiteral("poisson")})
                         == QLatin1String("poisson")
                     ? Arrivals::Poisson
                     : Arrivals::Constant;
    // One --seed drives both the faults and the random gaps, so a single number repeats both.
    l.seed = c.readers.faults.seed;
    if (line.isSet("start-at"))
        l.startAtUtcMs = startAtOption(line.value("start-at"));
    l.acceptAnySource = line.isSet("accept-any-source");
    // A reader's own interval, below the acknowledgement timeout: repeats are tried.
    if (line.isSet("repeat-ms"))
        l.repeatMs = c.readers.repeatMs;
    l.maxRepeats = c.readers.options.maxRepeats;
    // Read before a replay is looked at, because the capture's script changes neither the timeout
    // nor the number of repeats.
    l.ackTimeoutMs = int(line.number("ack-timeout", 1, 3600000));
    // Both switches exist so that the default can be spelled out; giving both is contradictory and
    // refused.
    if (line.isSet("expect-reply") && line.isSet("no-expect-reply"))
        refuseOption(QStringLiteral("--expect-reply"), Sim::tr("and --no-expect-reply: choose one"));
    l.expectReply = !line.isSet("no-expect-reply");
    QString why;
    // The table's default is LoadMix's own text, so an absent option goes through the same parser
    // as a typed one.
    const std::optional<LoadMix> m = LoadMix::parse(line.value("mix"), &why);
    if (!m)
        refuseOption(QStringLiteral("--mix"), why);
    l.mix = *m;
    if (c.replay) {
        // The capture's reports, at its pace or faster; each reader with
        // the device number it had.
        auto script = std::make_shared<QVector<ScriptedReport>>(c.replay->reports);
        const double speed = c.replaySpeed;
        // At speed 10 a report due after 2000000000 ns becomes due after 200000000 ns; at 0.5 it
        // would be due after 4000000000 ns. Speed 0 leaves the times alone, and the flag set next
        // tells the run to go as fast as it can.
        if (speed > 0)
            for (ScriptedReport &r : *script)
                r.atNs = quint64(double(r.atNs) / speed);
        l.asFastAsPossible = speed <= 0;
        l.mix.repeat = 0;   // a replay repeats only what its server leaves unacknowledged
        l.script = script;
        // Replaces what --seconds or LoadConfig had set: a replay is over when its script is, so
        // count and duration both come from the reports.
        l.count = quint64(script->size());
        // Needs at least one report, with the latest at the end of the script. The division rounds
        // down, so 1 ms is added to keep the last report inside: one due at 2500000 ns gives 2 + 1
        // = 3 ms.
        l.durationMs = qint64(script->last().atNs / 1000000) + 1;
        // At least a millisecond, so that a script whose last report is due at 0 does not divide
        // by zero.
        const double span = std::max(0.001, double(script->last().atNs) / 1e9);
        // The mean rate: 500 reports with the last due after 10 s make 50 a second. At full speed
        // the number of reports stands in for it, and the result is kept at 1 or above.
        l.rate = std::max(1.0, l.asFastAsPossible ? double(script->size()) : double(script->size()) / span);
        l.replayed = speed > 0 ? Sim::tr("%1 at %2x").arg(line.value("replay")).arg(speed)
                               : Sim::tr("%1 as fast as possible").arg(line.value("replay"));
    }
    return l;
}

} // namespace

// Gives back a complete command or does not return. The order of the steps decides which mistake
// is named first when there are several.
SimCommand readSimCommand(const SimCommandLine &line)
{
    SimCommand c;
    c.run = line.run();
    c.json = line.isSet("json");
    // Comes before the merge branch returns, as a merge reports percentiles and thresholds too.
    readReporting(line, &c);
    line.checkRun();
    // A page that cannot be written is refused before the run, not after.
    if (line.isSet("report")) {
        c.report = line.value("report");
        // Opened for appending, so that trying the path leaves the contents of a page from an
        // earlier run untouched.
        QFile page(c.report);
        // Has to be asked before open(), which creates a missing file; afterwards the answer would
        // be yes in both cases.
        const bool existed = page.exists();
        if (!page.open(QIODevice::WriteOnly | QIODevice::Append))
            refuseOption(QStringLiteral("--report"), QStringLiteral("%1: %2").arg(c.report, page.errorString()));
        // Only tried: nothing is left behind when the command is refused later.
        page.close();
        if (!existed)
            page.remove();
    }
    // A merge works on files alone, so it returns here with readers, load and recording left at
    // their defaults.
    if (c.run == SimRun::kMerge) {
        c.mergeFiles = line.positional();
        if (c.mergeFiles.isEmpty())
            refuseOption(QStringLiteral("--merge"), Sim::tr("name the files of JSON lines to combine"));
        return c;
    }
    // Only a merge takes words without a dash; there is no option to blame here, hence the empty
    // name.
    if (!line.positional().isEmpty())
        refuseOption(QString(), Sim::tr("unexpected '%1'").arg(line.positional().first()));
    // Filled either from the capture or from --reader, never from both, as the check below refuses
    // the combination.
    QVector<Destination> endpoints;
    if (c.run == SimRun::kReplay) {
        if (line.isSet("reader"))
            refuseOption(QStringLiteral("--reader"), Sim::tr("not with --replay: the capture's readers are simulated (--map "
                                                       "places them)"));
        readReplay(line, &c, &endpoints);
    }
    for (const QString &range : line.values("reader"))
        endpoints += readerRange(range);
    // Every value given is checked before the readers are asked for, so that
    // a faulty value is named whether or not the readers are there yet.
    readReaders(line, endpoints, &c);
    // Follows readReaders(), whose results it copies. For the readers' own run c.load stays unset,
    // so the stages and limit branches may use it only because they are load runs themselves.
    if (c.run & SimRun::kLoadRuns)
        c.load = readLoad(line, c);
    if (c.run == SimRun::kStages) {
        QString why;
        const std::optional<QVector<LoadStage>> stages = LoadStage::parseList(line.value("stages"), &why);
        if (!stages)
            refuseOption(QStringLiteral("--stages"), why);
        // The stages replace the duration and rate that readLoad() put in.
        // "30s:1000,60s:5000,30s:0" gives 30000 + 60000 + 30000 = 120000 ms and, as rate, the
        // highest target, 5000.
        c.load->stages = *stages;
        c.load->durationMs = 0;
        c.load->rate = 0;
        for (const LoadStage &st : *stages) {
            c.load->durationMs += st.durationMs;
            c.load->rate = std::max(c.load->rate, st.target);
        }
    }
    if (c.run == SimRun::kLimit) {
        // With --find-limit, --load means the first rate to try, not a fixed one; without it the
        // search keeps its own starting rate.
        c.limit.startRate = line.isSet("load") ? c.load->rate : c.limit.startRate;
        c.limit.settleMs = line.seconds("settle", 0, 3600);
        // A search makes many runs, so each is 5 s long unless --seconds was given. The table's
        // default, already in durationMs by now, is meant for a single run.
        if (!line.isSet("seconds"))
            c.load->durationMs = 5000;
    }
    // Read from the parser directly, since the recording options were added by their own class and
    // are not rows of the table.
    c.recording = line.recording().read(line.parser());
    // Left until last on purpose of the order explained above; it also ensures that a returned
    // command other than a merge has at least one reader.
    if (endpoints.isEmpty())
        refuseOption(QStringLiteral("--reader"), Sim::tr("none given: name at least one reader"));
    return c;
}
