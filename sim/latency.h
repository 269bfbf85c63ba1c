// A latency histogram of fixed relative precision, after HdrHistogram's idea:
// values up to 255 are counted exactly, larger ones in buckets of 128 steps
// per power of two, so any percentile it gives is at most 1/128 (0.8 %) above
// the true one and never below it. Recording is an index and an increment;
// two histograms merge by adding their counts, so runs on several machines
// combine into the percentiles of all their samples together.
#pragma once

#include <QJsonObject>
#include <QtGlobal>

#include <optional>
#include <vector>

class LatencyHistogram
{
public:
    static constexpr int kSubBits = 8;                    // 2^8 exact values, then 128 steps a power of two
    static constexpr int kMaxExponent = 42;               // values up to 2^42 (in µs: 51 days)
    static constexpr double kPrecision = 1.0 / 128;       // the most a percentile is above the true one

    LatencyHistogram();

    void record(quint64 value);
    void merge(const LatencyHistogram &other);

    quint64 count() const { return m_count; }
    quint64 max() const { return m_max; }
    // The value at or below which a share q (0..1) of the samples lie: the
    // highest value of its bucket. 0 without samples.
    quint64 percentile(double q) const;

    // {"bits": 8, "max": …, "counts": [[index, count], …]}: only the buckets
    // that hold samples. fromJson() refuses what this did not write.
    QJsonObject toJson() const;
    static std::optional<LatencyHistogram> fromJson(const QJsonObject &o);

    // The bucket of a value, and the highest value that bucket holds.
    static int indexOf(quint64 value);
    static quint64 highestOf(int index);
    static int bucketCount();

private:
    std::vector<quint64> m_counts;
    quint64 m_count = 0;
    quint64 m_max = 0;
};
