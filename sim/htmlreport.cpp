/*
 * Builds an HTML page from the figures of load runs and writes it to disk. For each run
 * htmlReport() puts down the verdict, the settings, the rule counts and the summary, then two
 * charts that secondsChartSvg() and spectrumChartSvg() compose and svgOf() renders to SVG text,
 * placed straight into the page so that it needs no image files. The charts are Qt graphics items,
 * so a QApplication has to exist before a report is made.
 */
#include "sim/htmlreport.h"

#include "sim/words.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsScene>
#include <QJsonObject>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

QT_CHARTS_USE_NAMESPACE

namespace {

// Chart geometry, SVG size and view box all use this one size, so nothing is scaled while
// rendering.
constexpr int kWidth = 960;
constexpr int kHeight = 440;

// The chart, drawn into an SVG document of its size.
QString svgOf(QChart *chart)
{
    // One plain face for every text, which any browser has a match for.
    QFont font(QStringLiteral("sans-serif"));
    font.setPixelSize(12);
    chart->setFont(font);
    chart->legend()->setFont(font);
    QFont title = font;
    title.setPixelSize(15);
    title.setBold(true);
    chart->setTitleFont(title);
    // Reaches the axes already added to the chart, so callers add them before they come here.
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setLabelsFont(font);
        axis->setTitleFont(font);
    }
    // The scene is local: when it goes, the chart goes with it, and so do its series and axes.
    // Callers must not use those pointers after this call.
    QGraphicsScene scene;
    scene.addItem(chart);   // the scene owns it from here
    chart->setGeometry(0, 0, kWidth, kHeight);
    chart->setBackgroundRoundness(0);
    chart->legend()->setAlignment(Qt::AlignBottom);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(kWidth, kHeight));
    svg.setViewBox(QRect(0, 0, kWidth, kHeight));
    svg.setTitle(chart->title());
    {
        // The generator completes the document when painting ends, so this painter has to be gone
        // before the buffer is read.
        QPainter painter(&svg);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(0, 0, kWidth, kHeight), QRectF(0, 0, kWidth, kHeight));
    }
    return QString::fromUtf8(buffer.data());
}

QLineSeries *line(const QString &name, const QColor &color, qreal width = 2)
{
    // Has no owner until addSeries() hands it to a chart, so a caller must add what it makes here.
    auto *s = new QLineSeries;
    s->setName(name);
    QPen pen(color);
    pen.setWidthF(width);
    s->setPen(pen);
    return s;
}

