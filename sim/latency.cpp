/*
 * Counts latencies in buckets whose width doubles with each power of two, then answers questions
 * from the counts alone, since the samples themselves are not kept. Recording and merging only add
 * to the counts, the total and the maximum, and these three must stay in step because percentiles,
 * mean, deviation and the text output are all computed from them by walking the buckets upwards. A
 * bucket stands for its highest value, capped at the recorded maximum. Latencies puts the
 * unanswered reports on top of such a histogram, ranked after the answered samples.
 */
#include "sim/latency.h"

#include <QJsonArray>

#include <cmath>

namespace {

constexpr int kHalf = 1 << (LatencyHistogram::kSubBits - 1);   // 128
constexpr quint64 kExact = quint64(1) << LatencyHistogram::kSubBits;   // 256

// Position of the highest set bit. The `| 1` keeps the builtin defined for 0, which it is not by
// itself, and changes no other result.
int msb(quint64 v)
{
    return 63 - __builtin_clzll(v | 1);
}

} // namespace

int LatencyHistogram::bucketCount()
{
    // Exact values 0..255, then 128 buckets for each shift 1..(kMaxExponent - kSubBits + 1).
    return kHalf * (kMaxExponent - kSubBits + 2);
}

// Must stay the inverse of highestOf(). For 1000 the top bit is 9, so shift is 2, 1000 >> 2 is 250
// and the index is 128 * 2 + 250 = 506.
int LatencyHistogram::indexOf(quint64 value)
{
    if (value < kExact)
        return int(value);
    const int shift = msb(value) - (kSubBits - 1);   // the value's top 8 bits stay
    const int index = kHalf * shift + int(value >> shift);
    // Values from 2^42 up would index past the table, so they share the last bucket.
    return qMin(index, bucketCount() - 1);
}

quint64 LatencyHistogram::highestOf(int index)
{
    if (index < int(kExact))
        return quint64(index);
    // `sub` lies in 128..255, so index / 128 is one more than the shift. Index 506 gives shift 2
    // and sub 250, hence (251 << 2) - 1 = 1003, the top of the bucket 1000..1003.
    const int shift = index / kHalf - 1;
    const quint64 sub = quint64(index - kHalf * shift);   // 128..255
    return ((sub + 1) << shift) - 1;
}

LatencyHistogram::LatencyHistogram() : m_counts(size_t(bucketCount()), 0)
{
}

void LatencyHistogram::record(quint64 value)
{
    ++m_counts[size_t(indexOf(value))];
    ++m_count;
    if (value > m_max)
        m_max = value;
}

void LatencyHistogram::merge(const LatencyHistogram &other)
{
    // Both tables have bucketCount() entries from the constructor, so the same index means the
    // same values in each.
    for (size_t i = 0; i < m_counts.size(); ++i)
        m_counts[i] += other.m_counts[i];
    m_count += other.m_count;
    m_max = qMax(m_max, other.m_max);
}

// A q outside 0..1 is clamped, and q = 0 gives rank 1, the smallest sample. With 5 samples, q =
// 0.5 gives ceil(2.5), rank 3.
quint64 LatencyHistogram::percentile(double q) const
{
    if (m_count == 0)
        return 0;
    // The sample of rank ceil(q * n), counting from 1, as a sorted list gives it.
    return valueAtRank(qMax<quint64>(1, quint64(std::ceil(qBound(0.0, q, 1.0) * double(m_count)))));
}

quint64 LatencyHistogram::valueAtRank(quint64 rank) const
{
    if (m_count == 0)
        return 0;
    quint64 seen = 0;
    for (size_t i = 0; i < m_counts.size(); ++i) {
        seen += m_counts[i];
        // Without the cap, a lone sample of 1000 would be reported as 1003, above the maximum.
        if (seen >= rank)
            return qMin(highestOf(int(i)), m_max);
    }
    return m_max;
}

QJsonObject LatencyHistogram::toJson() const
{
    QJsonArray counts;
    for (size_t i = 0; i < m_counts.size(); ++i)
        if (m_counts[i])
            counts.append(QJsonArray{int(i), double(m_counts[i])});
    return QJsonObject{{QStringLiteral("bits"), kSubBits},
                       {QStringLiteral("max"), double(m_max)},
                       {QStringLiteral("counts"), counts}};
}

std::optional<LatencyHistogram> LatencyHistogram::fromJson(const QJsonObject &o)
{
    // An index only has a meaning for one bucket width, so counts written with other bits cannot
    // be read.
    if (o.value(QStringLiteral("bits")).toInt() != kSubBits || !o.value(QStringLiteral("counts")).isArray())
        return std::nullopt;
    LatencyHistogram h;
    for (const QJsonValue &v : o.value(QStringLiteral("counts")).toArray()) {
        const QJsonArray pair = v.toArray();
        // The default of -1 makes a missing or non-numeric entry fail the range checks below.
        const double index = pair.at(0).toDouble(-1);
        const double count = pair.at(1).toDouble(-1);
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, a little above
        // this limit of 9.0e15. The index must be checked before it is used on the table.
        if (pair.size() != 2 || index < 0 || index >= bucketCount() || index != std::floor(index) || count < 0
            || count != std::floor(count) || count > 9.0e15)
            return std::nullopt;
        h.m_counts[size_t(index)] += quint64(count);
        h.m_count += quint64(count);
    }
    const double max = o.value(QStringLiteral("max")).toDouble(-1);
    if (max < 0 || max > 9.0e15)
        return std::nullopt;
    h.m_max = quint64(max);
    return h;
}

