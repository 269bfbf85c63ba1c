/*
 * Turns the figures of a load run into JSON lines, progress text and a result table, checks them
 * against thresholds, and reads written summaries back so that runs can be combined.
 * LoadThreshold::parse fixes metric, operator and limit; applyThresholds stores the outcomes in
 * LoadFigures, and has to run before summaryJson and summaryTable, which print them as stored. On
 * the way back readSummary picks the summary line, summaryFromJson rebuilds settings and figures,
 * and mergeSummaries adds them up; thresholds must then be applied again. The JSON keys are
 * spelled out in writers and readers alike, so a key changed on one side must change on the other.
 */
#include "sim/loadreport.h"

#include "cli/cli.h"
#include "cli/textwidth.h"
#include "protocol/format.h"
#include "protocol/ipv4.h"
#include "sim/words.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

// The first column of the table, in display columns.
constexpr int kLabelWidth = 15;

// Latencies are kept in microseconds and shown in milliseconds. Below 10 ms two decimals are kept,
// from there on none: 1234 gives "1.23 ms" and 12345 gives "12 ms".
QString ms(quint64 us)
{
    return us < 10000 ? QStringLiteral("%1 ms").arg(double(us) / 1000.0, 0, 'f', 2)
                      : QStringLiteral("%1 ms").arg(double(us) / 1000.0, 0, 'f', 0);
}

// Six significant digits in 'g' form drop trailing zeros, so 50.0 reads "50" and 99.9 reads
// "99.9". JSON keys, table and threshold results all take their percentile names from here.
QString percentName(double p)
{
    return QString::number(p, 'g', 6);
}

// "p99.9" as "p999": the keys the summaries have always had.
QString percentileKey(double p)
{
    // Without the point, 99.9 and 999 would look alike in a key; latencyMetric undoes this by
    // reading a dotless number above 100 as two digits, a point and the rest.
    return QLatin1Char('p') + percentName(p).remove(QLatin1Char('.'));
}

// Wraps a bare histogram, such as the schedule lag, so that it goes through the same quantile code
// as the acknowledgement and reply latencies. Only the answered part is filled in.
Latencies latenciesOf(const LatencyHistogram &h)
{
    Latencies l;
    l.answered = h;
    return l;
}

} // namespace

// A quantile that falls among the unanswered has no measured value, only a lower bound, hence the
// "> " form. None leaves the switch and ends as "-".
Phrase quantileText(const Latencies::Quantile &q)
{
    switch (q.kind) {
    case Latencies::Quantile::Value: return Phrase(ms(q.us));
    case Latencies::Quantile::Above: return Sim::both("> %1 (unanswered)").arg(ms(q.us));
    case Latencies::Quantile::None: break;
    }
    return Phrase(QStringLiteral("-"));
}

// Null covers both no samples and a quantile known only as a lower bound, so that the bound cannot
// be mistaken for a measurement. latenciesJson writes the bound separately.
QJsonValue quantileJson(const Latencies::Quantile &q)
{
    return q.kind == Latencies::Quantile::Value ? QJsonValue(double(q.us)) : QJsonValue(QJsonValue::Null);
}

