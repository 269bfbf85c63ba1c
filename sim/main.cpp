// rfidsim: network RFID card readers, simulated over real UDP. The command
// line is read against its table (simoptions.*), then the run it asks for
// is made: readers waiting for commands, a load test (at a rate, along a
// ramp, in search of the server's limit, or replaying a capture), or a merge
// of runs.
#include "cli/cli.h"
#include "cli/options.h"
#include "cli/translation.h"
#include "record/linelog.h"
#include "record/sessionrecording.h"
#include "sim/htmlreport.h"
#include "sim/limitsearch.h"
#include "sim/loadgen.h"
#include "sim/loadreport.h"
#include "sim/simhost.h"
#include "sim/simoptions.h"
#include "sim/words.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTextStream>
#include <QUuid>

namespace {

// Returns the exit code instead of exiting, so that a caller can end with "return usage(...)" and
// its locals are still destroyed. The reason goes out as it comes, so it must already be in the
// user's words; only the hint about --help is translated here.
int usage(const QString &why)
{
    QTextStream(stderr) << "rfidsim: " << why << '\n' << Sim::tr("(rfidsim --help explains everything)") << '\n';
    return Exit::kUsage;
}

// Flushed at the end of each call, so that a progress line appears when its second is over even if
// standard output is a pipe or a file.
void printLines(const QStringList &lines)
{
    QTextStream out(stdout);
    for (const QString &line : lines)
        out << line << '\n';
    out.flush();
}

// Where an --hgrm distribution goes, opened before the run so that a path
// that cannot be written is refused at once; the replies' beside it.
struct DistributionFiles
{
    // Empty when no --hgrm was given; check() and write() then do nothing, and write() counts as a
    // success.
    QString path;

