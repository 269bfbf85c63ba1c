// The load and conformance test of a server the readers report to: many
// simulated readers, each its own socket and address, offering card reports
// at a rate in total (open loop: a report's latency counts from when it was
// due, so a server that stalls is not hidden by a generator that waits for
// it), repeating what goes unacknowledged as a reader does, and checking
// every answer against the rules a server must keep. One thread, one
// schedule, batches of datagrams in and out, no allocation per report.
//
// Its settings (LoadConfig), the figures of each second and of the whole run
// (LoadFigures with its series) are plain values: a caller drives runs with
// the first and reads the others, printed or not.
#pragma once

#include "cli/phrase.h"
#include "protocol/kinds.h"
#include "protocol/wire.h"
#include "sim/latency.h"
#include "sim/readerparams.h"
#include "sim/simreader.h"

#include <QString>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The shares of the reports, in per cent of all of them: new card reads and
// leaves by kind, and the share whose first acknowledgement the reader takes
// as lost, so that it sends the report again after the repeat interval, as a
// reader does, to see the server acknowledge a repeat again.
struct LoadMix
{
    int ic = 60;        // C1
    int id = 20;        // D1
    int icLeave = 10;   // CF
    int idLeave = 10;   // DF
    int repeat = 5;     // of all reports, sent again after the repeat interval

    // "c1=60,d1=20,cf=10,df=10,repeat=5": any of them, the rest 0; the four
    // kinds add up to 100. Nothing, and *error, for anything else.
    static std::optional<LoadMix> parse(const QString &text, QString *error);
    QString text() const;
    friend bool operator==(const LoadMix &a, const LoadMix &b) { return a.text() == b.text(); }
};

// The card reports' kinds in the order every count of them by kind keeps
// (LoadFigures::sentKinds, a replay's kinds): C1, D1, CF, DF.
constexpr std::array<quint8, 4> kReportKinds = {Kind::IcCard, Kind::IdCard, Kind::IcCardLeave, Kind::IdCardLeave};
// A kind's place there; -1 for another kind.
int reportKindIndex(quint8 kind);

// The rules a server keeps, each counted when it breaks it.
namespace LoadRule {
enum Id {
    AckMissing,
    AckBytes,
    AckUnsent,
    RepeatNotAcked,
    ReplyMissing,
    ReplyCard,
    AnswerSource,
    Stray,
    kCount
};
const char *name(int rule);          // "ack-missing"
QString explanation(int rule);       // what breaking it means
int byName(const QString &name);     // -1 for none ('_' taken for '-')
// The rules broken, each with its count: "ack-missing (3), stray (1)".
QString brokenText(const std::array<quint64, kCount> &violations);
}

// When the reports are due: evenly spaced, or as card swipes come, at
// random moments (exponential gaps of the same mean).
enum class Arrivals { Constant, Poisson };

// One stage of a ramp: over its time the offered rate moves in a straight
// line from where the stage before ended (0 before the first) to its target.
struct LoadStage
{
    qint64 durationMs = 0;
    double target = 0;             // reports a second at its end

    // "30s:1000,60s:5000,30s:0" (a time in s, ms or m, then the target); at
    // least one stage, each at least 100 ms long. Nothing, and *error, else.
    static std::optional<QVector<LoadStage>> parseList(const QString &text, QString *error);
};

// A report of a replayed capture: when it is due after the first, which
// reader sends it, its kind and its card.
struct ScriptedReport
{
    quint64 atNs = 0;
    quint32 reader = 0;
    quint8 kind = 0;
    quint32 card = 0;
};

struct LoadConfig
{
    // Each its own socket at its address and port, and who it is: the
    // readers as the simulator has them, answering the server's other
    // commands as the simulator's readers do, with the same options.
    QVector<ReaderParams> readers;
    SimOptions readerOptions;          // their host is `host`
    Destination host;                  // the server under test
    double rate = 1000;                // reports a second, in total
    qint64 durationMs = 10000;         // of offering, after the warm-up; then the last answers are waited for
    quint64 count = 0;                 // when not 0: this many reports instead of durationMs
    qint64 warmupMs = 0;               // offered first and left out of every figure
    qint64 startAtUtcMs = 0;           // when not 0: the moment (ms since 1970, UTC) the load starts
    // A report not acknowledged this long is sent again, as a reader does,
    // until its acknowledgement times out: below the timeout, so that the
    // repeat rule is tried on any server that is slow to acknowledge.
    int repeatMs = 250;
    int maxRepeats = 0;                // at most this many times; 0: until the acknowledgement times out
    int ackTimeoutMs = 1000;           // an acknowledgement later than this is missing
    bool expectReply = true;           // a card read wants the display reply
    bool acceptAnySource = false;      // answers from another address or port than the host's are no fault
    Arrivals arrivals = Arrivals::Constant;
    quint32 seed = 1;                  // of the random arrivals
    int stopGraceMs = 1000;            // after a stop, answers in flight are waited for at most this long
    LoadMix mix;
    // A ramp instead of one rate (rate is then the highest target, and
    // durationMs the stages' sum).
    QVector<LoadStage> stages;
    // Reports played as given instead of a mix at a rate, in the order they
    // are due. With asFastAsPossible they go one after the other, each due
    // when it leaves.
    std::shared_ptr<const QVector<ScriptedReport>> script;
    bool asFastAsPossible = false;
    QString replayed;                  // what was replayed, as the settings show it: "site.pcap at 10x"
};