namespace {

// The percentiles run from 0 to 100 while Latencies::at takes a fraction, hence the division; max
// is the quantile at 1.0. Counts are cast to double because QJsonValue does not take a quint64.
QJsonObject latenciesJson(const Latencies &l, const QVector<double> &percentiles)
{
    QJsonObject o;
    for (double p : percentiles)
        o[percentileKey(p)] = quantileJson(l.at(p / 100.0));
    o[QStringLiteral("max")] = quantileJson(l.at(1.0));
    o[QStringLiteral("samples")] = double(l.answered.count());
    o[QStringLiteral("unanswered")] = double(l.unanswered);
    // The bound means something only when there are unanswered ones. If the key is absent,
    // summaryFromJson reads it as 0.
    if (l.unanswered)
        o[QStringLiteral("unanswered_after_us")] = double(l.waitedUs);
    return o;
}

// With 1200 µs at p50 and the later quantiles known only to lie above 500000 µs, the result is
// "p50 1.20 ms  p99 > 500 ms (unanswered)  max > 500 ms". With nothing counted at all it is a
// single dash.
QString latenciesText(const Latencies &l, const QVector<double> &percentiles)
{
    if (l.total() == 0)
        return QStringLiteral("-");
    QStringList parts;
    bool saidWhy = false;   // "(unanswered)" once, at the first that falls among them
    const auto part = [&](const QString &name, const Latencies::Quantile &q) {
        QString text = quantileText(q).local();
        // The first bounded quantile keeps the full wording from quantileText, so this test has to
        // come before saidWhy is updated.
        if (q.kind == Latencies::Quantile::Above && saidWhy)
            text = QStringLiteral("> ") + ms(q.us);
        saidWhy = saidWhy || q.kind == Latencies::Quantile::Above;
        parts << name + QLatin1Char(' ') + text;
    };
    for (double p : percentiles)
        part(QStringLiteral("p") + percentName(p), l.at(p / 100.0));
    part(QStringLiteral("max"), l.at(1.0));
    return parts.join(QStringLiteral("  "));
}

// 5 of 1000 gives "0.50 %". A whole of zero gives "-", as there is nothing to divide by.
QString percentOf(quint64 part, quint64 whole)
{
    return whole ? QStringLiteral("%1 %").arg(100.0 * double(part) / double(whole), 0, 'f', 2) : QStringLiteral("-");
}

// Rounds to whole reports per second, 99.5 becoming 100. Adding a half and cutting off the
// fraction works only for values that are not negative.
QString rate(double r)
{
    return QString::number(qint64(r + 0.5));
}

// An empty label gives a continuation line, whose content lines up under that of the line above.
QString line(const QString &label, const QString &content)
{
    return padRight(label, kLabelWidth) + content;
}

// icmpFromJson looks up these same keys and reads a missing one as 0, so a rename on one side
// would lose the count without any error.
QJsonObject icmpJson(const IcmpCounts &i)
{
    return QJsonObject{{QStringLiteral("port_unreachable"), double(i.portUnreachable)},
                       {QStringLiteral("host_unreachable"), double(i.hostUnreachable)},
                       {QStringLiteral("net_unreachable"), double(i.netUnreachable)},
                       {QStringLiteral("prohibited"), double(i.prohibited)},
                       {QStringLiteral("other"), double(i.other)}};
}

// Within what a double holds exactly, and a quint64 can take.
quint64 countOf(const QJsonValue &v)
{
    return quint64(qBound(0.0, v.toDouble(), 9.0e15));
}

IcmpCounts icmpFromJson(const QJsonObject &o)
{
    IcmpCounts i;
    i.portUnreachable = countOf(o.value(QStringLiteral("port_unreachable")));
    i.hostUnreachable = countOf(o.value(QStringLiteral("host_unreachable")));
    i.netUnreachable = countOf(o.value(QStringLiteral("net_unreachable")));
    i.prohibited = countOf(o.value(QStringLiteral("prohibited")));
    i.other = countOf(o.value(QStringLiteral("other")));
    return i;
}

// Names only the kinds that occurred, so the text is empty when all counts are zero. progressText
// and summaryTable look at total() before they use it.
QString icmpText(const IcmpCounts &i)
{
    QStringList parts;
    if (i.portUnreachable)
        parts << Sim::tr("port unreachable %1").arg(i.portUnreachable);
    if (i.hostUnreachable)
        parts << Sim::tr("host unreachable %1").arg(i.hostUnreachable);
    if (i.netUnreachable)
        parts << Sim::tr("network unreachable %1").arg(i.netUnreachable);
    if (i.prohibited)
        parts << Sim::tr("administratively prohibited %1").arg(i.prohibited);
    if (i.other)
        parts << Sim::tr("other ICMP errors %1").arg(i.other);
    return parts.join(Sim::tr(", "));
}

// Consecutive addresses at one port, as ranges: what --reader takes back.
QJsonArray readerRanges(const QVector<ReaderParams> &params)
{
    // Only neighbours in list order are joined; nothing is sorted. Readers whose addresses end in
    // .1, .2 and .4 at one port become two entries: the range from .1 to .2, and .4 by itself.
    QVector<Destination> readers;
    for (const ReaderParams &p : params)
        readers << p.endpoint();
    QJsonArray out;
    int i = 0;
    while (i < readers.size()) {
        // An address that does not parse as IPv4 leaves first empty, which skips the inner loop,
        // and the reader is written as a single entry.
        const std::optional<Ipv4> first = Ipv4::parse(readers.at(i).address);
        int j = i;
        while (first && j + 1 < readers.size() && readers.at(j + 1).port == readers.at(i).port) {
            const std::optional<Ipv4> next = Ipv4::parse(readers.at(j + 1).address);
            // Each address is compared with the first one plus its distance in the list, so a gap,
            // a repeated address or a step backwards ends the range.
            if (!next || next->value() != first->value() + quint32(j + 1 - i))
                break;
            ++j;
        }
        QString text = readers.at(i).address;
        if (j > i)
            text += QLatin1Char('-') + readers.at(j).address;
        out.append(text + QLatin1Char(':') + QString::number(readers.at(i).port));
        // j is the last reader written and never less than i, so the outer loop moves on by at
        // least one.
        i = j + 1;
    }
    return out;
}

const char *opText(LoadThreshold::Op op)
{
    switch (op) {
    case LoadThreshold::Less: return "<";
    case LoadThreshold::LessOrEqual: return "<=";
    case LoadThreshold::Greater: return ">";
    case LoadThreshold::GreaterOrEqual: return ">=";
    case LoadThreshold::Equal: return "==";
    }
    return "";
}

// Both sides have to be in one unit: µs for latencies, fractions of 1 for shares, plain numbers
// otherwise. LoadThreshold::parse converts the limit to match. Equal is exact, without a
// tolerance.
bool compare(double measured, LoadThreshold::Op op, double limit)
{
    switch (op) {
    case LoadThreshold::Less: return measured < limit;
    case LoadThreshold::LessOrEqual: return measured <= limit;
    case LoadThreshold::Greater: return measured > limit;
    case LoadThreshold::GreaterOrEqual: return measured >= limit;
    case LoadThreshold::Equal: return measured == limit;
    }
    return false;
}

// The latency a metric names ("ack_p99", "reply_max", "lag_p99.9"), or nothing.
struct LatencyMetric
{
    // Points into the LoadFigures given to latencyMetric, so those figures have to outlive this
    // object. It is null for the lag, and also when no figures were given.
    const Latencies *latencies = nullptr;
    Latencies lag;   // the schedule lag has no unanswered ones
    // A fraction as Latencies::at takes it, where 1 is the maximum.
    double q = 0;
    QString name;    // "p99", "max"
};

// With f null it only checks and names the metric, which is what LoadThreshold::parse needs;
// LoadThreshold::evaluate passes figures to get the latencies too. The pattern knows lower case
// only, so the name has to be lowered beforehand.
std::optional<LatencyMetric> latencyMetric(const QString &metric, const LoadFigures *f)
{
    static const QRegularExpression form(QStringLiteral("^(ack|reply|lag)_(max|p(\\d+(?:\\.\\d+)?))$"));
    const QRegularExpressionMatch m = form.match(metric);
    if (!m.hasMatch())
        return std::nullopt;
    LatencyMetric l;
    if (m.captured(2) == QLatin1String("max")) {
        l.q = 1.0;
        l.name = QStringLiteral("max");
    } else {
        double p = m.captured(3).toDouble();
        // "p999" is 99.9 and "p9999" 99.99, as the summaries write them.
        const QString digits = m.captured(3);
        // "999" becomes "99", a point and "9". "50" is not above 100 and stays as it is; so does
        // "100", which the range check below then refuses.
        if (!digits.contains(QLatin1Char('.')) && p > 100)
            p = (digits.left(2) + QLatin1Char('.') + digits.mid(2)).toDouble();
        if (!(p > 0 && p < 100))
            return std::nullopt;
        l.q = p / 100.0;
        l.name = QStringLiteral("p") + percentName(p);
    }
    if (f) {
        const QString which = m.captured(1);
        if (which == QLatin1String("lag")) {
            // The figures hold the lag as a bare histogram, so there is no Latencies to point at
            // and a wrapped copy is stored. A pointer to l.lag would go on referring to this local
            // object after l is copied or moved out, so evaluate picks the member itself when the
            // pointer is null.
            l.lag = latenciesOf(f->lag);
            l.latencies = nullptr;
        } else {
            l.latencies = which == QLatin1String("ack") ? &f->ackLatency : &f->replyLatency;
        }
    }
    return l;
}

// Rate is a measured number and not a count, so it cannot be given as a share. Rule stands for any
// of the LoadRule names, with its index handed over separately.
enum class CountMetric { None, Unanswered, Acked, Late, Rate, Rule };

// A count a metric names, and what its share is of.
CountMetric countMetric(const QString &metric, int *rule)
{
    // The fixed names are tried first and so win over a rule of the same name. The rule index is
    // written only when none of them matches, and a negative result from byName turns into None.
    if (metric == QLatin1String("unanswered"))
        return CountMetric::Unanswered;
    if (metric == QLatin1String("acked"))
        return CountMetric::Acked;
    if (metric == QLatin1String("late"))
        return CountMetric::Late;
    if (metric == QLatin1String("rate"))
        return CountMetric::Rate;
    *rule = LoadRule::byName(metric);
    return *rule >= 0 ? CountMetric::Rule : CountMetric::None;
}

} // namespace

// ------------------------------------------------------------ thresholds

