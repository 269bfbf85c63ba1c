/*
 * Keeps one entry per reader in m_readers and turns what it is told into counters and events.
 * Entries are never removed, so an index into m_readers stays good and serves as the reader's
 * number in the lookup maps and the events. answered finds or makes the entry and notes where the
 * answer came from; reported credits card reports by that address, so a reader must have answered
 * before its reports count as its own. roundEnded fails those that stayed silent. Events pile up
 * until takeEvents collects them.
 */
#include "ctl/watchstate.h"

#include "ctl/reader.h"

#include "protocol/format.h"
#include "protocol/kinds.h"
#include "protocol/wire.h"

#include <algorithm>

namespace {

// The order fixes which counter in WatchedReader::reports belongs to which kind.
constexpr quint8 kCardKindBytes[kCardKinds] = {Kind::IcCard, Kind::IdCard, Kind::IcCardLeave, Kind::IdCardLeave};
constexpr qint64 kBucketMs = 10000;

quint32 sumSince(const std::array<quint32, 6> &buckets, qint64 lastBucket, qint64 nowMs)
{
    const qint64 now = nowMs / kBucketMs;
    quint32 sum = 0;
    for (qint64 b = now - 5; b <= now; ++b)
        if (b <= lastBucket && b > lastBucket - 6)
            sum += buckets[size_t(b % 6)];
    return sum;
}

// Moves the buckets on to now, emptying those that fell out of the minute.
void roll(WatchedReader &r, qint64 nowMs)
{
    const qint64 now = nowMs / kBucketMs;
    // Also taken when the clock steps back: reports then go on into the newest bucket.
    if (now <= r.recentBucket)
        return;
    // From bucket 9 to 12 this empties slots 4, 5 and 0. After a long silence it stops at six,
    // each slot once.
    for (qint64 b = qMax(r.recentBucket + 1, now - 5); b <= now; ++b) {
        r.recentReports[size_t(b % 6)] = 0;
        r.recentRepeats[size_t(b % 6)] = 0;
    }
    r.recentBucket = now;
}

// Columns must lie within 0 to 15, the width of the mask; columns 0 and 2 give 5.
quint16 bitsOf(const QList<int> &columns)
{
    quint16 bits = 0;
    for (int c : columns)
        bits |= quint16(1u << c);
    return bits;
}

QList<int> columnsOf(quint16 bits)
{
    QList<int> out;
    for (int c = 0; c < 16; ++c)
        if (bits & (1u << c))
            out << c;
    return out;
}

} // namespace

int cardKindIndex(quint8 kind)
{
    for (int i = 0; i < kCardKinds; ++i)
        if (kCardKindBytes[i] == kind)
            return i;
    return -1;
}

quint8 cardKindAt(int index)
{
    // The index must be from 0 to kCardKinds - 1, so a -1 from cardKindIndex must not reach here.
    return kCardKindBytes[index];
}

const char *eventName(WatchEvent::Kind kind)
{
    switch (kind) {
    case WatchEvent::Up: return "up";
    case WatchEvent::Down: return "down";
    case WatchEvent::Back: return "back";
    case WatchEvent::Unexpected: return "unexpected";
    case WatchEvent::Changed: return "changed";
    case WatchEvent::Drifted: return "drifted";
    case WatchEvent::DriftCleared: return "drift_cleared";
    }
    return "";
}

QString readerKey(const DeviceInfoReport &report)
{
    return hexString(report.factorySerial) + QLatin1Char('/') + hexString(report.hardwareSerial);
}

quint64 WatchedReader::reportCount() const
{
    quint64 n = 0;
    for (quint64 k : reports)
        n += k;
    return n;
}

quint32 WatchedReader::reportsLastMinute(qint64 nowMs) const
{
    return sumSince(recentReports, recentBucket, nowMs);
}

quint32 WatchedReader::repeatsLastMinute(qint64 nowMs) const
{
    return sumSince(recentRepeats, recentBucket, nowMs);
}

QStringList WatchedReader::texts() const
{
    // Before the first answer it is a list of kFieldCount empty strings, so it can still be
    // indexed by column.
    return params ? recordTexts(*params) : QVector<QString>(DeviceRecord::kFieldCount).toList();
}

WatchState::WatchState(Plan plan, int maxReaders, quint16 readerPort)
    : m_plan(std::move(plan)), m_maxReaders(maxReaders), m_readerPort(readerPort)
{
    // Row i becomes reader i, which findOrAdd relies on when it uses a row number as a reader's
    // index. When two rows share an id, the later one holds it. Planned readers are entered
    // whatever maxReaders says.
    for (int i = 0; i < m_plan.rows.size(); ++i) {
        WatchedReader r;
        r.planRow = i;
        m_readers.push_back(r);
        m_planById.insert(m_plan.rows.at(i).id.key(), i);
    }
}