double niceTop(double v)
{
    // Gives an axis a height even when there is nothing to show.
    if (v <= 0)
        return 1;
    // The power of ten at or below v: for 37 it is 10, then 10, 20 and 25 are too small and the
    // top becomes 50.
    const double power = std::pow(10.0, std::floor(std::log10(v)));
    for (double step : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (v <= step * power)
            return step * power;
    return 10 * power;
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

QString secondsChartSvg(const LoadFigures &f)
{
    auto *chart = new QChart;
    chart->setTitle(Sim::tr("The run second by second"));
    QLineSeries *offered = line(Sim::tr("offered"), QColor(0x9e, 0x9e, 0x9e), 3);
    QLineSeries *achieved = line(Sim::tr("achieved"), QColor(0x1f, 0x77, 0xb4));
    // Each second's ack-missing as that second judged them: reports due a
    // timeout before, answered late or never. Not the unanswered, which
    // are known only at the end.
    QLineSeries *missing = line(Sim::tr("ack-missing, in the second its timeout ran out"), QColor(0xd6, 0x27, 0x28));
    QLineSeries *p50 = line(Sim::tr("ack p50"), QColor(0x2c, 0xa0, 0x2c));
    QLineSeries *p99 = line(Sim::tr("ack p99"), QColor(0xff, 0x7f, 0x0e));
    QLineSeries *max = line(Sim::tr("ack max"), QColor(0x94, 0x67, 0xbd), 1);
    double rateTop = 0, msTop = 0;
    for (const LoadSecond &s : f.series) {
        // The second's own index, not its place in the list, so a gap in the series keeps its
        // width.
        const double x = s.index;
        offered->append(x, s.offered);
        achieved->append(x, double(s.sent));
        missing->append(x, double(s.violations[LoadRule::AckMissing]));
        rateTop = std::max({rateTop, s.offered, double(s.sent), double(s.violations[LoadRule::AckMissing])});
        // A second without samples adds no point, so the latency lines run on to the next one that
        // has some instead of falling to zero.
        if (s.ackSamples) {
            p50->append(x, double(s.ackP50) / 1000.0);
            p99->append(x, double(s.ackP99) / 1000.0);
            max->append(x, double(s.ackMax) / 1000.0);
            // The maximum is at least p50 and p99, so it alone sets the top.
            msTop = std::max(msTop, double(s.ackMax) / 1000.0);
        }
    }
    auto *seconds = new QValueAxis;
    seconds->setTitleText(Sim::tr("second of the run"));
    seconds->setLabelFormat(QStringLiteral("%d"));
    // Whole seconds on the axis, at most a dozen of them labelled.
    const int last = std::max(2, int(f.series.size()));
    // The step goes 1, 2, 5, 10, 20, 40 and on until last / step is 12 or less: for 100 seconds it
    // is 10.
    int step = 1;
    while (last / step > 12)
        step = step == 1 ? 2 : step == 2 ? 5 : step * 2;
    // Ticks at multiples of the step from 0. Fixed ticks would divide the range evenly and could
    // fall between seconds, which a %d label cannot show.
    seconds->setTickType(QValueAxis::TicksDynamic);
    seconds->setTickAnchor(0);
    seconds->setTickInterval(step);
    seconds->setRange(0, last);
    auto *rates = new QValueAxis;
    rates->setTitleText(Sim::tr("reports a second"));
    rates->setLabelFormat(QStringLiteral("%.0f"));
    // Five percent of headroom, then rounded up: a peak of 100 gives 105 and so a top of 200.
    rates->setRange(0, niceTop(rateTop * 1.05));
    auto *latency = new QValueAxis;
    latency->setTitleText(Sim::tr("ack latency (ms)"));
    latency->setLabelFormat(QStringLiteral("%.3g"));
    latency->setRange(0, niceTop(msTop * 1.05));
    // attachAxis() needs both the axis and the series in the chart, so the axes go in first and a
    // series just before it is attached.
    chart->addAxis(seconds, Qt::AlignBottom);
    chart->addAxis(rates, Qt::AlignLeft);
    chart->addAxis(latency, Qt::AlignRight);
    // Counts go by the left axis; the wide grey offered line goes in first, so achieved is drawn
    // over it.
    for (QLineSeries *s : {offered, achieved, missing}) {
        chart->addSeries(s);
        s->attachAxis(seconds);
        s->attachAxis(rates);
    }
    for (QLineSeries *s : {p50, p99, max}) {
        chart->addSeries(s);
        s->attachAxis(seconds);
        s->attachAxis(latency);
    }
    return svgOf(chart);
}

QString spectrumChartSvg(const LoadFigures &f, bool replies)
{
    auto *chart = new QChart;
    chart->setTitle(Sim::tr("Latency by percentile"));
    auto *x = new QLogValueAxis;
    x->setBase(10);
    x->setTitleText(Sim::tr("percentile, as 1/(1-percentile): 10 is 90 %, 100 is 99 %, 1000 is 99.9 %"));
    x->setLabelFormat(QStringLiteral("%g"));
    auto *y = new QValueAxis;
    y->setTitleText(Sim::tr("latency (ms)"));
    y->setLabelFormat(QStringLiteral("%.3g"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // Starts at 10 because a logarithmic axis from 1 needs a top above 1, even when no sample
    // raises it.
    double xTop = 10, yTop = 0;
    const auto spectrum = [&](const Latencies &l, QLineSeries *s) {
        // HdrHistogram's steps: halving the distance to 100 % five ticks at
        // a time, up to the last sample; the unanswered lie above the end.
        const quint64 total = l.total();
        if (!total)
            return;
        for (int halvings = 0; halvings < 40; ++halvings) {
            for (int tick = 0; tick < 5; ++tick) {
                // What is left above the percentile: 1, 0.9, 0.8, 0.7, 0.6, then 0.5, 0.45 and on,
                // so points crowd towards 100 %.
                const double remaining = std::pow(0.5, halvings) * (1.0 - tick / 5.0 * 0.5);
                const double q = 1.0 - remaining;
                const Latencies::Quantile v = l.at(q);
                // No plain value at this percentile, so the line ends here.
                if (v.kind != Latencies::Quantile::Value)
                    return;
                const double inverse = 1.0 / remaining;
                s->append(inverse, double(v.us) / 1000.0);
                xTop = std::max(xTop, inverse);
                yTop = std::max(yTop, double(v.us) / 1000.0);
                // Past the last sample further steps would just repeat it. With a total of 100 the
                // line stops at q = 0.990625, about 107 on the axis.
                if (q * double(total) >= double(total) - 1)
                    return;
            }
        }
    };
    QLineSeries *acks = line(Sim::tr("acknowledgements"), QColor(0x1f, 0x77, 0xb4));
    spectrum(f.ackLatency, acks);
    QVector<QLineSeries *> all{acks};
    if (replies) {
        QLineSeries *shown = line(Sim::tr("display replies"), QColor(0xff, 0x7f, 0x0e));
        spectrum(f.replyLatency, shown);
        all << shown;
    }
    // Up to the next full decade: 107 gives 1000.
    x->setRange(1, std::pow(10.0, std::ceil(std::log10(xTop))));
    y->setRange(0, niceTop(yTop * 1.05));
    for (QLineSeries *s : all) {
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    }
    return svgOf(chart);
}

QString htmlReport(const HtmlReport &report)
{
    // The SVG documents inline, without their XML declaration.
    const auto inlineSvg = [](QString svg) {
        const int start = svg.indexOf(QLatin1String("<svg"));
        return start < 0 ? svg : svg.mid(start);
    };
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\">\n<head>\n<meta charset=\"utf-8\"/>\n")
             .arg(Sim::tr("en", "the language of the report page, as HTML names it"));
    h += QStringLiteral("<title>%1</title>\n").arg(escaped(report.title));
    h += QStringLiteral(
        "<style>\nbody{font-family:sans-serif;margin:2em auto;max-width:1000px;color:#222}\n"
        "table{border-collapse:collapse;margin:.5em 0}td,th{border:1px solid #ccc;padding:.2em .6em;text-align:left;"
        "vertical-align:top}\nth{background:#f3f3f3}\n.pass{color:#fff;background:#2c7a2c;padding:.3em .8em}\n"
        ".fail{color:#fff;background:#b22;padding:.3em .8em}\npre{background:#f7f7f7;padding:.6em;overflow-x:auto}\n"
        "figure{margin:1em 0}svg{max-width:100%;height:auto}\n</style>\n</head>\n<body>\n");
    h += QStringLiteral("<h1>%1</h1>\n").arg(escaped(report.title));
    if (!report.notes.isEmpty()) {
        h += QStringLiteral("<ul class=\"notes\">\n");
        for (const QString &n : report.notes)
            h += QStringLiteral("<li>%1</li>\n").arg(escaped(n));
        h += QStringLiteral("</ul>\n");
    }
    int n = 0;
    for (const HtmlReportRun &run : report.runs) {
        ++n;
        const LoadFigures &f = run.figures;
        // Counted from 1, giving run1, run1-seconds and run1-spectrum as anchors that stay
        // distinct across runs.
        const QString id = QStringLiteral("run%1").arg(n);
        // arg() with several strings fills the markers in one pass, so a %1 inside a heading is
        // left as it is; chained calls would replace it.
        h += QStringLiteral("<section id=\"%1\">\n<h2>%2</h2>\n").arg(id, escaped(run.heading));
        // The verdict first: what a reader comes for.
        const bool pass = f.pass();
        h += QStringLiteral("<p class=\"verdict\"><span class=\"%1\">%2</span> %3</p>\n")
                 .arg(pass ? QStringLiteral("pass") : QStringLiteral("fail"),
                      pass ? Sim::tr("PASS") : Sim::tr("FAIL"), escaped(f.verdictWhy().local()));
        h += QStringLiteral("<h3>%1</h3>\n<table class=\"settings\">\n").arg(Sim::tr("Settings"));
        const QJsonObject settings = settingsJson(run.config, run.reporting);
        // QJsonObject iterates in key order, so the rows are sorted by name.
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            const QJsonValue v = it.value();
            QString text = v.isNull() ? QStringLiteral("-")
                           : v.isArray() ? QString()
                                         : v.toVariant().toString();
            if (v.isArray()) {
                QStringList parts;
                for (const QJsonValue &p : v.toArray())
                    parts << p.toVariant().toString();
                text = parts.join(QStringLiteral(", "));
            }
            h += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(escaped(it.key()), escaped(text));
        }
        h += QStringLiteral("</table>\n");
        h += QStringLiteral("<h3>%1</h3>\n<table class=\"rules\">\n<tr><th>%2</th><th>%3</th><th>%4</th></tr>\n")
                 .arg(Sim::tr("Rules"), Sim::tr("rule"), Sim::tr("what breaking it means"), Sim::tr("times broken"));
        for (int r = 0; r < LoadRule::kCount; ++r)
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>\n")
                     .arg(QLatin1String(LoadRule::name(r)), escaped(LoadRule::explanation(r)))
                     .arg(f.violations[size_t(r)]);
        h += QStringLiteral("</table>\n");
        h += QStringLiteral("<h3>%1</h3>\n<pre>%2</pre>\n")
                 .arg(Sim::tr("Figures"), escaped(summaryTable(f, run.config, run.reporting).join(QLatin1Char('\n'))));
        // A run without kept seconds still gets its chart, with empty axes, and the caption says
        // so.
        h += QStringLiteral("<figure class=\"chart\" id=\"%1-seconds\">\n%2\n<figcaption>%3</figcaption>\n</figure>\n")
                 .arg(id, inlineSvg(secondsChartSvg(f)),
                      escaped(f.series.isEmpty()
                                  ? Sim::tr("No second of this run was kept.")
                                  : Sim::tr("Each second's own figures; the latencies of a merge's second are the "
                                            "highest any of its machines saw.")));
        // The reply line is drawn if the run expected replies; the count in the caption is of
        // missing acknowledgements alone.
        h += QStringLiteral("<figure class=\"chart\" id=\"%1-spectrum\">\n%2\n<figcaption>%3</figcaption>\n</figure>\n")
                 .arg(id, inlineSvg(spectrumChartSvg(f, run.config.expectReply)),
                      escaped(Sim::tr("The latency at each percentile of the reports; %1 report(s) never answered "
                                      "lie above the end of the line.")
                                  .arg(f.ackLatency.unanswered)));
        h += QStringLiteral("</section>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    return h;
}

bool writeHtmlReport(const QString &path, const HtmlReport &report, QString *error)
{
    QSaveFile file(path);
    // QSaveFile replaces the target at commit(), so a failure before that leaves an existing file
    // as it was. error must point to a string, which is filled on failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(htmlReport(report).toUtf8()) < 0 || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
