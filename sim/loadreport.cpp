#include "sim/loadreport.h"

#include "sim/words.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject percentilesJson(const LatencyHistogram &h)
{
    return QJsonObject{{QStringLiteral("p50"), double(h.percentile(0.50))},
                       {QStringLiteral("p90"), double(h.percentile(0.90))},
                       {QStringLiteral("p99"), double(h.percentile(0.99))},
                       {QStringLiteral("p999"), double(h.percentile(0.999))},
                       {QStringLiteral("max"), double(h.max())}};
}

QString ms(quint64 us)
{
    return us < 10000 ? QStringLiteral("%1 ms").arg(double(us) / 1000.0, 0, 'f', 2)
                      : QStringLiteral("%1 ms").arg(double(us) / 1000.0, 0, 'f', 0);
}

QString percentilesText(const LatencyHistogram &h)
{
    if (h.count() == 0)
        return QStringLiteral("-");
    return QStringLiteral("p50 %1  p90 %2  p99 %3  p99.9 %4  max %5")
        .arg(ms(h.percentile(0.50)), ms(h.percentile(0.90)), ms(h.percentile(0.99)), ms(h.percentile(0.999)),
             ms(h.max()));
}

QString share(quint64 part, quint64 whole)
{
    return whole ? QStringLiteral("%1 %").arg(100.0 * double(part) / double(whole), 0, 'f', 2) : QStringLiteral("-");
}

QString rate(double r)
{
    return QString::number(qint64(r + 0.5));
}

} // namespace

QJsonObject progressJson(const LoadFigures &f)
{
    return QJsonObject{{QStringLiteral("event"), QStringLiteral("load_progress")},
                       {QStringLiteral("seconds"), f.seconds},
                       {QStringLiteral("offered_rate"), f.offeredRate},
                       {QStringLiteral("achieved_rate"), f.achievedRate},
                       {QStringLiteral("sent"), double(f.sent)},
                       {QStringLiteral("acked"), double(f.acked)},
                       {QStringLiteral("ack_p99_us"), double(f.ackLatency.percentile(0.99))},
                       {QStringLiteral("generator_behind"), f.generatorBehind}};
}

QString progressText(const LoadFigures &f)
{
    return Sim::tr("%1 s: offered %2/s, achieved %3/s, acknowledged %4, ack p99 %5%6")
        .arg(f.seconds, 0, 'f', 0)
        .arg(rate(f.offeredRate), rate(f.achievedRate), share(f.acked, f.sent),
             f.ackLatency.count() ? ms(f.ackLatency.percentile(0.99)) : QStringLiteral("-"),
             f.generatorBehind ? Sim::tr(" (the generator is behind its schedule)") : QString());
}

QJsonObject summaryJson(const LoadFigures &f)
{
    QJsonObject violations;
    for (int r = 0; r < LoadRule::kCount; ++r)
        violations[QLatin1String(LoadRule::name(r))] = double(f.violations[size_t(r)]);
    return QJsonObject{{QStringLiteral("event"), QStringLiteral("load_summary")},
                       {QStringLiteral("offered_rate"), f.offeredRate},
                       {QStringLiteral("achieved_rate"), f.achievedRate},
                       {QStringLiteral("seconds"), f.seconds},
                       {QStringLiteral("readers"), f.readers},
                       {QStringLiteral("sent"), double(f.sent)},
                       {QStringLiteral("repeats"), double(f.repeats)},
                       {QStringLiteral("acked"), double(f.acked)},
                       {QStringLiteral("replies"), double(f.replies)},
                       {QStringLiteral("card_reads"), double(f.cardReads)},
                       {QStringLiteral("commands"), double(f.commands)},
                       {QStringLiteral("late"), double(f.late)},
                       {QStringLiteral("unsent"), double(f.unsent)},
                       {QStringLiteral("ack_latency_us"), percentilesJson(f.ackLatency)},
                       {QStringLiteral("reply_latency_us"), percentilesJson(f.replyLatency)},
                       {QStringLiteral("lag_us"), percentilesJson(f.lag)},
                       {QStringLiteral("violations"), violations},
                       {QStringLiteral("generator_behind"), f.generatorBehind},
                       {QStringLiteral("interrupted"), f.interrupted},
                       {QStringLiteral("verdict"), f.pass() ? QStringLiteral("pass") : QStringLiteral("fail")},
                       {QStringLiteral("reason"), f.verdictReason()},
                       {QStringLiteral("histogram"), f.ackLatency.toJson()},
                       {QStringLiteral("reply_histogram"), f.replyLatency.toJson()},
                       {QStringLiteral("lag_histogram"), f.lag.toJson()}};
}

