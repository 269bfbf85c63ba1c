// What a watch knows of a site: each reader that answered a probe (or that a
// plan names), whether it answered the last one, its round trip, when it was
// last seen and last changed state, its network parameters, how they stand
// against the plan, and the card reports it sent. No socket and no clock:
// the prober and the listener tell it what happened and when, and it says
// what changed as events. Its size follows the readers, never the time: a
// reader that vanishes and returns is the same entry.
#pragma once

#include "ctl/plan.h"
#include "protocol/devicerecord.h"
#include "protocol/wire.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// The card reports counted per reader, in the order of their counters.
constexpr int kCardKinds = 4;
// Their kind bytes (C1, D1, CF, DF); -1 for another kind.
int cardKindIndex(quint8 kind);
quint8 cardKindAt(int index);

struct WatchedReader
{
    enum class State : quint8 { Unknown, Up, Down };

    QString key;                             // its serials; empty for a planned reader not yet seen
    std::optional<DeviceInfoReport> params;  // as it last answered
    Destination from;                        // where that answer came from
    int planRow = -1;                        // the plan's row that names it, -1 for none
    State state = State::Unknown;
    qint64 lastSeenMs = 0;                   // 0: never
    qint64 lastChangeMs = 0;                 // when its state last changed; 0: never
    double rttSeconds = -1;                  // round trip of the last answered probe; -1: none
    quint64 probes = 0;                      // rounds it was probed in
    quint64 failures = 0;                    // of those, rounds it did not answer
    bool answeredThisRound = false;
    quint16 drift = 0;                       // a bit for each column that differs from the plan
    std::array<quint64, kCardKinds> reports{{0, 0, 0, 0}};
    quint64 repeats = 0;                     // a report sent again: its acknowledgement was lost
    QByteArray lastHeader;                   // the first nine bytes of its last card report

    // Reports and repeats over the last minute, in six buckets of ten seconds.
    std::array<quint32, 6> recentReports{{0, 0, 0, 0, 0, 0}};
    std::array<quint32, 6> recentRepeats{{0, 0, 0, 0, 0, 0}};
    qint64 recentBucket = 0;

    bool up() const { return state == State::Up; }
    bool unexpected(bool withPlan) const { return withPlan && planRow < 0; }
    quint64 reportCount() const;
    quint32 reportsLastMinute(qint64 nowMs) const;
    quint32 repeatsLastMinute(qint64 nowMs) const;
    // Its fields' texts (ctl/reader.h), in column order; empty before it first answers.
    QStringList texts() const;
};

// What changed, for the JSON lines and the marks of the table.
struct WatchEvent
{
    enum Kind { Up, Down, Back, Unexpected, Changed, Drifted, DriftCleared };
    Kind kind;
    int reader;
    qint64 atMs;
    QList<int> columns;      // Changed and Drifted: the columns of the device record
    QStringList before;      // Changed: the record's fields before
};
const char *eventName(WatchEvent::Kind kind);

// The watch's own counts, for its health metrics and its summary.
struct WatchHealth
{
    qint64 startMs = 0;
    quint64 rounds = 0;
    quint64 probesSent = 0;       // search requests sent
    quint64 answers = 0;          // device information reports received
    quint64 strays = 0;           // datagrams on the probe socket that are none
    quint64 readersRefused = 0;   // answers of readers beyond the most the watch keeps
    quint64 reports = 0;          // card reports handled (with --listen)
    quint64 reportsUnattributed = 0;   // of those, from an address no reader answered from
    quint64 reportsDropped = 0;   // handled by the listener, but more than the watch could take at once
    double lastRoundSeconds = 0;
    double probeRate = 0;         // search requests a second over the last round
};

// How many readers stand where, for the table's head, the metrics and the
// summary alike.
struct WatchCounts
{
    int up = 0;
    int down = 0;
    int unknown = 0;      // planned readers before the first round ends
    int drifted = 0;
    int unexpected = 0;
};

// The most readers a watch keeps; answers of more are counted and refused.
constexpr int kMostWatchedReaders = 100000;

class WatchState
{
public:
    // `readerPort`: where the readers are asked, and so where a planned
    // reader whose row leaves its port should answer.
    explicit WatchState(Plan plan = Plan(), int maxReaders = kMostWatchedReaders, quint16 readerPort = kReaderPort);

    // A device information report: an answer to a probe, with its round
    // trip (negative: unknown, as for a report a reader sent by itself).
    void answered(const DeviceInfoReport &report, const Destination &from, double rttSeconds, qint64 nowMs);
    // The end of a round: every reader that did not answer during it failed
    // its probe, and one that was up is down.
    void roundEnded(qint64 nowMs);
    // A card report received while listening, from `from`.
    void reported(const QByteArray &datagram, const Destination &from, qint64 nowMs);

    // The events since the last call, oldest first.
    std::vector<WatchEvent> takeEvents();

    const std::vector<WatchedReader> &readers() const { return m_readers; }
    const Plan &plan() const { return m_plan; }
    quint16 readerPort() const { return m_readerPort; }
    bool withPlan() const { return !m_plan.rows.isEmpty(); }
    QString location(const WatchedReader &r) const;
    WatchCounts counts() const;
    WatchHealth &health() { return m_health; }
    const WatchHealth &health() const { return m_health; }
    // The addresses probed by unicast besides a broadcast: the plan's.
    QList<Destination> plannedAddresses() const;

    // The readers in the order of the table: those in trouble first (down,
    // then drifted, unexpected, repeating), the most recent change first
    // among them, then by location and address.
    std::vector<int> troubleOrder(qint64 nowMs) const;
    // 0 down, 1 drifted, 2 unexpected, 3 repeating, 4 fine.
    int trouble(const WatchedReader &r, qint64 nowMs) const;
    // The planned and found values of each drifted column.
    QList<int> driftColumns(const WatchedReader &r) const;

private:
    int findOrAdd(const DeviceInfoReport &report, const QString &key);
    void event(WatchEvent::Kind kind, int reader, qint64 atMs, QList<int> columns = {}, QStringList before = {});

    Plan m_plan;
    int m_maxReaders;
    quint16 m_readerPort;
    std::vector<WatchedReader> m_readers;
    QHash<QString, int> m_byKey;        // serials -> reader
    QHash<QString, int> m_planById;     // a plan row's name of its reader -> row
    QHash<quint32, int> m_byAddress;    // where a reader last answered from -> reader
    std::vector<WatchEvent> m_events;
    WatchHealth m_health;
};

// A reader's key: its factory and hardware serials.
QString readerKey(const DeviceInfoReport &report);
