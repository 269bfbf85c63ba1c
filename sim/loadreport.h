// How a load test reports: a line for every second (that second's figures),
// then a table of the figures, the rules and the thresholds for people, or
// JSON lines: "load_start" with the run's settings, "load_progress" for every
// second, and one "load_summary" that keeps the latency histograms, the
// settings and where and when it ran, so that the summaries of several runs
// (several machines driving one server) merge, and are checked first.
#pragma once

#include "sim/loadgen.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A limit on one figure that decides the exit code, as "ack_p99<=50ms",
// "unanswered<=0.1%" or "reply-card==0".
struct LoadThreshold
{
    QString text;      // as given
    QString metric;    // "ack_p99", "unanswered", "reply-card", ...
    enum Op { Less, LessOrEqual, Greater, GreaterOrEqual, Equal } op = LessOrEqual;
    double value = 0;  // µs for a latency, a share 0..1 with %, else a count or a rate
    bool share = false;

    // Nothing, and *error in the user's words, for what is not one.
    static std::optional<LoadThreshold> parse(const QString &text, QString *error);
    LoadThresholdResult evaluate(const LoadFigures &f) const;
};

// What is reported beside the figures themselves.
struct LoadReporting
{
    QVector<double> percentiles = {50, 90, 99, 99.9};
    QVector<LoadThreshold> thresholds;

    // "50,90,99,99.9,99.99": each above 0 and below 100, in rising order.
    static std::optional<QVector<double>> parsePercentiles(const QString &text, QString *error);
};

// A percentile as the summary gives it: "2.10 ms", "> 1000 ms (unanswered)"
// or "-" without reports; in JSON µs, null where it has no value.
Phrase quantileText(const Latencies::Quantile &q);
QJsonValue quantileJson(const Latencies::Quantile &q);

// The thresholds judged on these figures (into f.thresholds).
void applyThresholds(LoadFigures &f, const QVector<LoadThreshold> &thresholds);

// A run's settings in full: readers (as ranges), host, rate, arrivals, seed,
// seconds or count, warm-up, start, the rules, the mix, the percentiles and
// the thresholds.
QJsonObject settingsJson(const LoadConfig &c, const LoadReporting &r);

QJsonObject startJson(const LoadConfig &c, const LoadReporting &r, const LoadRunInfo &run);
QJsonObject progressJson(const LoadSecond &s);
// showOffered: with what the schedule had due (a ramp, a replay).
QString progressText(const LoadSecond &s, bool showOffered = false);

// {"event":"load_summary", run_id, machine, version, started_utc, ended_utc,
// runs, settings, offered_rate, achieved_rate, seconds, readers, sent,
// repeats, acked, acked_late, unanswered, replies, ..., ack_latency_us and
// reply_latency_us and lag_us (a key for each percentile, "p99.9" as
// "p999", and max: null where there is no sample or where it lies among the
// unanswered, then "unanswered" and "unanswered_after_us"), violations
// {rule: count}, icmp, thresholds, generator_behind, verdict ("pass" |
// "fail"), reason, and the histograms}.
QJsonObject summaryJson(const LoadFigures &f, const LoadConfig &c, const LoadReporting &r);

// A summary read back: the figures, and the settings it was run with.
struct LoadSummary
{
    LoadFigures figures;
    LoadConfig config;          // its rules, host, rate and mix (the readers only counted)
    LoadReporting reporting;
};
std::optional<LoadSummary> summaryFromJson(const QJsonObject &summary, QString *error);
// The last "load_summary" line of a file of JSON lines.
std::optional<LoadSummary> readSummary(const QString &path, QString *error);

// Several runs as one, after checking that they may be: no run twice, the
// same rules and mix. Runs that did not overlap in time, and runs against
// different hosts, are named in *notes.
std::optional<LoadSummary> mergeSummaries(const QVector<LoadSummary> &runs, QVector<Phrase> *notes, QString *error);

// The table for people: the figures, the rules as tried, each rule with its
// count, the thresholds, and the verdict.
QStringList summaryTable(const LoadFigures &f, const LoadConfig &c, const LoadReporting &r);

// "30s:1000,60s:5000,30s:0".
QString stagesText(const QVector<LoadStage> &stages);

// The seconds of a run, compact, as a summary keeps them for its charts.
QJsonArray seriesJson(const QVector<LoadSecond> &series);
QVector<LoadSecond> seriesFromJson(const QJsonArray &a);

// ISO 8601 in UTC with milliseconds: "2026-12-16T04:24:37.123Z".
QString utcText(qint64 msSinceEpoch);
