// The load and conformance test of a server the readers report to: many
// simulated readers, each its own socket and address, offering card reports
// at a constant rate in total (open loop: a report's latency counts from when
// it was due, so a server that stalls is not hidden by a generator that waits
// for it), repeating what goes unacknowledged as a reader does, and checking
// every answer against the rules a server must keep. One thread, one
// schedule, batches of datagrams in and out, no allocation per report.
#pragma once

#include "cli/phrase.h"
#include "protocol/wire.h"
#include "sim/latency.h"

#include <QString>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The shares of the reports, in per cent of all of them: new card reads and
// leaves by kind, and those sent twice at once (as after a lost
// acknowledgement) to see the server acknowledge a repeat again.
struct LoadMix
{
    int ic = 60;        // C1
    int id = 20;        // D1
    int icLeave = 10;   // CF
    int idLeave = 10;   // DF
    int repeat = 5;     // of all reports, sent twice

    // "c1=60,d1=20,cf=10,df=10,repeat=5": any of them, the rest 0; the four
    // kinds add up to 100. Nothing, and *error, for anything else.
    static std::optional<LoadMix> parse(const QString &text, QString *error);
    QString text() const;
};

// The rules a server keeps, each counted when it breaks it.
namespace LoadRule {
enum Id { AckMissing, AckBytes, RepeatNotAcked, ReplyMissing, ReplyCard, Stray, kCount };
const char *name(int rule);          // "ack-missing"
QString explanation(int rule);       // what breaking it means
}

struct LoadConfig
{
    QVector<Destination> readers;      // each its own socket and address
    Destination host;                  // the server under test
    double rate = 1000;                // reports a second, in total
    qint64 durationMs = 10000;         // of offering; then the last answers are waited for
    int repeatMs = 1000;               // a report not acknowledged this long is sent again
    int maxRepeats = 0;                // at most this many times; 0: until the acknowledgement times out
    int ackTimeoutMs = 1000;           // an acknowledgement later than this is missing
    bool expectReply = true;           // a card read wants the display reply
    LoadMix mix;
};

// What a run measured, so far or in the end; summaries of several runs merge.
struct LoadFigures
{
    double seconds = 0;
    double offeredRate = 0;            // asked for
    double achievedRate = 0;           // first sends a second
    int readers = 0;
    quint64 sent = 0;                  // reports, once each
    quint64 repeats = 0;               // sent again
    quint64 acked = 0;                 // reports acknowledged in time
    quint64 replies = 0;               // card reads answered on the display in time
    quint64 cardReads = 0;             // of the reports sent
    quint64 commands = 0;              // other commands the readers answered
    quint64 late = 0;                  // answers after their report was judged
    quint64 unsent = 0;                // datagrams the readers' sockets would not take
    std::array<quint64, LoadRule::kCount> violations{};
    LatencyHistogram ackLatency;       // µs from when the report was due
    LatencyHistogram replyLatency;
    LatencyHistogram lag;              // µs a report left after it was due
    bool generatorBehind = false;
    bool interrupted = false;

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
    // Offers the load for the configured time, then waits for the last
    // answers; `progress` gets the figures so far once a second. Ends early
    // (the figures marked interrupted) when `stop` turns true.
    LoadFigures run(const std::function<void(const LoadFigures &)> &progress = {},
                    const std::function<bool()> &stop = {});

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};