QString WatchState::location(const WatchedReader &r) const
{
    return r.planRow >= 0 ? m_plan.rows.at(r.planRow).location : QString();
}

WatchCounts WatchState::counts() const
{
    WatchCounts n;
    for (const WatchedReader &r : m_readers) {
        (r.state == WatchedReader::State::Up ? n.up : r.state == WatchedReader::State::Down ? n.down : n.unknown)++;
        // Drifted and unexpected are counted besides the state: a reader that is up and drifted
        // adds to both.
        n.drifted += r.drift ? 1 : 0;
        n.unexpected += r.unexpected(withPlan()) ? 1 : 0;
    }
    return n;
}

QList<Destination> WatchState::plannedAddresses() const
{
    QList<Destination> out;
    for (const PlanRow &row : m_plan.rows)
        if (const std::optional<Destination> d = plannedAddress(row, m_readerPort))
            out << *d;
    return out;
}

void WatchState::event(WatchEvent::Kind kind, int reader, qint64 atMs, QList<int> columns, QStringList before)
{
    m_events.push_back(WatchEvent{kind, reader, atMs, std::move(columns), std::move(before)});
}

std::vector<WatchEvent> WatchState::takeEvents()
{
    std::vector<WatchEvent> out;
    // The swap leaves m_events empty, so each event is handed out once.
    out.swap(m_events);
    return out;
}

int WatchState::findOrAdd(const DeviceInfoReport &report, const QString &key)
{
    if (const auto it = m_byKey.constFind(key); it != m_byKey.constEnd())
        return it.value();
    // A planned reader seen for the first time takes its row's entry.
    for (const QString &id : ReaderId::keysOf(report)) {
        const auto row = m_planById.constFind(id);
        if (row == m_planById.constEnd())
            continue;
        WatchedReader &planned = m_readers[size_t(row.value())];
        if (!planned.key.isEmpty())
            continue;   // a second reader the same row could name: the first keeps it
        planned.key = key;
        m_byKey.insert(key, row.value());
        return row.value();
    }
    // Reached only by a reader that is neither known nor given a planned entry, so a full watch
    // still takes in planned readers.
    if (int(m_readers.size()) >= m_maxReaders) {
        ++m_health.readersRefused;
        return -1;
    }
    WatchedReader r;
    r.key = key;
    m_readers.push_back(r);
    const int index = int(m_readers.size()) - 1;
    m_byKey.insert(key, index);
    return index;
}

void WatchState::answered(const DeviceInfoReport &report, const Destination &from, double rttSeconds, qint64 nowMs)
{
    ++m_health.answers;
    const int index = findOrAdd(report, readerKey(report));
    if (index < 0)
        return;
    // Taken only after findOrAdd, whose push_back may move the entries.
    WatchedReader &r = m_readers[size_t(index)];

    if (r.state != WatchedReader::State::Up) {
        // Read before lastSeenMs is set below. A planned reader that went down without ever
        // answering therefore comes up as Up, not Back.
        const bool first = r.lastSeenMs == 0;
        event(first ? (r.unexpected(withPlan()) ? WatchEvent::Unexpected : WatchEvent::Up) : WatchEvent::Back, index,
              nowMs);
        r.state = WatchedReader::State::Up;
        r.lastChangeMs = nowMs;
    }
    // Only the first timed answer of a round counts; a further one would measure from the same
    // request and look slower.
    if (!r.answeredThisRound && rttSeconds >= 0)
        r.rttSeconds = rttSeconds;
    r.answeredThisRound = true;
    r.lastSeenMs = nowMs;

    if (r.params && !(*r.params == report)) {
        // The old texts must be taken before r.params is overwritten below; they are the event's
        // only record of them.
        const QStringList before = recordTexts(*r.params);
        const QStringList now = recordTexts(report);
        QList<int> changed;
        for (int c = 0; c < DeviceRecord::kFieldCount; ++c)
            if (before.at(c) != now.at(c))
                changed << c;
        event(WatchEvent::Changed, index, nowMs, changed, before);
    }
    // The first answer counts as new too, so drift is checked then although no Changed event is
    // raised.
    const bool paramsNew = !r.params || !(*r.params == report);
    if (paramsNew) {
        r.params = report;
        if (r.planRow >= 0) {
            const quint16 drift = bitsOf(differingFields(m_plan.rows.at(r.planRow), report));
            // An event for each change of the set, not for each answer: bits 1 to 3 raise Drifted
            // again, 3 to 0 raise DriftCleared.
            if (drift != r.drift) {
                r.drift = drift;
                event(drift ? WatchEvent::Drifted : WatchEvent::DriftCleared, index, nowMs, columnsOf(drift));
            }
        }
    }

    if (const std::optional<Ipv4> was = Ipv4::parse(r.from.address); was && !(r.from == from)) {
        const auto it = m_byAddress.find(was->value());
        // Another reader may have answered from this address since; its entry must stay.
        if (it != m_byAddress.end() && it.value() == index)
            m_byAddress.erase(it);
    }
    r.from = from;
    if (const std::optional<Ipv4> at = Ipv4::parse(from.address))
        m_byAddress.insert(at->value(), index);
}

