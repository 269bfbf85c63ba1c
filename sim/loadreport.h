// How a load test reports: a line of progress once a second, then a table of
// the figures and the rules for people, or JSON lines ending in one
// "load_summary" object that keeps the latency histogram, so that the
// summaries of several runs (several machines driving one server) merge.
#pragma once

#include "sim/loadgen.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

QJsonObject progressJson(const LoadFigures &f);
QString progressText(const LoadFigures &f);

// {"event":"load_summary", offered_rate, achieved_rate, seconds, readers,
// sent, repeats, acked, replies, ack_latency_us and reply_latency_us (each
// {p50, p90, p99, p999, max}), violations {rule: count}, generator_behind,
// verdict ("pass" | "fail"), reason, histogram (of the acknowledgements),
// reply_histogram, ...}.
QJsonObject summaryJson(const LoadFigures &f);
// The figures a summary holds; nothing, and why, for anything else.
std::optional<LoadFigures> figuresFromJson(const QJsonObject &summary, QString *error);
// The table for people: the figures, then each rule with its count.
QStringList summaryTable(const LoadFigures &f, const LoadConfig *config = nullptr);

// The last "load_summary" line of a file of JSON lines.
std::optional<LoadFigures> readSummary(const QString &path, QString *error);