std::optional<LoadThreshold> LoadThreshold::parse(const QString &text, QString *error)
{
    // Splits the text into metric, operator, number and optional unit, then converts the limit to
    // the unit that evaluate compares in. "ack_p99<=50ms" ends as LessOrEqual and 50000 µs,
    // "unanswered<=0.1%" as a share of 0.001. The pattern takes no sign, so a limit is never
    // negative. The error text is set only on failure.
    static const QRegularExpression form(
        QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9_.\\-]*?)\\s*(<=|>=|==|<|>)\\s*([0-9]+(?:\\.[0-9]+)?)\\s*(us|µs|ms|s|%)?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) {
        *error = Sim::tr("'%1' is not METRIC OP VALUE, e.g. ack_p99<=50ms or unanswered<=0.1%").arg(text);
        return std::nullopt;
    }
    LoadThreshold t;
    // The text keeps its spelling, because settingsJson writes it and settingsFromJson parses it
    // again. Only the metric is lowered, as the metric names are compared in lower case.
    t.text = text.trimmed();
    t.metric = m.captured(1).toLower();
    const QString op = m.captured(2);
    // The pattern admits just these five operators, so what remains after four tests is "==".
    t.op = op == QLatin1String("<")    ? Less
           : op == QLatin1String("<=") ? LessOrEqual
           : op == QLatin1String(">")  ? Greater
           : op == QLatin1String(">=") ? GreaterOrEqual
                                       : Equal;
    t.value = m.captured(3).toDouble();
    // Empty when no unit was given. The µs spelling is compared through fromUtf8 because its first
    // letter takes two bytes in UTF-8, which a Latin-1 comparison would see as two characters.
    const QString unit = m.captured(4);
    int rule = -1;
    // There are no figures yet, so only the name is checked. A name such as ack_p100 fails here
    // and goes on to the count names, where it is refused unless a rule is called that.
    if (latencyMetric(t.metric, nullptr)) {
        if (unit == QLatin1String("%")) {
            *error = Sim::tr("'%1': a latency is a time (us, ms or s), not a share").arg(text);
            return std::nullopt;
        }
        // In µs; a bare number is milliseconds.
        t.value *= unit == QLatin1String("s")                                          ? 1e6
                   : unit == QLatin1String("us") || unit == QString::fromUtf8("µs") ? 1.0
                                                                                      : 1e3;
        return t;
    }
    const CountMetric c = countMetric(t.metric, &rule);
    if (c == CountMetric::None) {
        *error = Sim::tr("'%1': no figure is called %2; there are ack_pN, reply_pN, lag_pN (N a percentile), "
                         "ack_max, reply_max, lag_max, unanswered, acked, late, rate and the rules' names")
                     .arg(text, t.metric);
        return std::nullopt;
    }
    if (!unit.isEmpty() && unit != QLatin1String("%")) {
        *error = Sim::tr("'%1': %2 is a count, or a share with %").arg(text, t.metric);
        return std::nullopt;
    }
    if (unit == QLatin1String("%")) {
        // A rate is not part of a whole, and a limit above 100 % is refused as well. An accepted
        // share is kept as a fraction, since evaluate divides the count by its whole.
        if (c == CountMetric::Rate || t.value > 100) {
            *error = Sim::tr("'%1': not a share of the reports").arg(text);
            return std::nullopt;
        }
        t.share = true;
        t.value /= 100.0;
    }
    return t;
}

// Finds the figure again from the metric's name, latencies before counts as in parse, so one
// threshold can be applied to any set of figures. For a known metric the result carries the
// measured value as text, whether the limit was met or missed.
LoadThresholdResult LoadThreshold::evaluate(const LoadFigures &f) const
{
    LoadThresholdResult result;
    result.text = text;
    if (const std::optional<LatencyMetric> l = latencyMetric(metric, &f)) {
        const Latencies &of = l->latencies ? *l->latencies : l->lag;
        const Latencies::Quantile q = of.at(l->q);
        result.value = Phrase(l->name + QLatin1Char(' ')) + quantileText(q);
        switch (q.kind) {
        case Latencies::Quantile::None:
            result.value = Sim::both("%1: no samples").arg(l->name);
            // Nothing was measured, so the threshold counts as missed even when it sets an upper
            // limit.
            result.met = false;
            break;
        case Latencies::Quantile::Value:
            result.met = compare(double(q.us), op, value);
            break;
        // A quantile known to lie above 3000000 µs meets "> 2s", but misses "< 5s", since its real
        // value may be anything higher.
        case Latencies::Quantile::Above:
            // Only a bound is known: it settles "above" limits, never "below" ones.
            result.met = (op == Greater || op == GreaterOrEqual) && compare(double(q.us), op, value);
            break;
        }
        return result;
    }
    int rule = -1;
    const CountMetric c = countMetric(metric, &rule);
    quint64 count = 0;
    // A share is taken of the reports sent unless the rule case below picks another whole. For a
    // plain count the whole is not used.
    quint64 whole = f.sent;
    switch (c) {
    case CountMetric::Unanswered: count = f.ackLatency.unanswered; break;
    case CountMetric::Acked: count = f.acked; break;
    case CountMetric::Late: count = f.late; break;
    case CountMetric::Rule:
        count = f.violations[size_t(rule)];
        // These two rules concern the display reply that a card read calls for, so their share is
        // of the card reads and not of all reports sent.
        if (rule == LoadRule::ReplyMissing || rule == LoadRule::ReplyCard)
            whole = f.cardReads;
        break;
    case CountMetric::Rate:
        // The rate is compared unrounded but shown rounded: 99.6 misses ">=100" although the text
        // reads 100.
        result.met = compare(f.achievedRate, op, value);
        result.value = Sim::both("%1 reports/s").arg(rate(f.achievedRate));
        return result;
    case CountMetric::None: return result;
    }
    if (share) {
        // 5 unanswered of 1000 sent give 0.005, which misses a limit of "<=0.1%", kept as 0.001.
        // If the whole is zero there is no share to judge, and the threshold is missed whatever
        // its operator.
        const double part = whole ? double(count) / double(whole) : 0;
        result.met = whole > 0 && compare(part, op, value);
        result.value = Phrase(QStringLiteral("%1 %2 (%3 of %4)")
                                  .arg(metric, percentOf(count, whole))
                                  .arg(count)
                                  .arg(whole));
    } else {
        result.met = compare(double(count), op, value);
        result.value = Phrase(QStringLiteral("%1 %2").arg(metric).arg(count));
    }
    return result;
}

// Each entry must be greater than the one before, which rules out duplicates and keeps the printed
// percentiles in rising order. An empty text still splits into one empty entry, which fails to
// convert, so a returned list is never empty. The values stay in percent, as latenciesJson and
// latenciesText divide them by 100.
std::optional<QVector<double>> LoadReporting::parsePercentiles(const QString &text, QString *error)
{
    QVector<double> out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const double p = part.trimmed().toDouble(&ok);
        if (!ok || !(p > 0 && p < 100) || (!out.isEmpty() && p <= out.last())) {
            *error = Sim::tr("'%1' is not a list of percentiles above 0 and below 100 in rising order, "
                             "e.g. 50,90,99,99.9,99.99")
                         .arg(text);
            return std::nullopt;
        }
        out << p;
    }
    if (out.size() > 20) {
        *error = Sim::tr("'%1': at most 20 percentiles").arg(text);
        return std::nullopt;
    }
    return out;
}

// Clearing first lets this run again on the same figures without old outcomes staying in the list.
// evaluate does not read f.thresholds, so adding to it inside the loop does not affect later
// outcomes.
void applyThresholds(LoadFigures &f, const QVector<LoadThreshold> &thresholds)
{
    f.thresholds.clear();
    for (const LoadThreshold &t : thresholds)
        f.thresholds << t.evaluate(f);
}

// --------------------------------------------------------------- settings