double LatencyHistogram::mean() const
{
    if (m_count == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < m_counts.size(); ++i)
        if (m_counts[i])
            sum += double(m_counts[i]) * double(qMin(highestOf(int(i)), m_max));
    return sum / double(m_count);
}

// Deviation over the whole population (divided by n), taken from the same bucket values as mean(),
// so the spread within a bucket does not show.
double LatencyHistogram::standardDeviation() const
{
    if (m_count == 0)
        return 0;
    const double m = mean();
    double squares = 0;
    for (size_t i = 0; i < m_counts.size(); ++i)
        if (m_counts[i]) {
            const double d = double(qMin(highestOf(int(i)), m_max)) - m;
            squares += double(m_counts[i]) * d * d;
        }
    return std::sqrt(squares / double(m_count));
}

QString LatencyHistogram::percentileDistribution(double unitRatio) const
{
    // HdrHistogram's own layout, column for column, so that its plotters
    // and anything that reads its files read this one.
    QString out = QString::asprintf("%12s %14s %10s %14s\n\n", "Value", "Percentile", "TotalCount", "1/(1-Percentile)");
    constexpr int kTicksPerHalfDistance = 5;
    double reportFrom = 0;   // the next percentile to report, in per cent
    quint64 seen = 0;
    for (size_t i = 0; i < m_counts.size() && m_count; ++i) {
        if (!m_counts[i])
            continue;
        seen += m_counts[i];
        const double value = double(qMin(highestOf(int(i)), m_max)) / unitRatio;
        const double reached = 100.0 * double(seen) / double(m_count);
        // Every step of the spectrum this bucket reaches is a line with its
        // value; the last bucket gives one, then the line of 100 %.
        const bool last = seen == m_count;
        while (reached >= reportFrom && reportFrom < 100.0) {
            const double p = reportFrom / 100.0;
            out += QString::asprintf("%12.3f %2.12f %10llu %14.2f\n", value, p, (unsigned long long)seen,
                                     1.0 / (1.0 - p));
            // Counts the halvings of the distance to 100 %: from 0 the step is 10, from 50 it is
            // 5, from 75 it is 2.5. The loop's `reportFrom < 100.0` keeps the division defined.
            const double halves = std::floor(std::log2(100.0 / (100.0 - reportFrom))) + 1;
            reportFrom += 100.0 / (kTicksPerHalfDistance * std::pow(2.0, halves));
            if (last)
                break;
        }
        if (last)
            out += QString::asprintf("%12.3f %2.12f %10llu\n", value, 1.0, (unsigned long long)seen);
    }
    out += QString::asprintf("#[Mean    = %12.3f, StdDeviation   = %12.3f]\n", mean() / unitRatio,
                             standardDeviation() / unitRatio);
    out += QString::asprintf("#[Max     = %12.3f, Total count    = %12llu]\n", double(m_max) / unitRatio,
                             (unsigned long long)m_count);
    out += QString::asprintf("#[Buckets = %12d, SubBuckets     = %12d]\n", kMaxExponent - kSubBits + 1, 1 << kSubBits);
    return out;
}

QString Latencies::percentileDistribution(double unitRatio) const
{
    // A comment line as the format's own footer lines are, which its
    // readers pass over.
    return answered.percentileDistribution(unitRatio)
           + QString::asprintf("#[Unanswered = %12llu, waited for at least %12.3f (not in the values above)]\n",
                               (unsigned long long)unanswered, double(waitedUs) / unitRatio);
}

void Latencies::recordUnanswered(quint64 waited)
{
    // waitedUs is 0 before the first unanswered report, so a plain minimum would stay at 0; the
    // first one sets it.
    waitedUs = unanswered == 0 ? waited : qMin(waitedUs, waited);
    ++unanswered;
}

void Latencies::merge(const Latencies &other)
{
    answered.merge(other.answered);
    // An `other` without unanswered reports has no wait to compare. This must come before the
    // counts are added, as it asks whether this side had none of its own.
    if (other.unanswered)
        waitedUs = unanswered == 0 ? other.waitedUs : qMin(waitedUs, other.waitedUs);
    unanswered += other.unanswered;
}

Latencies::Quantile Latencies::at(double q) const
{
    const quint64 all = total();
    if (all == 0)
        return {};
    // Ranks run over answered and unanswered together. With 3 answered and 5 unanswered, q = 0.5
    // gives rank 4, which is past the answered ones, so the result is the bound and not a sample.
    const quint64 rank = qBound<quint64>(1, quint64(std::ceil(qBound(0.0, q, 1.0) * double(all))), all);
    if (rank > answered.count())
        return {Quantile::Above, waitedUs};
    return {Quantile::Value, answered.valueAtRank(rank)};
}