    // Puts "-replies" before the last suffix: for "run.hgrm" the suffix is "hgrm", the base is the
    // first 8 - 4 - 1 = 3 characters, and the result is "run-replies.hgrm". A path without a
    // suffix just gets the ending: "out" becomes "out-replies".
    static QString repliesPath(const QString &path)
    {
        const QFileInfo info(path);
        const QString suffix = info.suffix();
        const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
        return base + QStringLiteral("-replies") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    // A usage error when either cannot be written. Only tried: what is
    // there stays as it is until the run writes it, and nothing is left
    // behind by a run that does not come to that.
    void check(bool replies) const
    {
        if (path.isEmpty())
            return;
        // The replies' file is tried only when replies are expected, the same condition under
        // which write() makes it. The two must agree, or a run could fail at its end on a path
        // that was never tried.
        for (const QString &p : replies ? QStringList{path, repliesPath(path)} : QStringList{path}) {
            QFile file(p);
            // Asked before open(), which creates a missing file; afterwards there would be no
            // telling whether the file was the user's. Append keeps the trial from emptying a file
            // that is already there.
            const bool existed = file.exists();
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                refuseOption(QStringLiteral("--hgrm"), QStringLiteral("%1: %2").arg(p, file.errorString()));
            file.close();
            if (!existed)
                file.remove();
        }
    }
    // False, and said on standard error, when a file could not be written.
    bool write(const LoadFigures &f, bool replies) const
    {
        if (path.isEmpty())
            return true;
        bool ok = true;
        const auto one = [&](const QString &p, const Latencies &l) {
            QFile file(p);
            // Short-circuits at the first step that fails. The flush belongs to the test because a
            // write may only reach the buffer: a full disk can show up no earlier than here.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || file.write(l.percentileDistribution().toUtf8()) < 0 || !file.flush()) {
                QTextStream(stderr) << "rfidsim: --hgrm " << p << ": " << file.errorString() << '\n';
                ok = false;
            }
        };
        // Each file is written on its own: a failure clears ok but does not keep the second one
        // from being tried.
        one(path, f.ackLatency);
        if (replies)
            one(repliesPath(path), f.replyLatency);
        return ok;
    }
};

// Offers the load, reports it, and exits by the verdict.
// The page of --report; false, and said on standard error, when it could
// not be written.
bool writeReport(const QString &path, const HtmlReport &page)
{
    // No --report is no failure: the callers combine this result with the verdict to get their
    // exit code.
    if (path.isEmpty())
        return true;
    QString error;
    if (writeHtmlReport(path, page, &error))
        return true;
    QTextStream(stderr) << "rfidsim: --report " << error << '\n';
    return false;
}

// The script is looked at before the stages and the stages before the rate, so that the fixed rate
// names only a load that has neither.
QString reportTitle(const LoadConfig &c)
{
    if (c.script)
        return Sim::tr("Replay of %1 against %2").arg(c.replayed, c.host.text());
    if (!c.stages.isEmpty())
        return Sim::tr("Ramp %1 against %2").arg(stagesText(c.stages), c.host.text());
    return Sim::tr("Load of %1 reports/s against %2").arg(c.rate).arg(c.host.text());
}

// What a replay plays, before it starts.
QStringList replayLines(const ReplayCapture &r, const LoadConfig &c)
{
    // The kinds are counted by position: index 0 is shown as C1, 1 as D1, 2 as CF and 3 as DF. A
    // change of that order in ReplayCapture has to be made here too.
    QStringList lines{Sim::tr("replaying %1: %2 card report(s) (C1 %3, D1 %4, CF %5, DF %6) of %7 card(s) from %8 "
                              "reader(s) over %9 s")
                          .arg(c.replayed)
                          .arg(r.reports.size())
                          .arg(r.kinds[0])
                          .arg(r.kinds[1])
                          .arg(r.kinds[2])
                          .arg(r.kinds[3])
                          .arg(r.cards)
                          .arg(r.readers.size())
                          .arg(r.spanSeconds(), 0, 'f', 1)};
    // The two lists run in parallel: reader i of the capture is played by c.readers[i]. The config
    // must therefore hold at least as many readers as the capture, in the same order.
    for (int i = 0; i < r.readers.size(); ++i)
        lines << Sim::tr("  reader %1 (device %2) as %3: %4 report(s)")
                     .arg(r.readers.at(i).at.text())
                     .arg(r.readers.at(i).deviceNo)
                     .arg(c.readers.at(i).endpoint().text())
                     .arg(r.readers.at(i).reports);
    if (r.repeats)
        lines << Sim::tr("  %1 repeat(s) in the capture left out: the readers repeat what is not acknowledged")
                     .arg(r.repeats);
    return lines;
}

// Opens the readers, announces the run, lets the generator report each second through a callback,
// then judges, prints and writes the results. The replay only adds to what is said: the load
// itself comes wholly from the config. The recording may be null; it stays the caller's.
int runLoad(const LoadConfig &config, const LoadReporting &reporting, bool json, const DistributionFiles &hgrm,
            SessionRecording *recording, const QString &reportPath, const std::optional<ReplayCapture> &replay)
{
    setJsonLinesLog(recording ? recording->log() : nullptr);
    // Unhooks the log on every way out, the early return of a failed bind included, so that no
    // pointer into the caller's recording stays behind when that is destroyed.
    struct Unhook { ~Unhook() { setJsonLinesLog(nullptr); } } unhook;
    LoadGenerator generator(config);
    QString error;
    // Bound before anything is announced, so that a run whose sockets fail leaves no "load_start"
    // behind.
    if (!generator.open(&error)) {
        QTextStream(stderr) << "rfidsim: " << Sim::tr("cannot bind a reader: %1").arg(error) << '\n';
        return Exit::kSocket;
    }
    LoadRunInfo run;
    // A fresh id for every run, by which the summaries of different runs can be told apart when
    // they are merged.
    run.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    run.machine = QSysInfo::machineHostName();
    run.version = QCoreApplication::applicationVersion();
    const Interruption interruption;
    const QJsonObject start = startJson(config, reporting, run);
    // With --json, standard output carries JSON lines only, so the texts for people are printed in
    // the other branches alone; those hand the same start object to the log instead.
    if (json) {
        writeJsonLine(start);
    } else if (replay) {
        logJsonLine(start);
        printLines(replayLines(*replay, config) + QStringList{Sim::tr("to %1 (Ctrl-C ends)").arg(config.host.text())});
    } else if (!config.stages.isEmpty()) {
        logJsonLine(start);
        printLines({Sim::tr("offering the ramp %1 (%2 s) from %3 reader(s) to %4 (Ctrl-C ends)")
                        .arg(stagesText(config.stages))
                        .arg(double(config.durationMs) / 1000.0)
                        .arg(config.readers.size())
                        .arg(config.host.text())});
    } else {
        logJsonLine(start);
        // A count takes precedence over the duration; with a count of 0 the run is described by
        // its seconds.
        const QString how = config.count ? Sim::tr("%1 reports").arg(config.count)
                                         : Sim::tr("%1 s").arg(double(config.durationMs) / 1000.0);
        printLines({Sim::tr("offering %1 reports/s for %2 from %3 reader(s) to %4 (Ctrl-C ends)")
                        .arg(config.rate)
                        .arg(how)
                        .arg(config.readers.size())
                        .arg(config.host.text())});
        if (config.warmupMs)
            printLines({Sim::tr("after a warm-up of %1 s, left out of the figures").arg(double(config.warmupMs) / 1000.0)});
        if (config.startAtUtcMs)
            printLines({Sim::tr("waiting until %1 (%2 UTC) to start")
                            .arg(QDateTime::fromMSecsSinceEpoch(config.startAtUtcMs).toString(Qt::ISODate),
                                 utcText(config.startAtUtcMs))});
    }
    // The first Ctrl-C winds the run down, and says so; the next ends it.
    bool told = false;
    // Gives the generator the number of interruptions so far. It may be asked many times while
    // that number stays 1, so "told" keeps the message to one. The message goes to standard error,
    // which leaves JSON output intact. The wait named is the shorter of the two: a grace of 2000
    // ms and an ack timeout of 500 ms give 500.
    const auto stop = [&told, &config]() {
        const int n = Interruption::count();
        if (n == 1 && !told) {
            told = true;
            QTextStream(stderr) << Sim::tr("stopping: nothing more is sent; waiting up to %1 ms for the answers "
                                           "in flight (Ctrl-C again ends at once)")
                                       .arg(qMin(config.stopGraceMs, config.ackTimeoutMs))
                                << '\n';
        }
        return n;
    };
    LoadFigures f = generator.run(
        [json, &config](const LoadFigures &now) {
            // The callback may come before a second has been recorded, and last() must not be
            // called on an empty series.
            if (now.series.isEmpty())
                return;
            const QJsonObject second = progressJson(now.series.last());
            if (json) {
                writeJsonLine(second);
            } else {
                // Along a ramp or in a replay the rate due changes from second to second, so the
                // line shows it beside what was achieved.
                printLines({progressText(now.series.last(), !config.stages.isEmpty() || config.script)});
                logJsonLine(second);
            }
        },
        stop);
    // The same id, machine and version as in the start line, so that the "load_start" and the
    // "load_summary" of one run can be matched.
    for (LoadRunInfo &r : f.runs) {
        r.id = run.id;
        r.machine = run.machine;
        r.version = run.version;
    }
    // Comes before the summary, the table and the page, because the results are stored in f and
    // all three are made from it.
    applyThresholds(f, reporting.thresholds);
    // Kept for the exit code rather than returned at once: a distribution that cannot be written
    // must not cost the user the summary.
    const bool written = hgrm.write(f, config.expectReply);
    const QJsonObject summary = summaryJson(f, config, reporting);
    if (json) {
        writeJsonLine(summary);
    } else {
        logJsonLine(summary);
        printLines(QStringList{QString()} + summaryTable(f, config, reporting));
    }
    HtmlReport page;
    page.title = reportTitle(config);
    if (replay)
        page.notes = replayLines(*replay, config);
    page.runs << HtmlReportRun{Sim::tr("The run"), f, config, reporting};
    const bool shown = writeReport(reportPath, page);
    // An interruption decides the exit code over the verdict, but only here, after the figures
    // gathered so far have been reported in full.
    if (Interruption::signal())
        return Interruption::exitCode();
    return f.pass() && written && shown ? Exit::kOk : Exit::kFailed;
}

// Searches the highest rate the server passes at, run by run.
int runLimit(const LoadConfig &config, const LoadReporting &reporting, const LimitSearch &search, bool json,
             SessionRecording *recording, const QString &reportPath)
{
    setJsonLinesLog(recording ? recording->log() : nullptr);
    struct Unhook { ~Unhook() { setJsonLinesLog(nullptr); } } unhook;
    const Interruption interruption;
    if (!json)
        printLines({Sim::tr("searching the limit of %1: runs of %2 s from %3 reports/s, %4 s apart, from %5 "
                            "reader(s) (Ctrl-C ends)")
                        .arg(config.host.text())
                        .arg(double(config.durationMs) / 1000.0)
                        .arg(search.startRate)
                        .arg(double(search.settleMs) / 1000.0)
                        .arg(config.readers.size())});
    const QString machine = QSysInfo::machineHostName();
    // The two runs reported are separate ones, so each gets an id of its own.
    const auto named = [&](LoadFigures &f) {
        for (LoadRunInfo &r : f.runs) {
            r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            r.machine = machine;
            r.version = QCoreApplication::applicationVersion();
        }
    };
    // The config passed in does not carry the rate of a given step. The summaries, tables and
    // pages need the rate their run was made at, hence a copy with that rate set.
    const auto configAt = [&config](double rate) {
        LoadConfig c = config;
        c.rate = rate;
        return c;
    };
    LimitResult result = findLimit(
        config, reporting, search,
        [&](const LimitStep &s) {
            const QJsonObject o{{QStringLiteral("event"), QStringLiteral("limit_step")},
                                {QStringLiteral("rate"), s.rate},
                                {QStringLiteral("verdict"), s.pass() ? QStringLiteral("pass") : QStringLiteral("fail")},
                                {QStringLiteral("reason"), s.figures.verdictReason()},
                                {QStringLiteral("achieved_rate"), s.figures.achievedRate},
                                {QStringLiteral("ack_p99_us"), quantileJson(s.figures.ackLatency.at(0.99))}};
            if (json) {
                writeJsonLine(o);
                return;
            }
            logJsonLine(o);
            printLines({s.pass() ? Sim::tr("  %1 reports/s: pass (achieved %2/s, ack p99 %3)")
                                       .arg(s.rate)
                                       .arg(s.figures.achievedRate, 0, 'f', 0)
                                       .arg(quantileText(s.figures.ackLatency.at(0.99)).local())
                                 : Sim::tr("  %1 reports/s: fail: %2").arg(s.rate).arg(s.figures.verdictWhy().local())});
        },
        [] { return Interruption::count(); });
    // Ends the search without a summary, even if earlier steps were already reported.
    if (!result.error.isEmpty()) {
        QTextStream(stderr) << "rfidsim: " << Sim::tr("cannot bind a reader: %1").arg(result.error) << '\n';
        return Exit::kSocket;
    }
    if (result.passed)
        named(result.passed->figures);
    if (result.failed)
        named(result.failed->figures);
    // How far the failing rate lies above the passing one, in percent of the latter: passed at
    // 4000 and failed at 4200 gives 200 / 4000 * 100 = 5. It is 0 unless both runs exist, and only
    // the last verdict below shows it.
    const double within = result.passed && result.failed
                              ? (result.failed->rate - result.passed->rate) / result.passed->rate * 100
                              : 0;
    QString verdict;
    // The order matters: an interrupted search may hold either run or none, so it must not be read
    // as a limit. After that, a missing pass means that even the lowest rate tried failed, and a
    // missing failure that no upper bound was found; only the last case has both.
    if (result.interrupted)
        verdict = Sim::tr("interrupted after %1 run(s)").arg(result.steps.size());
    else if (!result.passed)
        verdict = Sim::tr("no rate passed: the server fails at %1 reports/s already")
                      .arg(result.failed ? result.failed->rate : search.startRate);
    else if (!result.failed)
        verdict = Sim::tr("limit: above %1 reports/s, the highest tried (the generator's own limit comes first)")
                      .arg(result.passed->rate);
    else
        verdict = Sim::tr("limit: %1 reports/s (passed at %1/s, failed at %2/s, %3 % above)")
                      .arg(result.passed->rate)
                      .arg(result.failed->rate)
                      .arg(within, 0, 'f', 1);
    // A run that does not exist is given as null, so that the summary has the same keys whatever
    // the outcome.
    const QJsonValue null(QJsonValue::Null);
    const QJsonObject summary{
        {QStringLiteral("event"), QStringLiteral("limit_summary")},
        {QStringLiteral("limit"), result.passed ? QJsonValue(result.passed->rate) : null},
        {QStringLiteral("failed_rate"), result.failed ? QJsonValue(result.failed->rate) : null},
        {QStringLiteral("runs"), result.steps.size()},
        {QStringLiteral("interrupted"), result.interrupted},
        {QStringLiteral("passed"),
         result.passed ? QJsonValue(summaryJson(result.passed->figures, configAt(result.passed->rate), reporting)) : null},
        {QStringLiteral("failed"),
         result.failed ? QJsonValue(summaryJson(result.failed->figures, configAt(result.failed->rate), reporting)) : null}};
    if (json) {
        writeJsonLine(summary);
    } else {
        logJsonLine(summary);
        QStringList lines{QString(), verdict};
        if (result.passed)
            lines << QString() << Sim::tr("The run that passed, at %1 reports/s:").arg(result.passed->rate)
                  << summaryTable(result.passed->figures, configAt(result.passed->rate), reporting);
        if (result.failed)
            lines << QString() << Sim::tr("The run that failed above it, at %1 reports/s:").arg(result.failed->rate)
                  << summaryTable(result.failed->figures, configAt(result.failed->rate), reporting);
        printLines(lines);
    }
    HtmlReport page;
    page.title = Sim::tr("The limit of %1").arg(config.host.text());
    page.notes << verdict;
    // Every step is listed as a note; only the two deciding runs get figures and charts of their
    // own.
    for (const LimitStep &s : result.steps)
        page.notes << (s.pass() ? Sim::tr("%1 reports/s: pass").arg(s.rate)
                                : Sim::tr("%1 reports/s: fail: %2").arg(s.rate).arg(s.figures.verdictWhy().local()));
    if (result.passed)
        page.runs << HtmlReportRun{Sim::tr("The run that passed, at %1 reports/s").arg(result.passed->rate),
                                   result.passed->figures, configAt(result.passed->rate), reporting};
    if (result.failed)
        page.runs << HtmlReportRun{Sim::tr("The run that failed above it, at %1 reports/s").arg(result.failed->rate),
                                   result.failed->figures, configAt(result.failed->rate), reporting};
    const bool shown = writeReport(reportPath, page);
    if (Interruption::signal())
        return Interruption::exitCode();
    // The failed run above the limit is what a search looks for, so it does not count against the
    // exit code.
    return result.passed && shown ? Exit::kOk : Exit::kFailed;
}

// The summaries of several runs, as one, after checking that they may be.
int mergeSummaries(const QStringList &files, bool json, const std::optional<LoadReporting> &asked,
                   bool percentilesAsked, const DistributionFiles &hgrm, const QString &reportPath)
{
    // Reads all files, merges them, judges the thresholds anew on the combined figures and reports
    // like a single run. The first file that cannot be read ends it before anything is written.
    QVector<LoadSummary> runs;
    for (const QString &file : files) {
        QString error;
        const std::optional<LoadSummary> s = readSummary(file, &error);
        if (!s)
            return usage(QStringLiteral("--merge: ") + error);
        runs << *s;
    }
    QVector<Phrase> notes;
    QString error;
    // Calls the global function of the same name from sim/loadreport.h. This one hides it inside
    // the unnamed namespace; it is found all the same through its LoadSummary argument, a global
    // type.
    std::optional<LoadSummary> merged = mergeSummaries(runs, &notes, &error);
    if (!merged)
        return usage(QStringLiteral("--merge: ") + error);
    LoadReporting reporting = merged->reporting;
    if (asked) {
        // Thresholds from the command line replace those of the runs as a whole; they are not
        // added to them. Without any, the runs' own are applied to the merged figures.
        if (!asked->thresholds.isEmpty())
            reporting.thresholds = asked->thresholds;
        // The runs' own percentiles, unless others are asked for.
        if (percentilesAsked)
            reporting.percentiles = asked->percentiles;
    }
    // Tried here and not in main(), because whether a replies' file is needed is known only once
    // the summaries have been read and merged.
    try {
        hgrm.check(merged->config.expectReply);
    } catch (const UsageError &e) {
        return usage(e.message);
    }
    LoadFigures &f = merged->figures;
    applyThresholds(f, reporting.thresholds);
    const bool written = hgrm.write(f, merged->config.expectReply);
    if (json) {
        QJsonObject summary = summaryJson(f, merged->config, reporting);
        QJsonArray noted;
        // The notes are in English in the JSON, so that programs see the same text in every
        // language, and translated in the table and on the page.
        for (const Phrase &n : notes)
            noted.append(n.english());
        summary[QStringLiteral("notes")] = noted;
        writeJsonLine(summary);
    } else {
        QStringList lines{Sim::tr("%1 run(s) combined").arg(f.runs.size())};
        for (const LoadRunInfo &r : f.runs)
            lines << Sim::tr("  %1: run %2 on %3, %4 to %5")
                         .arg(r.file, r.id, r.machine, utcText(r.startedUtcMs), utcText(r.endedUtcMs));
        for (const Phrase &n : notes)
            lines << Sim::tr("note: %1").arg(n.local());
        printLines(lines + summaryTable(f, merged->config, reporting));
    }
    HtmlReport page;
    page.title = Sim::tr("%1 run(s) against %2, combined").arg(f.runs.size()).arg(f.host);
    for (const LoadRunInfo &r : f.runs)
        page.notes << Sim::tr("%1: run %2 on %3, %4 to %5")
                          .arg(r.file, r.id, r.machine, utcText(r.startedUtcMs), utcText(r.endedUtcMs));
    for (const Phrase &n : notes)
        page.notes << Sim::tr("note: %1").arg(n.local());
    page.runs << HtmlReportRun{Sim::tr("All runs together"), f, merged->config, reporting};
    const bool shown = writeReport(reportPath, page);
    return f.pass() && written && shown ? Exit::kOk : Exit::kFailed;
}

} // namespace