QString utcText(qint64 msSinceEpoch)
{
    // The text is in UTC with milliseconds. utcFromText parses the same format, so the two have to
    // change together.
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

// startJson, summaryJson and mergeSummaries all use this, so settings have one written form that
// can be compared key by key. settingsFromJson restores only part of it; the reader list and the
// stages, for example, are not read back.
QJsonObject settingsJson(const LoadConfig &c, const LoadReporting &r)
{
    QJsonArray percentiles;
    for (double p : r.percentiles)
        percentiles.append(p);
    QJsonArray thresholds;
    for (const LoadThreshold &t : r.thresholds)
        thresholds.append(t.text);
    // Null marks a setting that did not apply: a run limited by count has no seconds and one
    // limited by time has no count. A start time of 0, an empty ramp and an empty replay name are
    // written as null too.
    const QJsonValue null(QJsonValue::Null);
    return QJsonObject{
        {QStringLiteral("readers"), readerRanges(c.readers)},
        {QStringLiteral("reader_count"), c.readers.size()},
        {QStringLiteral("host"), c.host.text()},
        {QStringLiteral("rate"), c.rate},
        {QStringLiteral("arrivals"), c.arrivals == Arrivals::Poisson ? QStringLiteral("poisson") : QStringLiteral("constant")},
        {QStringLiteral("seed"), double(c.seed)},
        {QStringLiteral("seconds"), c.count ? null : QJsonValue(double(c.durationMs) / 1000.0)},
        {QStringLiteral("count"), c.count ? QJsonValue(double(c.count)) : null},
        {QStringLiteral("warmup_seconds"), double(c.warmupMs) / 1000.0},
        {QStringLiteral("start_at"), c.startAtUtcMs ? QJsonValue(utcText(c.startAtUtcMs)) : null},
        {QStringLiteral("ack_timeout_ms"), c.ackTimeoutMs},
        {QStringLiteral("repeat_ms"), c.repeatMs},
        {QStringLiteral("max_repeats"), c.maxRepeats},
        {QStringLiteral("expect_reply"), c.expectReply},
        {QStringLiteral("accept_any_source"), c.acceptAnySource},
        {QStringLiteral("mix"), c.mix.text()},
        {QStringLiteral("percentiles"), percentiles},
        {QStringLiteral("thresholds"), thresholds},
        {QStringLiteral("stages"), c.stages.isEmpty() ? null : QJsonValue(stagesText(c.stages))},
        {QStringLiteral("replay"), c.replayed.isEmpty() ? null : QJsonValue(c.replayed)},
    };
}

// A stage of 30000 ms at target 500 followed by one of 60000 ms at 1000 gives "30s:500,60s:1000".
QString stagesText(const QVector<LoadStage> &stages)
{
    QStringList parts;
    for (const LoadStage &st : stages)
        parts << QStringLiteral("%1s:%2").arg(double(st.durationMs) / 1000.0).arg(st.target);
    return parts.join(QLatin1Char(','));
}

// A shorter form of what progressJson writes for a second: of the rule counts only AckMissing is
// kept. The offered value is rounded to one decimal, 12.34 becoming 12.3.
QJsonArray seriesJson(const QVector<LoadSecond> &series)
{
    QJsonArray out;
    const QJsonValue null(QJsonValue::Null);
    for (const LoadSecond &s : series) {
        // In a second without samples a latency of 0 would look like an instant answer, so null is
        // written instead.
        const auto sample = [&](quint64 us) { return s.ackSamples ? QJsonValue(double(us)) : null; };
        out.append(QJsonObject{{QStringLiteral("second"), s.index},
                               {QStringLiteral("warmup"), s.warmup},
                               {QStringLiteral("sending"), s.sending},
                               {QStringLiteral("offered"), std::round(s.offered * 10) / 10},
                               {QStringLiteral("sent"), double(s.sent)},
                               {QStringLiteral("acked"), double(s.acked)},
                               {QStringLiteral("late"), double(s.late)},
                               {QStringLiteral("ack_missing"), double(s.violations[LoadRule::AckMissing])},
                               {QStringLiteral("ack_samples"), double(s.ackSamples)},
                               {QStringLiteral("ack_p50_us"), sample(s.ackP50)},
                               {QStringLiteral("ack_p99_us"), sample(s.ackP99)},
                               {QStringLiteral("ack_max_us"), sample(s.ackMax)}});
    }
    return out;
}

// What the series does not carry, such as repeats, replies and the other rule counts, stays as
// LoadSecond sets it. Null latencies come back as 0, so ackSamples has to be looked at before they
// are used.
QVector<LoadSecond> seriesFromJson(const QJsonArray &a)
{
    QVector<LoadSecond> out;
    for (const QJsonValue &v : a) {
        const QJsonObject o = v.toObject();
        LoadSecond s;
        s.index = o.value(QStringLiteral("second")).toInt();
        s.warmup = o.value(QStringLiteral("warmup")).toBool();
        s.sending = o.value(QStringLiteral("sending")).toBool();
        s.offered = o.value(QStringLiteral("offered")).toDouble();
        s.sent = countOf(o.value(QStringLiteral("sent")));
        s.acked = countOf(o.value(QStringLiteral("acked")));
        s.late = countOf(o.value(QStringLiteral("late")));
        s.violations[LoadRule::AckMissing] = countOf(o.value(QStringLiteral("ack_missing")));
        s.ackSamples = countOf(o.value(QStringLiteral("ack_samples")));
        s.ackP50 = countOf(o.value(QStringLiteral("ack_p50_us")));
        s.ackP99 = countOf(o.value(QStringLiteral("ack_p99_us")));
        s.ackMax = countOf(o.value(QStringLiteral("ack_max_us")));
        out << s;
    }
    return out;
}

namespace {

// The settings that make two runs comparable: the same rules, the same mix.
const char *const kRuleKeys[] = {"ack_timeout_ms", "repeat_ms", "max_repeats", "expect_reply", "accept_any_source", "mix"};

// Fills only config and reporting; summaryFromJson adds the figures. The keys in kRuleKeys must be
// there and the mix must parse, because mergeSummaries decides by them whether runs belong
// together. Other settings may be missing without failing the read.
std::optional<LoadSummary> settingsFromJson(const QJsonObject &s, QString *error)
{
    LoadSummary out;
    LoadConfig &c = out.config;
    for (const char *key : kRuleKeys)
        if (!s.contains(QLatin1String(key))) {
            *error = Sim::tr("its settings lack %1").arg(QLatin1String(key));
            return std::nullopt;
        }
    c.ackTimeoutMs = s.value(QStringLiteral("ack_timeout_ms")).toInt();
    c.repeatMs = s.value(QStringLiteral("repeat_ms")).toInt();
    c.maxRepeats = s.value(QStringLiteral("max_repeats")).toInt();
    c.expectReply = s.value(QStringLiteral("expect_reply")).toBool();
    c.acceptAnySource = s.value(QStringLiteral("accept_any_source")).toBool();
    QString why;
    const std::optional<LoadMix> mix = LoadMix::parse(s.value(QStringLiteral("mix")).toString(), &why);
    if (!mix) {
        *error = Sim::tr("its mix: %1").arg(why);
        return std::nullopt;
    }
    c.mix = *mix;
    // A host that does not parse leaves the one LoadConfig starts with and is not treated as an
    // error.
    if (const std::optional<Destination> host = parseAddressAndPort(s.value(QStringLiteral("host")).toString(), 0))
        c.host = *host;
    c.rate = s.value(QStringLiteral("rate")).toDouble();
    c.arrivals = s.value(QStringLiteral("arrivals")).toString() == QLatin1String("poisson") ? Arrivals::Poisson
                                                                                            : Arrivals::Constant;
    c.seed = quint32(s.value(QStringLiteral("seed")).toDouble());
    // The one of seconds and count that was written as null becomes 0 here. A count of 0 is what
    // settingsJson takes to mean a run limited by time.
    c.durationMs = qint64(s.value(QStringLiteral("seconds")).toDouble() * 1000);
    c.count = countOf(s.value(QStringLiteral("count")));
    c.warmupMs = qint64(s.value(QStringLiteral("warmup_seconds")).toDouble() * 1000);
    const QJsonArray percentiles = s.value(QStringLiteral("percentiles")).toArray();
    if (!percentiles.isEmpty()) {
        // The percentiles that LoadReporting starts with give way only to a list that is not
        // empty. Values not strictly between 0 and 100 are dropped from it, the same range that
        // parsePercentiles accepts.
        out.reporting.percentiles.clear();
        for (const QJsonValue &p : percentiles)
            if (p.toDouble() > 0 && p.toDouble() < 100)
                out.reporting.percentiles << p.toDouble();
    }
    for (const QJsonValue &t : s.value(QStringLiteral("thresholds")).toArray()) {
        // A threshold that does not parse is left out and its message discarded, since the figures
        // can be read without it.
        QString ignored;
        if (const std::optional<LoadThreshold> read = LoadThreshold::parse(t.toString(), &ignored))
            out.reporting.thresholds << *read;
    }
    return out;
}

// One entry for each run, so that a merged summary still tells which runs it holds. Without the
// ids mergeSummaries could not notice a run that is already part of an earlier merge.
QJsonArray runsJson(const QVector<LoadRunInfo> &runs)
{
    QJsonArray out;
    for (const LoadRunInfo &r : runs)
        out.append(QJsonObject{{QStringLiteral("run_id"), r.id},
                               {QStringLiteral("machine"), r.machine},
                               {QStringLiteral("version"), r.version},
                               {QStringLiteral("started_utc"), utcText(r.startedUtcMs)},
                               {QStringLiteral("ended_utc"), utcText(r.endedUtcMs)}});
    return out;
}

// 0 stands for a missing or unreadable time; summaryFromJson refuses a run that has one.
qint64 utcFromText(const QJsonValue &v)
{
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toMSecsSinceEpoch() : 0;
}

} // namespace

// Carries the settings in the same form as the summary, but no times and no figures; those come
// with summaryJson.
QJsonObject startJson(const LoadConfig &c, const LoadReporting &r, const LoadRunInfo &run)
{
    return QJsonObject{{QStringLiteral("event"), QStringLiteral("load_start")},
                       {QStringLiteral("run_id"), run.id},
                       {QStringLiteral("machine"), run.machine},
                       {QStringLiteral("version"), run.version},
                       {QStringLiteral("settings"), settingsJson(c, r)}};
}

// ------------------------------------------------------------- progress

QJsonObject progressJson(const LoadSecond &s)
{
    // Every rule is listed, also with a count of zero, so each progress line has the same keys.
    QJsonObject violations;
    for (int r = 0; r < LoadRule::kCount; ++r)
        violations[QLatin1String(LoadRule::name(r))] = double(s.violations[size_t(r)]);
    const QJsonValue null(QJsonValue::Null);
    // Null in a second without acknowledgement samples. The lag further down depends on sent
    // instead, as a second can send reports and get no answer to any of them.
    const auto sample = [&](quint64 us) { return s.ackSamples ? QJsonValue(double(us)) : null; };
    return QJsonObject{{QStringLiteral("event"), QStringLiteral("load_progress")},
                       {QStringLiteral("second"), s.index},
                       {QStringLiteral("warmup"), s.warmup},
                       {QStringLiteral("sending"), s.sending},
                       {QStringLiteral("offered"), std::round(s.offered * 10) / 10},
                       {QStringLiteral("sent"), double(s.sent)},
                       {QStringLiteral("repeats"), double(s.repeats)},
                       {QStringLiteral("acked"), double(s.acked)},
                       {QStringLiteral("late"), double(s.late)},
                       {QStringLiteral("replies"), double(s.replies)},
                       {QStringLiteral("unsent"), double(s.unsent)},
                       {QStringLiteral("ack_samples"), double(s.ackSamples)},
                       {QStringLiteral("ack_p50_us"), sample(s.ackP50)},
                       {QStringLiteral("ack_p99_us"), sample(s.ackP99)},
                       {QStringLiteral("ack_max_us"), sample(s.ackMax)},
                       {QStringLiteral("lag_p99_us"), s.sent ? QJsonValue(double(s.lagP99)) : null},
                       {QStringLiteral("violations"), violations},
                       {QStringLiteral("icmp"), icmpJson(s.icmp)}};
}

// The line grows only by what happened in that second, since a part whose count is zero is left
// out. With showOffered the opening also names the offered rate, rounded to a whole number.
QString progressText(const LoadSecond &s, bool showOffered)
{
    QString text = Sim::tr("%1 s: sent %2, acknowledged %3").arg(s.index).arg(s.sent).arg(s.acked);
    if (showOffered)
        text = Sim::tr("%1 s: offered %2, sent %3, acknowledged %4")
                   .arg(s.index)
                   .arg(std::llround(s.offered))
                   .arg(s.sent)
                   .arg(s.acked);
    if (s.ackSamples)
        text += Sim::tr(", ack p50 %1 p99 %2").arg(ms(s.ackP50), ms(s.ackP99));
    if (s.late)
        text += Sim::tr(", %1 late").arg(s.late);
    if (s.repeats)
        text += Sim::tr(", %1 repeats").arg(s.repeats);
    const QString broken = LoadRule::brokenText(s.violations);
    if (!broken.isEmpty())
        text += Sim::tr(", broke %1").arg(broken);
    if (s.icmp.total())
        text += Sim::tr(", ") + icmpText(s.icmp);
    if (s.unsent)
        text += Sim::tr(", %1 not taken by the sockets").arg(s.unsent);
    if (s.warmup)
        text += Sim::tr(" (warm-up, left out)");
    if (!s.sending)
        text += Sim::tr(" (the load is over: waiting for the last answers)");
    // The lag is in µs, so the remark appears once its 99th percentile is more than 10 ms. In a
    // second that sent nothing there is no lag to judge.
    if (s.sent && s.lagP99 > 10000)
        text += Sim::tr(" (the generator is behind its schedule)");
    return text;
}

// --------------------------------------------------------------- summary

QJsonObject summaryJson(const LoadFigures &f, const LoadConfig &c, const LoadReporting &r)
{
    // Evaluates no threshold itself but writes the outcomes found in f. The full histograms go out
    // beside the percentiles because histograms of several runs can be added up, while percentiles
    // cannot.
    QJsonObject violations;
    for (int i = 0; i < LoadRule::kCount; ++i)
        violations[QLatin1String(LoadRule::name(i))] = double(f.violations[size_t(i)]);
    QJsonArray thresholds;
    // A Phrase holds two wordings: the JSON gets the English one, whatever the language, and
    // summaryTable prints the local one.
    for (const LoadThresholdResult &t : f.thresholds)
        thresholds.append(QJsonObject{{QStringLiteral("threshold"), t.text},
                                      {QStringLiteral("met"), t.met},
                                      {QStringLiteral("value"), t.value.english()}});
    // The unanswered counts stand here and again inside the latency objects, and summaryFromJson
    // reads the inner ones. It looks up sent_kinds by hex2(kReportKinds[k]), so the names written
    // here and their order have to agree with that array.
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("load_summary")},
                  {QStringLiteral("settings"), settingsJson(c, r)},
                  {QStringLiteral("runs"), runsJson(f.runs)},
                  {QStringLiteral("offered_rate"), f.offeredRate},
                  {QStringLiteral("achieved_rate"), f.achievedRate},
                  {QStringLiteral("seconds"), f.seconds},
                  {QStringLiteral("readers"), f.readers},
                  {QStringLiteral("sent"), double(f.sent)},
                  {QStringLiteral("repeats"), double(f.repeats)},
                  {QStringLiteral("acked"), double(f.acked)},
                  {QStringLiteral("acked_late"), double(f.ackedLate)},
                  {QStringLiteral("unanswered"), double(f.ackLatency.unanswered)},
                  {QStringLiteral("replies"), double(f.replies)},
                  {QStringLiteral("replies_late"), double(f.repliesLate)},
                  {QStringLiteral("replies_unanswered"), double(f.replyLatency.unanswered)},
                  {QStringLiteral("card_reads"), double(f.cardReads)},
                  {QStringLiteral("commands"), double(f.commands)},
                  {QStringLiteral("late"), double(f.late)},
                  {QStringLiteral("forgotten"), double(f.forgotten)},
                  {QStringLiteral("cut_short"), double(f.cutShort)},
                  {QStringLiteral("unsent"), double(f.unsent)},
                  {QStringLiteral("other_source"), double(f.otherSource)},
                  {QStringLiteral("warmup_sent"), double(f.warmupSent)},
                  {QStringLiteral("icmp"), icmpJson(f.icmp)},
                  {QStringLiteral("ack_latency_us"), latenciesJson(f.ackLatency, r.percentiles)},
                  {QStringLiteral("reply_latency_us"), latenciesJson(f.replyLatency, r.percentiles)},
                  {QStringLiteral("lag_us"), latenciesJson(latenciesOf(f.lag), r.percentiles)},
                  {QStringLiteral("violations"), violations},
                  {QStringLiteral("thresholds"), thresholds},
                  {QStringLiteral("generator_behind"), f.generatorBehind},
                  {QStringLiteral("interrupted"), f.interrupted},
                  {QStringLiteral("verdict"), f.pass() ? QStringLiteral("pass") : QStringLiteral("fail")},
                  {QStringLiteral("reason"), f.verdictReason()},
                  {QStringLiteral("histogram"), f.ackLatency.answered.toJson()},
                  {QStringLiteral("reply_histogram"), f.replyLatency.answered.toJson()},
                  {QStringLiteral("lag_histogram"), f.lag.toJson()},
                  {QStringLiteral("sent_kinds"), QJsonObject{{QStringLiteral("C1"), double(f.sentKinds[0])},
                                                             {QStringLiteral("D1"), double(f.sentKinds[1])},
                                                             {QStringLiteral("CF"), double(f.sentKinds[2])},
                                                             {QStringLiteral("DF"), double(f.sentKinds[3])}}},
                  {QStringLiteral("series"), seriesJson(f.series)}};
    // The run itself at the top; several after a merge, under "runs".
    if (!f.runs.isEmpty()) {
        // The span runs from the earliest start to the latest end, each machine is named once, and
        // the version is that of the first run. A single run shows its id at the top; several get
        // null there, since no one id fits.
        qint64 started = f.runs.first().startedUtcMs, ended = f.runs.first().endedUtcMs;
        QStringList machines;
        for (const LoadRunInfo &run : f.runs) {
            started = qMin(started, run.startedUtcMs);
            ended = qMax(ended, run.endedUtcMs);
            if (!machines.contains(run.machine))
                machines << run.machine;
        }
        o[QStringLiteral("run_id")] = f.runs.size() == 1 ? f.runs.first().id : QJsonValue(QJsonValue::Null);
        o[QStringLiteral("machine")] = machines.join(QStringLiteral(", "));
        o[QStringLiteral("version")] = f.runs.first().version;
        o[QStringLiteral("started_utc")] = utcText(started);
        o[QStringLiteral("ended_utc")] = utcText(ended);
    }
    return o;
}