void WatchState::roundEnded(qint64 nowMs)
{
    ++m_health.rounds;
    for (size_t i = 0; i < m_readers.size(); ++i) {
        WatchedReader &r = m_readers[i];
        ++r.probes;
        if (!r.answeredThisRound) {
            ++r.failures;
            // Unknown goes down as well, so a planned reader that misses its first round raises
            // Down. One already down only adds to its failures.
            if (r.state != WatchedReader::State::Down) {
                r.state = WatchedReader::State::Down;
                r.lastChangeMs = nowMs;
                event(WatchEvent::Down, int(i), nowMs);
            }
        }
        // Cleared for every reader, so the next round starts with none answered.
        r.answeredThisRound = false;
    }
}

void WatchState::reported(const QByteArray &datagram, const Destination &from, qint64 nowMs)
{
    const std::optional<quint8> code = kindOf(datagram);
    if (datagram.size() < kReportHeaderSize || !code)
        return;
    const int kind = cardKindIndex(*code);
    if (kind < 0)
        return;
    // Counts repeats and reports from unknown addresses too, so it can exceed the sum over the
    // readers.
    ++m_health.reports;
    const std::optional<Ipv4> at = Ipv4::parse(from.address);
    // The port plays no part: only the address links a report to its reader.
    const auto it = at ? m_byAddress.constFind(at->value()) : m_byAddress.constEnd();
    if (it == m_byAddress.constEnd()) {
        ++m_health.reportsUnattributed;
        return;
    }
    WatchedReader &r = m_readers[size_t(it.value())];
    // Must come before the slot is chosen, or the report would land in an old bucket.
    roll(r, nowMs);
    const size_t slot = size_t(r.recentBucket % 6);
    // The same header again (kind, address, device number, packet number):
    // the reader did not get the acknowledgement of the first.
    const QByteArray header = datagram.left(kReportHeaderSize);
    // Only the latest header is kept, so a repeat is recognised only when no other report came
    // between. It is left out of the report counts.
    if (header == r.lastHeader) {
        ++r.repeats;
        ++r.recentRepeats[slot];
        return;
    }
    r.lastHeader = header;
    ++r.reports[size_t(kind)];
    ++r.recentReports[slot];
}

// The first match wins: a reader both down and drifted ranks 0.
int WatchState::trouble(const WatchedReader &r, qint64 nowMs) const
{
    if (r.state == WatchedReader::State::Down)
        return 0;
    if (r.drift)
        return 1;
    if (r.unexpected(withPlan()))
        return 2;
    if (r.repeatsLastMinute(nowMs) > 0)
        return 3;
    return 4;
}

std::vector<int> WatchState::troubleOrder(qint64 nowMs) const
{
    std::vector<int> order(m_readers.size());
    std::vector<int> rank(m_readers.size());
    std::vector<quint32> address(m_readers.size());
    for (size_t i = 0; i < m_readers.size(); ++i) {
        order[i] = int(i);
        rank[i] = trouble(m_readers[i], nowMs);
        const std::optional<Ipv4> ip = Ipv4::parse(m_readers[i].from.address);
        // A reader without a readable address gets 0 and sorts ahead of its equals.
        address[i] = ip ? ip->value() : 0;
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (rank[size_t(a)] != rank[size_t(b)])
            return rank[size_t(a)] < rank[size_t(b)];
        const WatchedReader &x = m_readers[size_t(a)];
        const WatchedReader &y = m_readers[size_t(b)];
        // The ranks are equal here, so testing one is enough. Fine readers skip this step, which
        // keeps their order from shifting as they come back up.
        if (rank[size_t(a)] < 4 && x.lastChangeMs != y.lastChangeMs)
            return x.lastChangeMs > y.lastChangeMs;
        const int byLocation = QString::compare(location(x), location(y));
        if (byLocation != 0)
            return byLocation < 0;
        return address[size_t(a)] < address[size_t(b)];
    });
    return order;
}

QList<int> WatchState::driftColumns(const WatchedReader &r) const
{
    // Column numbers only, ascending: a drift of 5 gives 0 and 2.
    return columnsOf(r.drift);
}