// Whether the command line asks for a page, whose charts need a GUI
// application (on the offscreen platform: rfidsim shows no window).
bool asksForReport(int argc, char **argv)
{
    // Reads the raw arguments because the kind of application must be settled before one exists,
    // and so before the command line is parsed. The 9 characters compared include the "=", so that
    // a longer option name beginning with "--report" does not match.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--report") == 0 || qstrncmp(argv[i], "--report=", 9) == 0)
            return true;
    return false;
}

int main(int argc, char **argv)
{
    std::unique_ptr<QCoreApplication> application;
    if (asksForReport(argc, argv)) {
        // A platform set by the user is kept. The variable must be in place before QApplication is
        // constructed, which reads it then.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("rfidsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RFID_VERSION));
    // Before the command line is parsed, so that its error messages and the help are translated
    // already.
    installTranslation(QStringLiteral("rfidsim"));

    SimCommandLine line;
    QString error;
    if (!line.parse(QCoreApplication::arguments(), &error))
        return usage(error);
    // Help and version are answered before readSimCommand(), so they need no otherwise complete
    // command.
    if (line.isSet("help")) {
        QTextStream(stdout) << line.help();
        return Exit::kOk;
    }
    if (line.isSet("version")) {
        QTextStream(stdout) << "rfidsim " << QCoreApplication::applicationVersion() << "\n";
        return Exit::kOk;
    }
    SimCommand command;
    DistributionFiles distribution;
    try {
        command = readSimCommand(line);
        distribution.path = command.hgrm;
        // A merge has no load at this point; mergeSummaries() does its own check.
        if (command.load)
            distribution.check(command.load->expectReply);
    } catch (const UsageError &e) {
        return usage(e.message);
    }
    // asksForReport() knows just two spellings. Should the parser have taken a report from any
    // other, only a QCoreApplication exists and the charts could not be drawn, so this is refused
    // before a run is made.
    if (!command.report.isEmpty() && !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return usage(QStringLiteral("--report: ") + Sim::tr("give it as --report FILE.html or --report=FILE.html"));

    switch (command.run) {
    case SimRun::kMerge:
        // Whether percentiles were asked for is passed separately, since LoadReporting has
        // defaults that look no different from a choice.
        return mergeSummaries(command.mergeFiles, command.json,
                              command.reportingAsked ? std::optional<LoadReporting>(command.reporting) : std::nullopt,
                              line.isSet("percentiles"), distribution, command.report);
    case SimRun::kLimit: {
        // Held here for the whole call: runLimit() gets a bare pointer and hooks its log.
        const auto recording = SessionRecording::start(command.recording);
        return runLimit(*command.load, command.reporting, command.limit, command.json, recording.get(),
                        command.report);
    }
    case SimRun::kLoad:
    case SimRun::kStages:
    case SimRun::kReplay: {
        // Before the first socket, so that the capture sees every one.
        const auto recording = SessionRecording::start(command.recording);
        return runLoad(*command.load, command.reporting, command.json, distribution, recording.get(), command.report,
                       command.replay);
    }
    default:
        break;
    }
    // Before the first socket, so that the capture sees every one; the JSON
    // log stops taking lines before it goes.
    const auto recording = SessionRecording::start(command.recording);
    setJsonLinesLog(recording->log());
    // Locals are destroyed in reverse order: first the host, then this, which unhooks the log, and
    // the recording last. Keep the declarations in this order.
    struct Unhook { ~Unhook() { setJsonLinesLog(nullptr); } } unhook;
    SimHost simHost(command.readers, command.wallet);
    if (!simHost.start())
        return Exit::kSocket;
    // The waiting readers live on the event loop; the load, limit and merge runs have returned
    // above without reaching it.
    return QCoreApplication::exec();
}