// Gives back a complete summary or nothing: the first failed check sets the error and ends the
// read. Stored percentiles, threshold outcomes, verdict and reason are not read. To have outcomes
// again, the caller runs applyThresholds with the thresholds restored in reporting.
std::optional<LoadSummary> summaryFromJson(const QJsonObject &o, QString *error)
{
    if (o.value(QStringLiteral("event")).toString() != QLatin1String("load_summary")) {
        *error = Sim::tr("not a load summary");
        return std::nullopt;
    }
    if (!o.value(QStringLiteral("runs")).isArray() || !o.value(QStringLiteral("settings")).isObject()) {
        *error = Sim::tr("written by an older rfidsim (no run id, settings or times): run it again");
        return std::nullopt;
    }
    std::optional<LoadSummary> out = settingsFromJson(o.value(QStringLiteral("settings")).toObject(), error);
    if (!out)
        return std::nullopt;
    // A reference into out, so the figures are filled in place; out must not be replaced from here
    // on.
    LoadFigures &f = out->figures;
    const auto number = [&o](const char *key) { return o.value(QLatin1String(key)).toDouble(); };
    const auto count = [&](const char *key) { return countOf(o.value(QLatin1String(key))); };
    f.offeredRate = number("offered_rate");
    f.achievedRate = number("achieved_rate");
    f.seconds = number("seconds");
    f.readers = o.value(QStringLiteral("readers")).toInt();
    f.sent = count("sent");
    f.repeats = count("repeats");
    f.acked = count("acked");
    f.ackedLate = count("acked_late");
    f.replies = count("replies");
    f.repliesLate = count("replies_late");
    f.cardReads = count("card_reads");
    f.commands = count("commands");
    f.late = count("late");
    f.forgotten = count("forgotten");
    f.cutShort = count("cut_short");
    f.unsent = count("unsent");
    f.otherSource = count("other_source");
    f.warmupSent = count("warmup_sent");
    f.icmp = icmpFromJson(o.value(QStringLiteral("icmp")).toObject());
    const QJsonObject kinds = o.value(QStringLiteral("sent_kinds")).toObject();
    for (size_t k = 0; k < f.sentKinds.size(); ++k)
        f.sentKinds[k] = countOf(kinds.value(hex2(kReportKinds[k])));
    f.series = seriesFromJson(o.value(QStringLiteral("series")).toArray());
    f.host = out->config.host.text();
    const QJsonObject violations = o.value(QStringLiteral("violations")).toObject();
    // A rule that the summary does not name reads as 0, so an absent name is not an error.
    for (int r = 0; r < LoadRule::kCount; ++r)
        f.violations[size_t(r)] = countOf(violations.value(QLatin1String(LoadRule::name(r))));
    f.generatorBehind = o.value(QStringLiteral("generator_behind")).toBool();
    f.interrupted = o.value(QStringLiteral("interrupted")).toBool();
    // Each key is paired with the histogram it fills, so one loop gives all three the same check
    // and message. One refused histogram fails the whole summary, because the latency figures are
    // rebuilt from it.
    const struct
    {
        const char *key;
        LatencyHistogram *into;
    } histograms[] = {{"histogram", &f.ackLatency.answered},
                      {"reply_histogram", &f.replyLatency.answered},
                      {"lag_histogram", &f.lag}};
    for (const auto &h : histograms) {
        const std::optional<LatencyHistogram> read = LatencyHistogram::fromJson(o.value(QLatin1String(h.key)).toObject());
        if (!read) {
            *error = Sim::tr("its %1 is not a histogram this program wrote").arg(QLatin1String(h.key));
            return std::nullopt;
        }
        *h.into = *read;
    }
    // The unanswered, and the bound they lie above.
    const struct
    {
        const char *key;
        Latencies *into;
    } unanswered[] = {{"ack_latency_us", &f.ackLatency}, {"reply_latency_us", &f.replyLatency}};
    for (const auto &u : unanswered) {
        // Only the two numbers that the histogram lacks are taken from this object; its
        // percentiles are passed over. Without them the quantiles would rest on the answered ones
        // alone and come out too low.
        const QJsonObject l = o.value(QLatin1String(u.key)).toObject();
        u.into->unanswered = countOf(l.value(QStringLiteral("unanswered")));
        u.into->waitedUs = countOf(l.value(QStringLiteral("unanswered_after_us")));
    }
    for (const QJsonValue &v : o.value(QStringLiteral("runs")).toArray()) {
        const QJsonObject r = v.toObject();
        LoadRunInfo run;
        run.id = r.value(QStringLiteral("run_id")).toString();
        run.machine = r.value(QStringLiteral("machine")).toString();
        run.version = r.value(QStringLiteral("version")).toString();
        run.startedUtcMs = utcFromText(r.value(QStringLiteral("started_utc")));
        run.endedUtcMs = utcFromText(r.value(QStringLiteral("ended_utc")));
        // mergeSummaries relies on all three: on the id to find a run given twice, on the times to
        // see which runs overlapped.
        if (run.id.isEmpty() || !run.startedUtcMs || !run.endedUtcMs) {
            *error = Sim::tr("a run without its id or times");
            return std::nullopt;
        }
        f.runs << run;
    }
    // mergeSummaries takes the first run of each summary without asking, so a summary with no run
    // must not get past here.
    if (f.runs.isEmpty()) {
        *error = Sim::tr("a summary of no run");
        return std::nullopt;
    }
    return out;
}