// The ICMP errors the readers' sockets were told of: the kernel's word that
// a datagram to the server went nowhere.
struct IcmpCounts
{
    quint64 portUnreachable = 0;       // nothing listens at that port
    quint64 hostUnreachable = 0;
    quint64 netUnreachable = 0;
    quint64 prohibited = 0;            // a firewall refused it
    quint64 other = 0;

    quint64 total() const { return portUnreachable + hostUnreachable + netUnreachable + prohibited + other; }
    void merge(const IcmpCounts &o);
};

// What happened within one second of the run (not since its start), so that
// a server that dies shows as the second it died.
struct LoadSecond
{
    int index = 0;                     // 1 for the run's first second
    bool warmup = false;               // within the warm-up
    bool sending = true;               // false once the load ended: answers still coming in
    double offered = 0;                // reports the schedule had due within it
    quint64 sent = 0;                  // new reports
    quint64 repeats = 0;               // reports sent again
    quint64 acked = 0;                 // first acknowledgements that came in time
    quint64 late = 0;                  // answers after their timeout
    quint64 replies = 0;               // matching display replies
    quint64 unsent = 0;
    std::array<quint64, LoadRule::kCount> violations{};
    IcmpCounts icmp;
    quint64 ackSamples = 0;            // acknowledgements measured this second, and their latency (µs)
    quint64 ackP50 = 0, ackP99 = 0, ackMax = 0;
    quint64 lagP99 = 0;                // µs
};

// A run as a whole: where, when and which.
struct LoadRunInfo
{
    QString id;                        // a new one for every run
    QString machine;                   // host name of the machine it ran on
    QString version;                   // of this program
    qint64 startedUtcMs = 0;           // the first report was due
    qint64 endedUtcMs = 0;             // the run ended
    QString file;                      // the summary it was read from, for --merge
};

// How a threshold came out.
struct LoadThresholdResult
{
    QString text;                      // as given: "ack_p99<=50ms"
    bool met = false;
    Phrase value;                      // what was measured: "p99 0.21 ms"
};

// What a run measured, so far or in the end; summaries of several runs merge.
struct LoadFigures
{
    double seconds = 0;                // of offering, without the warm-up
    double offeredRate = 0;            // asked for
    double achievedRate = 0;           // first sends a second
    int readers = 0;
    quint64 sent = 0;                  // reports, once each
    quint64 repeats = 0;               // sent again
    quint64 acked = 0;                 // reports acknowledged in time
    quint64 ackedLate = 0;             // acknowledged after the timeout (measured all the same)
    quint64 replies = 0;               // card reads answered on the display, naming their card, in time
    quint64 repliesLate = 0;
    quint64 cardReads = 0;             // of the reports sent
    quint64 commands = 0;              // other commands the readers answered
    quint64 late = 0;                  // answers after their report's timeout, all kinds
    quint64 forgotten = 0;             // answers to reports too old to be told apart any more
    quint64 cutShort = 0;              // reports still unanswered when a stop ended the run before their timeout
    quint64 unsent = 0;                // datagrams the readers' sockets would not take
    quint64 otherSource = 0;           // datagrams from another address or port than the host's
    quint64 warmupSent = 0;            // reports of the warm-up, left out of the rest
    std::array<quint64, 4> sentKinds{};  // of sent: C1, D1, CF, DF
    IcmpCounts icmp;
    std::array<quint64, LoadRule::kCount> violations{};
    Latencies ackLatency;              // µs from when the report was due, unanswered ones above
    Latencies replyLatency;            // of matching replies only
    LatencyHistogram lag;              // µs a report left after it was due
    bool generatorBehind = false;
    bool interrupted = false;
    QString host;                      // the server, as ADDR:PORT
    QVector<LoadSecond> series;        // second by second
    QVector<LoadRunInfo> runs;         // one; several after a merge
    QVector<LoadThresholdResult> thresholds;

    bool brokeARule() const;
    bool pass() const;
    // Why it failed, in a sentence; empty on a pass.
    QString verdictReason() const;   // English, as JSON carries it
    Phrase verdictWhy() const;       // with its translation
    void merge(const LoadFigures &other);
};

class LoadGenerator
{
public:
    explicit LoadGenerator(const LoadConfig &config);
    ~LoadGenerator();
    LoadGenerator(const LoadGenerator &) = delete;
    LoadGenerator &operator=(const LoadGenerator &) = delete;

    // Binds every reader's socket; false, and what failed, when one cannot be had.
    bool open(QString *error);
    // Offers the load for the configured time or count, then waits for the
    // last answers; `progress` gets the figures so far at the end of every
    // second (the second itself is series.last()). `stop` says how often the
    // run was asked to end: once, nothing more is sent and answers in flight
    // are waited for at most stopGraceMs; twice, it ends at once. Either
    // way the figures are marked interrupted.
    LoadFigures run(const std::function<void(const LoadFigures &)> &progress = {},
                    const std::function<int()> &stop = {});

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};