std::optional<LoadFigures> figuresFromJson(const QJsonObject &o, QString *error)
{
    if (o.value(QStringLiteral("event")).toString() != QLatin1String("load_summary")) {
        *error = Sim::tr("not a load summary");
        return std::nullopt;
    }
    LoadFigures f;
    const auto number = [&o](const char *key) { return o.value(QLatin1String(key)).toDouble(); };
    // Within what a double holds exactly, and a quint64 can take.
    const auto countOf = [](const QJsonValue &v) { return quint64(qBound(0.0, v.toDouble(), 9.0e15)); };
    const auto count = [&](const char *key) { return countOf(o.value(QLatin1String(key))); };
    f.offeredRate = number("offered_rate");
    f.achievedRate = number("achieved_rate");
    f.seconds = number("seconds");
    f.readers = o.value(QStringLiteral("readers")).toInt();
    f.sent = count("sent");
    f.repeats = count("repeats");
    f.acked = count("acked");
    f.replies = count("replies");
    f.cardReads = count("card_reads");
    f.commands = count("commands");
    f.late = count("late");
    f.unsent = count("unsent");
    const QJsonObject violations = o.value(QStringLiteral("violations")).toObject();
    for (int r = 0; r < LoadRule::kCount; ++r)
        f.violations[size_t(r)] = countOf(violations.value(QLatin1String(LoadRule::name(r))));
    f.generatorBehind = o.value(QStringLiteral("generator_behind")).toBool();
    f.interrupted = o.value(QStringLiteral("interrupted")).toBool();
    const struct
    {
        const char *key;
        LatencyHistogram *into;
        bool required;
    } histograms[] = {{"histogram", &f.ackLatency, true},
                      {"reply_histogram", &f.replyLatency, false},
                      {"lag_histogram", &f.lag, false}};
    for (const auto &h : histograms) {
        const QJsonValue v = o.value(QLatin1String(h.key));
        if (v.isUndefined() && !h.required)
            continue;
        const std::optional<LatencyHistogram> read = LatencyHistogram::fromJson(v.toObject());
        if (!read) {
            *error = Sim::tr("its %1 is not a histogram this program wrote").arg(QLatin1String(h.key));
            return std::nullopt;
        }
        *h.into = *read;
    }
    return f;
}

QStringList summaryTable(const LoadFigures &f, const LoadConfig *config)
{
    QStringList lines;
    lines << Sim::tr("offered        %1 reports/s for %2 s from %3 reader(s)")
                 .arg(rate(f.offeredRate))
                 .arg(f.seconds, 0, 'f', 1)
                 .arg(f.readers);
    lines << Sim::tr("achieved       %1 reports/s: %2 sent, %3 repeats%4")
                 .arg(rate(f.achievedRate))
                 .arg(f.sent)
                 .arg(f.repeats)
                 .arg(f.interrupted ? Sim::tr(" (interrupted)")
                                    : f.unsent ? Sim::tr(", %1 datagram(s) the sockets would not take").arg(f.unsent)
                                               : QString());
    lines << Sim::tr("acknowledged   %1 (%2)  %3").arg(share(f.acked, f.sent)).arg(f.acked).arg(percentilesText(f.ackLatency));
    lines << Sim::tr("replies        %1 of %2 card reads  %3")
                 .arg(f.replies)
                 .arg(f.cardReads)
                 .arg(percentilesText(f.replyLatency));
    lines << Sim::tr("schedule lag   %1%2")
                 .arg(percentilesText(f.lag),
                      f.generatorBehind ? Sim::tr("  (behind: the generator could not keep up)") : QString());
    if (f.commands || f.late)
        lines << Sim::tr("other          %1 command(s) answered, %2 answer(s) after their report was judged")
                     .arg(f.commands)
                     .arg(f.late);
    if (config)
        lines << Sim::tr("rules          acknowledgement within %1 ms%2; repeats after %3 ms; mix %4")
                     .arg(config->ackTimeoutMs)
                     .arg(config->expectReply ? Sim::tr(", a display reply to every card read") : QString())
                     .arg(config->repeatMs)
                     .arg(config->mix.text());
    lines << QString();
    lines << QStringLiteral("%1 %2 %3").arg(Sim::tr("rule").leftJustified(18), Sim::tr("count").rightJustified(10),
                                            Sim::tr("  what it means"));
    for (int r = 0; r < LoadRule::kCount; ++r)
        lines << QStringLiteral("%1 %2   %3")
                     .arg(QString::fromLatin1(LoadRule::name(r)).leftJustified(18))
                     .arg(QString::number(f.violations[size_t(r)]).rightJustified(10))
                     .arg(LoadRule::explanation(r));
    lines << QString();
    lines << (f.pass() ? Sim::tr("verdict: pass") : Sim::tr("verdict: fail: %1").arg(f.verdictWhy().local()));
    return lines;
}

std::optional<LoadFigures> readSummary(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > (qint64(256) << 20)) {
        *error = Sim::tr("%1: larger than 256 MiB, not the output of a load run").arg(path);
        return std::nullopt;
    }
    QJsonObject last;
    int lineNo = 0;
    int summaryLine = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        ++lineNo;
        if (!line.contains("load_summary"))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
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
    const std::optional<LoadFigures> f = figuresFromJson(last, &why);
    if (!f)
        *error = QStringLiteral("%1 line %2: %3").arg(path).arg(summaryLine).arg(why);
    return f;
}