// Expects one JSON object to a line and uses the last load_summary in the file, so output appended
// to an older file yields the later run. An error in the summary itself is reported with its line
// number.
std::optional<LoadSummary> readSummary(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // readLine is called without a length limit, so a file with no line breaks would be read into
    // memory whole; checking the size first puts a bound on that.
    if (file.size() > (qint64(256) << 20)) {
        *error = Sim::tr("%1: larger than 256 MiB, not the output of a load run").arg(path);
        return std::nullopt;
    }
    QJsonObject last;
    int lineNo = 0;
    int summaryLine = 0;
    while (!file.atEnd()) {
        const QByteArray text = file.readLine();
        ++lineNo;
        // This byte search spares the JSON parser the other lines of a run. It can also match a
        // line that merely mentions the word, so the event is checked again after parsing. A line
        // that is not valid JSON gives an empty object and is passed over.
        if (!text.contains("load_summary"))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(text).object();
        if (o.value(QStringLiteral("event")).toString() == QLatin1String("load_summary")) {
            last = o;
            summaryLine = lineNo;
        }
    }
    if (last.isEmpty()) {
        *error = Sim::tr("%1: no load_summary line (the JSON lines of rfidsim --load --json)").arg(path);
        return std::nullopt;
    }
    QString why;
    std::optional<LoadSummary> s = summaryFromJson(last, &why);
    if (!s) {
        *error = QStringLiteral("%1 line %2: %3").arg(path).arg(summaryLine).arg(why);
        return std::nullopt;
    }
    // The path is not part of the JSON. mergeSummaries needs it to name the runs in its messages.
    for (LoadRunInfo &run : s->figures.runs)
        run.file = path;
    return s;
}

