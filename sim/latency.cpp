#include "sim/latency.h"

#include <QJsonArray>

#include <cmath>

namespace {

constexpr int kHalf = 1 << (LatencyHistogram::kSubBits - 1);   // 128
constexpr quint64 kExact = quint64(1) << LatencyHistogram::kSubBits;   // 256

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

int LatencyHistogram::indexOf(quint64 value)
{
    if (value < kExact)
        return int(value);
    const int shift = msb(value) - (kSubBits - 1);   // the value's top 8 bits stay
    const int index = kHalf * shift + int(value >> shift);
    return qMin(index, bucketCount() - 1);
}

quint64 LatencyHistogram::highestOf(int index)
{
    if (index < int(kExact))
        return quint64(index);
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
    for (size_t i = 0; i < m_counts.size(); ++i)
        m_counts[i] += other.m_counts[i];
    m_count += other.m_count;
    m_max = qMax(m_max, other.m_max);
}

quint64 LatencyHistogram::percentile(double q) const
{
    if (m_count == 0)
        return 0;
    // The sample of rank ceil(q * n), counting from 1, as a sorted list gives it.
    const quint64 rank = qMax<quint64>(1, quint64(std::ceil(qBound(0.0, q, 1.0) * double(m_count))));
    quint64 seen = 0;
    for (size_t i = 0; i < m_counts.size(); ++i) {
        seen += m_counts[i];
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
    if (o.value(QStringLiteral("bits")).toInt() != kSubBits || !o.value(QStringLiteral("counts")).isArray())
        return std::nullopt;
    LatencyHistogram h;
    for (const QJsonValue &v : o.value(QStringLiteral("counts")).toArray()) {
        const QJsonArray pair = v.toArray();
        const double index = pair.at(0).toDouble(-1);
        const double count = pair.at(1).toDouble(-1);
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
