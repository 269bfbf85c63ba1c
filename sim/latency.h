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
    // The sample of this rank (1 the smallest, count() the largest), as the
    // highest value of its bucket; 0 without samples.
    quint64 valueAtRank(quint64 rank) const;
    double mean() const;
    double standardDeviation() const;

    // {"bits": 8, "max": …, "counts": [[index, count], …]}: only the buckets
    // that hold samples. fromJson() refuses what this did not write.
    QJsonObject toJson() const;
    static std::optional<LatencyHistogram> fromJson(const QJsonObject &o);

    // The distribution as HdrHistogram's percentile text (.hgrm) writes it,
    // which its plotters read: a line for each step of the percentile
    // spectrum (Value, Percentile, TotalCount, 1/(1-Percentile)), halving the
    // distance to 100 % five steps at a time, then the mean, the maximum and
    // the count. Values are divided by `unitRatio` (1000: µs shown as ms).
    QString percentileDistribution(double unitRatio = 1000.0) const;

    // The bucket of a value, and the highest value that bucket holds.
    static int indexOf(quint64 value);
    static quint64 highestOf(int index);
    static int bucketCount();

private:
    std::vector<quint64> m_counts;
    quint64 m_count = 0;
    quint64 m_max = 0;
};

// The latency of every report a figure concerns: the samples of those that
// were answered (in time or late), and those never answered by the end of
// the run, which lie above every sample and above the time they were waited
// for. A percentile that falls among the unanswered is not a number but a
// bound ("more than 1000 ms"); leaving them out would make a server that
// answers nothing look fast.
struct Latencies
{
    LatencyHistogram answered;
    quint64 unanswered = 0;
    quint64 waitedUs = 0;   // the shortest time an unanswered one was waited for

    void recordUnanswered(quint64 waited);
    void merge(const Latencies &other);
    // The answered ones' distribution (LatencyHistogram's), and a last line
    // that says how many were never answered and are not in it:
    // "#[Unanswered = 12, waited for at least 1000.000 (not in the values above)]".
    QString percentileDistribution(double unitRatio = 1000.0) const;
    quint64 total() const { return answered.count() + unanswered; }

    struct Quantile
    {
        enum Kind { None, Value, Above } kind = None;   // no report at all; a sample; among the unanswered
        quint64 us = 0;                                 // the sample, or the bound it lies above
    };
    // The share q (0..1) of all the reports, answered or not; 1 is the largest.
    Quantile at(double q) const;
};