// ------------------------------------------------------------------ merge

std::optional<LoadSummary> mergeSummaries(const QVector<LoadSummary> &runs, QVector<Phrase> *notes, QString *error)
{
    // What would make the sum wrong, a run counted twice or differing rules, is refused through
    // error. What the user has to judge, different hosts or runs apart in time, is only added to
    // notes. Each summary must hold at least one run, which summaryFromJson ensures for those read
    // from a file.
    if (runs.isEmpty()) {
        *error = Sim::tr("no run to combine");
        return std::nullopt;
    }
    // No run counted twice: the same file twice, or a run inside a merge of it.
    QHash<QString, QString> seen;   // run id -> its file
    for (const LoadSummary &s : runs)
        for (const LoadRunInfo &run : s.figures.runs) {
            if (seen.contains(run.id)) {
                *error = Sim::tr("%1 and %2 hold the same run (%3): it would count twice")
                             .arg(seen.value(run.id), run.file, run.id);
                return std::nullopt;
            }
            seen.insert(run.id, run.file);
        }
    // The same rules and mix: otherwise the counts do not add up to one test.
    const QJsonObject first = settingsJson(runs.first().config, runs.first().reporting);
    const QString firstFile = runs.first().figures.runs.first().file;
    for (const LoadSummary &s : runs) {
        // Both sides go through settingsJson, so values written in the same way are compared, the
        // mix as its text. Only the keys in kRuleKeys count; runs may differ in rate, seed or
        // length.
        const QJsonObject other = settingsJson(s.config, s.reporting);
        for (const char *key : kRuleKeys) {
            const QJsonValue a = first.value(QLatin1String(key)), b = other.value(QLatin1String(key));
            if (a != b) {
                const auto text = [](const QJsonValue &v) { return v.toVariant().toString(); };
                *error = Sim::tr("%1 was run under other rules than %2: %3 %4, not %5")
                             .arg(s.figures.runs.first().file, firstFile, QLatin1String(key), text(b), text(a));
                return std::nullopt;
            }
        }
        // Not an error, because one server can be reachable at two addresses; the user has to
        // confirm it.
        if (s.config.host.text() != runs.first().config.host.text())
            *notes << Sim::both("%1 tested %2, %3 tested %4: make sure that is one server")
                          .arg(Phrase(s.figures.runs.first().file), Phrase(s.config.host.text()),
                               Phrase(firstFile))
                          .arg(Phrase(runs.first().config.host.text()));
    }
    // Rates add up only over runs that drove the server at the same time.
    QVector<LoadRunInfo> all;
    for (const LoadSummary &s : runs)
        all += s.figures.runs;
    // A lone run has no other to overlap with and would otherwise get the note every time.
    if (all.size() > 1)
        for (int i = 0; i < all.size(); ++i) {
            // Overlapping one other run is enough; they need not all run together. Both
            // comparisons are strict, so runs from 0 to 60 s and from 60 to 120 s are apart, while
            // 0 to 60 s and 59 to 120 s overlap.
            bool overlaps = false;
            for (int j = 0; j < all.size() && !overlaps; ++j)
                overlaps = j != i && all[i].startedUtcMs < all[j].endedUtcMs && all[j].startedUtcMs < all[i].endedUtcMs;
            if (!overlaps)
                *notes << Sim::both("%1 (%2 to %3, on %4) did not run at the same time as any other: the rates "
                                    "do not add up to a load the server had at once (--start-at starts them together)")
                              .arg(Phrase(all[i].file), Phrase(utcText(all[i].startedUtcMs)),
                                   Phrase(utcText(all[i].endedUtcMs)))
                              .arg(Phrase(all[i].machine));
        }
    // The first summary supplies config and reporting and the others add only their figures, so
    // seed, duration, percentiles and thresholds in the result are those of the first.
    LoadSummary merged = runs.first();
    for (int i = 1; i < runs.size(); ++i)
        merged.figures.merge(runs.at(i).figures);
    // Outcomes copied from the first run say nothing about the sum, so the caller has to apply the
    // thresholds anew. The first run's rate and reader list would likewise describe only a part:
    // the rate is taken from the merged figures and the list is emptied.
    merged.figures.thresholds.clear();
    merged.config.rate = merged.figures.offeredRate;
    merged.config.readers.clear();
    return merged;
}

// ------------------------------------------------------------------ table

