// A load run as one self-contained HTML page to look at and pass around:
// the settings, the verdict with its reasons, the rules with their counts,
// the figures, and two charts drawn by QtCharts and kept in the page as SVG
// (QtSvg): the figures second by second (offered and achieved rate,
// acknowledgement p50, p99 and max, unanswered) and the latency spectrum on
// HdrHistogram's 1/(1-percentile) axis. Nothing is fetched to open it.
//
// The charts need a QApplication (on the offscreen platform where there is
// no display).
#pragma once

#include "sim/loadgen.h"
#include "sim/loadreport.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct HtmlReportRun
{
    QString heading;           // "the run", "passed at 3000/s", ...
    LoadFigures figures;
    LoadConfig config;
    LoadReporting reporting;
};

struct HtmlReport
{
    QString title;             // of the page
    QStringList notes;         // lines above the runs (a merge's runs, a search's steps)
    QVector<HtmlReportRun> runs;
};

// The page; with `error` set (and false) when it cannot be written.
QString htmlReport(const HtmlReport &report);
bool writeHtmlReport(const QString &path, const HtmlReport &report, QString *error);

// The charts alone, as SVG documents.
QString secondsChartSvg(const LoadFigures &f);
QString spectrumChartSvg(const LoadFigures &f, bool replies);