QStringList summaryTable(const LoadFigures &f, const LoadConfig &c, const LoadReporting &r)
{
    // Prints what f holds and evaluates no threshold. Rows for warm-up, ICMP errors and other
    // remarks appear only when their counts are not zero. c supplies the rule settings and r the
    // percentiles to show.
    QStringList lines;
    const QString indent(kLabelWidth, QLatin1Char(' '));
    // A replay is named before a ramp, and only a run with neither shows whether its arrivals were
    // Poisson or constant.
    lines << line(Sim::tr("offered"), Sim::tr("%1 reports/s (%2) for %3 s from %4 reader(s) to %5")
                                          .arg(rate(f.offeredRate),
                                               c.script ? Sim::tr("replay of %1").arg(c.replayed)
                                               : !c.stages.isEmpty()
                                                   ? Sim::tr("the mean of the ramp %1").arg(stagesText(c.stages))
                                               : c.arrivals == Arrivals::Poisson ? Sim::tr("Poisson arrivals")
                                                                                 : Sim::tr("constant rate"))
                                          .arg(f.seconds, 0, 'f', 1)
                                          .arg(f.readers)
                                          .arg(f.host));
    // The row has room for one remark: an interrupted run says so, and the count of datagrams not
    // sent is then left out.
    lines << line(Sim::tr("achieved"),
                  Sim::tr("%1 reports/s: %2 sent, %3 repeats%4")
                      .arg(rate(f.achievedRate))
                      .arg(f.sent)
                      .arg(f.repeats)
                      .arg(f.interrupted ? Sim::tr(" (interrupted)")
                                         : f.unsent ? Sim::tr(", %1 datagram(s) the sockets would not take").arg(f.unsent)
                                                    : QString()));
    if (f.warmupSent)
        lines << line(QString(), Sim::tr("and %1 report(s) of the warm-up, left out of every figure").arg(f.warmupSent));
    lines << line(Sim::tr("acknowledged"), Sim::tr("%1 in time (%2 of %3), %4 late, %5 unanswered")
                                               .arg(percentOf(f.acked, f.sent))
                                               .arg(f.acked)
                                               .arg(f.sent)
                                               .arg(f.ackedLate)
                                               .arg(f.ackLatency.unanswered));
    lines << line(Sim::tr("  latency"), latenciesText(f.ackLatency, r.percentiles));
    lines << line(Sim::tr("replies"), Sim::tr("%1 of %2 card reads in time, %3 late, %4 unanswered, %5 naming "
                                              "another card")
                                          .arg(f.replies)
                                          .arg(f.cardReads)
                                          .arg(f.repliesLate)
                                          .arg(f.replyLatency.unanswered)
                                          .arg(f.violations[LoadRule::ReplyCard]));
    lines << line(Sim::tr("  latency"), latenciesText(f.replyLatency, r.percentiles));
    lines << line(Sim::tr("schedule lag"),
                  latenciesText(latenciesOf(f.lag), r.percentiles)
                      + (f.generatorBehind ? Sim::tr("  (behind: the generator could not keep up)") : QString()));
    if (f.icmp.total())
        lines << line(Sim::tr("ICMP"), icmpText(f.icmp));
    QStringList other;
    if (f.commands)
        other << Sim::tr("%1 command(s) answered").arg(f.commands);
    if (f.otherSource)
        other << Sim::tr("%1 answer(s) from another address or port").arg(f.otherSource);
    if (f.forgotten)
        other << Sim::tr("%1 answer(s) to reports too old to tell apart").arg(f.forgotten);
    if (f.cutShort)
        other << Sim::tr("%1 report(s) cut short by the stop, left out").arg(f.cutShort);
    if (!other.isEmpty())
        lines << line(Sim::tr("other"), other.join(QStringLiteral(", ")));

    // The rules as they were really tried.
    QStringList rules;
    rules << Sim::tr("acknowledgement within %1 ms").arg(c.ackTimeoutMs);
    // There are three cases: repeats were sent, the repeat interval was not below the
    // acknowledgement timeout, or neither. With --repeat-ms 1000, --ack-timeout 500 and no repeats
    // the second text is printed, telling the user that the setting kept repeats from being tried.
    if (f.repeats) {
        QString how = Sim::tr("after %1 ms without acknowledgement").arg(c.repeatMs);
        if (c.mix.repeat)
            how += Sim::tr("; %1 % of the reports as after a lost acknowledgement").arg(c.mix.repeat);
        rules << Sim::tr("%1 repeat(s) sent (%2), each to be acknowledged again").arg(f.repeats).arg(how);
    } else if (c.repeatMs >= c.ackTimeoutMs) {
        rules << Sim::tr("no report was repeated, so repeats were not tried (--repeat-ms %1 is not below "
                         "--ack-timeout %2)")
                     .arg(c.repeatMs)
                     .arg(c.ackTimeoutMs);
    } else {
        rules << Sim::tr("no report was repeated, so repeats were not tried (every acknowledgement came within "
                         "--repeat-ms %1, and the mix has repeat=%2)")
                     .arg(c.repeatMs)
                     .arg(c.mix.repeat);
    }
    rules << (c.expectReply ? Sim::tr("a display reply naming its card to every card read")
                            : Sim::tr("no display reply wanted (--no-expect-reply)"));
    rules << (c.acceptAnySource ? Sim::tr("answers taken from any address and port (--accept-any-source)")
                                : Sim::tr("answers only from %1, where the reports went").arg(f.host));
    rules << Sim::tr("mix %1").arg(c.mix.text());
    // Only the first rule carries the label; the others get an empty one and line up beneath it.
    for (int i = 0; i < rules.size(); ++i)
        lines << line(i == 0 ? Sim::tr("rules") : QString(), rules.at(i));

    lines << QString();
    // The widths 18 and 10 are repeated in the rows below and have to stay equal to them, or the
    // columns shift. Every rule gets a row, even with a count of zero.
    lines << padRight(Sim::tr("rule"), 18) + padLeft(Sim::tr("count"), 10) + QStringLiteral("   ")
                 + Sim::tr("what it means");
    for (int i = 0; i < LoadRule::kCount; ++i)
        lines << padRight(QString::fromLatin1(LoadRule::name(i)), 18)
                     + padLeft(QString::number(f.violations[size_t(i)]), 10) + QStringLiteral("   ")
                     + LoadRule::explanation(i);
    if (!f.thresholds.isEmpty()) {
        lines << QString();
        // The column grows with the longest threshold text. displayWidth is used and not the
        // number of characters, because translated words can take more columns than they have
        // characters.
        int width = displayWidth(Sim::tr("threshold"));
        for (const LoadThresholdResult &t : f.thresholds)
            width = qMax(width, displayWidth(t.text));
        // Wide enough for the heading and for both possible outcomes, so that the measured column
        // starts at the same place in each row.
        const int outcome = qMax(displayWidth(Sim::tr("outcome")),
                                 qMax(displayWidth(Sim::tr("met")), displayWidth(Sim::tr("missed"))));
        lines << padRight(Sim::tr("threshold"), width) + QStringLiteral("   ") + padRight(Sim::tr("outcome"), outcome)
                     + QStringLiteral("   ") + Sim::tr("measured");
        for (const LoadThresholdResult &t : f.thresholds)
            lines << padRight(t.text, width) + QStringLiteral("   ")
                         + padRight(t.met ? Sim::tr("met") : Sim::tr("missed"), outcome) + QStringLiteral("   ")
                         + t.value.local();
    }
    lines << QString();
    // summaryJson takes its verdict from pass() as well, so table and JSON agree for the same
    // figures.
    lines << (f.pass() ? Sim::tr("verdict: pass") : Sim::tr("verdict: fail: %1").arg(f.verdictWhy().local()));
    return lines;
}
