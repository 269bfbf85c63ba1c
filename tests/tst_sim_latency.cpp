// The load test's figures without sockets: the latency histogram against
// sorted samples, percentiles over answered and unanswered reports, its
// HdrHistogram text, merging (two runs give the figures of one run over
// both sample sets, also through rfidsim --merge and its JSON) and what a
// merge refuses, the mix of reports, thresholds, and the verdict.
#include "cli/textwidth.h"
#include "sim/latency.h"
#include "sim/limitsearch.h"
#include "sim/loadgen.h"
#include "sim/loadreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <random>

namespace {

// The sample of rank ceil(q * n), as sorted samples give it.
quint64 exactPercentile(std::vector<quint64> v, double q)
{
    // The vector is taken by value, so sorting here leaves the caller's samples in the order they
    // were drawn.
    std::sort(v.begin(), v.end());
    // The rank counts from 1. For one sample and q 0.5 it is ceil(0.5) = 1; for q 0 the product is
    // 0 and is raised to 1, since rank 0 would read before the first element. The vector must not
    // be empty.
    const size_t rank = std::max<size_t>(1, size_t(std::ceil(q * double(v.size()))));
    return v[rank - 1];
}

// Draws n samples of the named shape. A name that matches no branch, such as "powers of two",
// falls to the last one, which gives 2^0 to 2^40.
std::vector<quint64> samples(const QString &shape, int n, quint32 seed)
{
    // The seed alone decides what the engine yields, so a failing row fails again with the same
    // samples. Two runs that should differ need different seeds.
    std::mt19937_64 rng(seed);
    std::vector<quint64> out;
    for (int i = 0; i < n; ++i) {
        if (shape == QLatin1String("small exact"))
            out.push_back(rng() % 256);
        else if (shape == QLatin1String("uniform"))
            out.push_back(rng() % 5000000);
        else if (shape == QLatin1String("exponential"))
            out.push_back(quint64(std::exponential_distribution<double>(1.0 / 800.0)(rng)));
        else if (shape == QLatin1String("two humps"))
            out.push_back(i % 10 == 0 ? 1000000 + rng() % 1000 : 300 + rng() % 50);
        else if (shape == QLatin1String("one value"))
            out.push_back(4321);
        else
            out.push_back(quint64(1) << (rng() % 41));   // across every power of two
    }
    return out;
}

// Puts every sample through record(), so a histogram built here can be set beside one that was
// merged or read back from JSON.
LatencyHistogram histogramOf(const std::vector<quint64> &v)
{
    LatencyHistogram h;
    for (quint64 x : v)
        h.record(x);
    return h;
}

// A run's figures as a summary says them: one run, with its id and times.
LoadFigures runOf(const std::vector<quint64> &acks, double rate, int readers, const QString &id, qint64 startedMs)
{
    // Every report counts as acknowledged, so these figures carry no fault until a test adds one.
    // The rate is taken as given, not worked out from the number of samples; the 5 seconds agree
    // with the 5000 ms between the run's start and end.
    LoadFigures f;
    f.ackLatency.answered = histogramOf(acks);
    f.sent = f.acked = acks.size();
    f.offeredRate = f.achievedRate = rate;
    f.readers = readers;
    f.seconds = 5;
    f.host = QStringLiteral("127.0.0.1:39169");
    LoadRunInfo run;
    run.id = id;
    run.machine = QStringLiteral("machine-") + id;
    run.version = QStringLiteral("1.0.0");
    run.startedUtcMs = startedMs;
    run.endedUtcMs = startedMs + 5000;
    f.runs = {run};
    return f;
}

// Writes a file as a run's output would stand in it and returns its path, or an empty string if it
// can't be opened. The file object closes on return, so the text is on disk before rfidsim is
// started on it.
QString writeSummary(const QTemporaryDir &dir, const QString &name, const LoadFigures &f, const LoadConfig &c = LoadConfig(),
                     const LoadReporting &reporting = LoadReporting())
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // A progress event goes ahead of the summary, so the merge has to find the summary among other
    // JSON lines, one object to a line.
    file.write("{\"event\":\"load_progress\"}\n"
               + QJsonDocument(summaryJson(f, c, reporting)).toJson(QJsonDocument::Compact) + '\n');
    return path;
}

// What one call of rfidsim gave. The code stays -1 if the process did not start or did not end in
// time, which matches no exit code the tests expect.
struct Run
{
    int code = -1;
    QByteArray out, err;
};

// Runs the built program with the given arguments and waits for it. The language is set here
// because tests look for pieces of its messages, which would otherwise depend on the machine's
// locale.
Run rfidsim(const QStringList &args, const QString &lang = QStringLiteral("C.UTF-8"))
{
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), lang);
    // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG, so any of them left from the
    // caller's environment would override the language asked for.
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(RFIDSIM_PATH), args);
    Run r;
    // False also when the program could not be started. Returning here leaves code at -1, and the
    // QProcess destructor kills a process that still runs.
    if (!sim.waitForFinished(20000))
        return r;
    r.code = sim.exitCode();
    r.out = sim.readAllStandardOutput();
    r.err = sim.readAllStandardError();
    return r;
}

} // namespace

// Qt Test calls each private slot; one ending in _data fills a table, and the slot of the same
// name without the suffix runs once for each of its rows. The class has no fields, so every test
// builds its own figures and none depends on another having run.
class TestLatency : public QObject
{
    Q_OBJECT

private slots:
    void percentilesAgreeWithSortedSamples_data();
    void percentilesAgreeWithSortedSamples();
    void bucketsCoverEveryValue();
    void mergedRunsAreOneRunOverBoth();
    void mergeChecksWhatItMerges_data();
    void mergeChecksWhatItMerges();
    void mergeKeepsTheRunsPercentiles_data();
    void mergeKeepsTheRunsPercentiles();
    void unansweredLieAboveEveryAnswer_data();
    void unansweredLieAboveEveryAnswer();
    void percentileDistributionAsHdrHistogramWritesIt();
    void thresholds_data();
    void thresholds();
    void chineseTableLinesUpByDisplayWidth();
    void histogramJsonRefusesWhatItDidNotWrite_data();
    void histogramJsonRefusesWhatItDidNotWrite();
    void mixes_data();
    void mixes();
    void verdict();
    void failedOnlyBehind_data();
    void failedOnlyBehind();
};

void TestLatency::percentilesAgreeWithSortedSamples_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("count");
    // Each name is both the row's title and the shape given to samples(), so a name misspelt here
    // would quietly test powers of two instead.
    for (const char *shape : {"small exact", "uniform", "exponential", "two humps", "one value", "powers of two"})
        QTest::newRow(shape) << QString::fromLatin1(shape) << 20000;
    // With one sample every q must lead to rank 1, also q 0 and q 1.
    QTest::newRow("a single sample") << QStringLiteral("uniform") << 1;
}

void TestLatency::percentilesAgreeWithSortedSamples()
{
    QFETCH(QString, shape);
    QFETCH(int, count);
    const std::vector<quint64> v = samples(shape, count, 7);
    const LatencyHistogram h = histogramOf(v);
    QCOMPARE(h.count(), quint64(count));
    // The maximum must be exact, not the top of the bucket it fell in, so it is compared without
    // the precision's allowance.
    QCOMPARE(h.max(), *std::max_element(v.begin(), v.end()));
    // The ends are included: q 0 means the smallest sample and q 1 the largest. The half added to
    // the upper limit below is less than the step between whole values, so a sample of 0 must
    // still come back as 0.
    for (double q : {0.0, 0.5, 0.9, 0.99, 0.999, 1.0}) {
        const quint64 exact = exactPercentile(v, q);
        const quint64 got = h.percentile(q);
        // Never below the true value, and at most the precision above it.
        QVERIFY2(got >= exact && double(got) <= double(exact) * (1 + LatencyHistogram::kPrecision) + 0.5,
                 qPrintable(QStringLiteral("q %1: %2 for %3").arg(q).arg(got).arg(exact)));
    }
}

void TestLatency::bucketsCoverEveryValue()
{
    // Every value falls in a bucket whose highest value is at least it and
    // within the precision of it; the buckets follow one another.
    quint64 value = 0;
    // One below the first index, so that value 0 may fall in bucket 0. From then on an index that
    // skips a bucket fails the check.
    int previous = -1;
    while (value < (quint64(1) << 42)) {
        const int index = LatencyHistogram::indexOf(value);
        QVERIFY(index == previous || index == previous + 1);
        const quint64 top = LatencyHistogram::highestOf(index);
        QVERIFY(top >= value);
        QVERIFY(double(top) <= double(value) * (1 + LatencyHistogram::kPrecision) + 1);
        previous = index;
        // Going to the value just past the bucket's top visits each bucket's lowest value, which
        // keeps the walk to 2^42 short. As top is at least value, value rises at every step and
        // the loop ends.
        value = top + 1;
    }
    // The walk must end in the last bucket; otherwise the table would hold buckets that no value
    // below 2^42 reaches.
    QCOMPARE(previous, LatencyHistogram::bucketCount() - 1);
}

// Two runs with different shapes, sizes, rates and readers are merged, so a figure taken from one
// run alone shows up. The sums to expect are 5000 + 7000 samples, 1000 + 1400 reports a second and
// 4 + 6 readers.
void TestLatency::mergedRunsAreOneRunOverBoth()
{
    const std::vector<quint64> a = samples(QStringLiteral("exponential"), 5000, 1);
    const std::vector<quint64> b = samples(QStringLiteral("two humps"), 7000, 2);
    std::vector<quint64> both = a;
    both.insert(both.end(), b.begin(), b.end());

    // The second run starts 1 s after the first and each lasts 5 s, so they overlap by 4 s.
    const qint64 start = 1700000000000;
    LoadFigures fa = runOf(a, 1000, 4, QStringLiteral("a"), start);
    LoadFigures fb = runOf(b, 1400, 6, QStringLiteral("b"), start + 1000);
    fb.violations[LoadRule::Stray] = 2;
    // The longer wait is recorded first. The merged bound must be the shorter one, 700000, so
    // keeping the first wait or the longest would fail. These two go into the latencies alone and
    // leave sent at 7000.
    fb.ackLatency.recordUnanswered(900000);
    fb.ackLatency.recordUnanswered(700000);
    // Holds answered samples only, so it is compared with the answered histogram and not with
    // percentiles over all reports.
    const LatencyHistogram one = histogramOf(both);

    // In memory, and through the JSON summaries and rfidsim --merge.
    LoadFigures merged = fa;
    // The merge goes into a copy, because fa is written to its own file afterwards and must still
    // be the first run alone.
    merged.merge(fb);
    QTemporaryDir dir;
    const QStringList files{writeSummary(dir, QStringLiteral("a.json"), fa), writeSummary(dir, QStringLiteral("b.json"), fb)};
    const Run sim = rfidsim(QStringList{"--merge", "--json"} + files);
    QCOMPARE(sim.code, 1);   // a stray datagram in the second run fails the whole
    QString error;
    const std::optional<LoadSummary> viaMerge = summaryFromJson(QJsonDocument::fromJson(sim.out.trimmed()).object(), &error);
    QVERIFY2(viaMerge, qPrintable(error));

    // Both ways of merging must pass the same checks. The cast gives the two pointers one type,
    // without which the braced list has no type to deduce.
    for (const LoadFigures *f : {static_cast<const LoadFigures *>(&merged), &viaMerge->figures}) {
        QCOMPARE(f->sent, quint64(both.size()));
        QCOMPARE(f->readers, 10);
        QCOMPARE(f->offeredRate, 2400.0);
        QCOMPARE(f->violations[LoadRule::Stray], quint64(2));
        QCOMPARE(f->ackLatency.answered.max(), one.max());
        QCOMPARE(f->ackLatency.unanswered, quint64(2));
        QCOMPARE(f->ackLatency.waitedUs, quint64(700000));
        // Equality, not closeness: the merged histogram and the one over both sets sort the same
        // samples into the same buckets, so merging may not add an error of its own.
        for (double q : {0.5, 0.9, 0.99, 0.999})
            QCOMPARE(f->ackLatency.answered.percentile(q), one.percentile(q));
        QCOMPARE(f->runs.size(), 2);
    }
}

void TestLatency::mergeChecksWhatItMerges_data()
{
    QTest::addColumn<QString>("second");   // how the second summary differs from the first
    // The exit code: 2 when the merge is refused, 0 when it is done and the whole passes. Runs an
    // hour apart are still merged, with a remark in the output.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");     // a part of what it says
    QTest::newRow("the same run twice") << "same run" << 2 << "hold the same run (a)";
    QTest::newRow("another mix") << "other mix" << 2 << "was run under other rules than";
    QTest::newRow("another timeout") << "other timeout" << 2 << "ack_timeout_ms 500, not 1000";
    QTest::newRow("runs an hour apart") << "an hour later" << 0 << "did not run at the same time as any other";
    QTest::newRow("two machines at once") << "at once" << 0 << "2 run(s) combined";
    QTest::newRow("an older summary") << "no run id" << 2 << "written by an older rfidsim";
}

// Starts from two summaries that merge without complaint and changes one thing in the second, so
// the message can only come from that change.
void TestLatency::mergeChecksWhatItMerges()
{
    QFETCH(QString, second);
    QFETCH(int, code);
    QFETCH(QString, said);
    // The second run begins 2 s into the first's 5 s, so the two overlap by 3 s. The row "at once"
    // changes nothing and relies on this.
    const qint64 start = 1700000000000;
    const LoadFigures fa = runOf(samples(QStringLiteral("uniform"), 100, 1), 500, 2, QStringLiteral("a"), start);
    LoadFigures fb = runOf(samples(QStringLiteral("uniform"), 100, 2), 500, 2, QStringLiteral("b"), start + 2000);
    LoadConfig cb;
    // For "an hour later" the inner assignment sets the end to start + 3600000 and the outer one
    // puts the beginning 5000 ms before it. The run keeps its 5 s but starts at start + 3595000,
    // long after the first ended at start + 5000.
    if (second == QLatin1String("same run"))
        fb.runs = fa.runs;
    else if (second == QLatin1String("other mix"))
        cb.mix = *LoadMix::parse(QStringLiteral("c1=100"), nullptr);
    else if (second == QLatin1String("other timeout"))
        cb.ackTimeoutMs = 500;
    else if (second == QLatin1String("an hour later"))
        fb.runs.first().startedUtcMs = (fb.runs.first().endedUtcMs = start + 3600000) - 5000;
    QTemporaryDir dir;
    const QString a = writeSummary(dir, QStringLiteral("a.json"), fa);
    QString b = writeSummary(dir, QStringLiteral("b.json"), fb, cb);
    // The file is written anew, since opening it for writing empties it, with a summary that lacks
    // the keys "runs" and "settings". Leaving the block closes the file before rfidsim reads it.
    if (second == QLatin1String("no run id")) {
        QJsonObject old = summaryJson(fb, cb, LoadReporting());
        old.remove(QStringLiteral("runs"));
        old.remove(QStringLiteral("settings"));
        QFile file(b);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(old).toJson(QJsonDocument::Compact) + '\n');
    }
    const Run sim = rfidsim({"--merge", a, b});
    // Output and errors are searched together, since a refusal and a remark on a finished merge
    // need not come out on the same stream.
    QVERIFY2(sim.code == code && (sim.out + sim.err).contains(said.toUtf8()), (sim.out + sim.err).constData());
    if (code == 2)
        QVERIFY2(sim.err.contains(b.toUtf8()) || sim.err.contains("older"), sim.err.constData());   // the file is named
}

void TestLatency::mergeKeepsTheRunsPercentiles_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("keys");      // of ack_latency_us
    // Keys that must not appear, so that a merge which adds percentiles to the runs' own, or falls
    // back on other ones, fails too.
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("as run") << QStringList() << QStringList{"p50", "p9999"} << QStringList{"p90"};
    // The samples are below 5000000 µs, so a p50 of at most 10 s is met and the exit code stays 0.
    // Only the choice of percentiles is in question.
    QTest::newRow("a threshold alone keeps them")
        << QStringList{"--threshold", "ack_p50<=10s"} << QStringList{"p50", "p9999"} << QStringList{"p90"};
    // The percentiles asked for replace those of the runs; they are not added to them.
    QTest::newRow("others asked for") << QStringList{"--percentiles", "90"} << QStringList{"p90"}
                                      << QStringList{"p50", "p9999"};
}

// Runs made with --percentiles 50,99.99 merge with those percentiles,
// unless the merge asks for others.
void TestLatency::mergeKeepsTheRunsPercentiles()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, absent);
    const qint64 start = 1700000000000;
    LoadReporting reporting;
    // 99.99 becomes the key p9999: the point is dropped from the name.
    reporting.percentiles = {50, 99.99};
    QTemporaryDir dir;
    // The runs start at the same moment but have different ids, so they count as two runs and not
    // as one given twice.
    const QStringList files{
        writeSummary(dir, QStringLiteral("a.json"), runOf(samples(QStringLiteral("uniform"), 100, 1), 500, 2, QStringLiteral("a"), start),
                     LoadConfig(), reporting),
        writeSummary(dir, QStringLiteral("b.json"), runOf(samples(QStringLiteral("uniform"), 100, 2), 500, 2, QStringLiteral("b"), start),
                     LoadConfig(), reporting)};
    const Run sim = rfidsim(QStringList{"--merge", "--json"} + args + files);
    QVERIFY2(sim.code == 0, (sim.out + sim.err).constData());
    const QJsonObject latency = QJsonDocument::fromJson(sim.out.trimmed()).object().value("ack_latency_us").toObject();
    for (const QString &key : keys)
        QVERIFY2(latency.contains(key), qPrintable(key + QLatin1Char(' ') + QString::fromUtf8(sim.out)));
    for (const QString &key : absent)
        QVERIFY2(!latency.contains(key), qPrintable(key + QLatin1Char(' ') + QString::fromUtf8(sim.out)));
}

void TestLatency::histogramJsonRefusesWhatItDidNotWrite_data()
{
    // Each row spoils one thing. All but the first keep bits at 8, so they are refused for their
    // own fault and not for the resolution.
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("other bits") << QByteArray(R"({"bits":7,"max":1,"counts":[[1,1]]})");
    QTest::newRow("an index past the end") << QByteArray(R"({"bits":8,"max":1,"counts":[[99999,1]]})");
    QTest::newRow("a negative count") << QByteArray(R"({"bits":8,"max":1,"counts":[[1,-1]]})");
    QTest::newRow("a fraction") << QByteArray(R"({"bits":8,"max":1,"counts":[[1.5,1]]})");
    QTest::newRow("no counts") << QByteArray(R"({"bits":8,"max":1})");
    QTest::newRow("a pair of three") << QByteArray(R"({"bits":8,"max":1,"counts":[[1,1,1]]})");
}

void TestLatency::histogramJsonRefusesWhatItDidNotWrite()
{
    QFETCH(QByteArray, json);
    // An empty optional is the refusal. A histogram with the bad pair left out would be wrong too,
    // as its count would be short without a word.
    QVERIFY(!LatencyHistogram::fromJson(QJsonDocument::fromJson(json).object()));
    // What it wrote comes back whole.
    const LatencyHistogram h = histogramOf(samples(QStringLiteral("uniform"), 500, 3));
    const std::optional<LatencyHistogram> back = LatencyHistogram::fromJson(h.toJson());
    QVERIFY(back);
    // The count shows that no bucket was lost on the way, the percentile that the counts came back
    // to the right buckets.
    QCOMPARE(back->count(), h.count());
    QCOMPARE(back->percentile(0.9), h.percentile(0.9));
}

void TestLatency::mixes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed");   // empty: refused
    // The default's own text is parsed again, so what text() writes must be something parse()
    // accepts. The kinds make 60 + 20 + 10 + 10 = 100; repeat stands outside that sum.
    QTest::newRow("the default") << LoadMix().text() << "c1=60,d1=20,cf=10,df=10,repeat=5";
    QTest::newRow("card reads only") << "c1=100" << "c1=100,d1=0,cf=0,df=0,repeat=0";
    // Blanks and capitals are dropped, kinds not named become 0, and the result is written in the
    // fixed order whatever the input looked like.
    QTest::newRow("blanks and case") << " C1=50 , DF=50 ,repeat=10" << "c1=50,d1=0,cf=0,df=50,repeat=10";
    // The kinds named make only 80. The rest is not filled up from the defaults; the mix is
    // refused.
    QTest::newRow("not 100") << "c1=60,d1=20" << QString();
    QTest::newRow("an unknown kind") << "c1=100,f2=1" << QString();
    QTest::newRow("no number") << "c1=lots" << QString();
    // Repeat has a limit of its own at 100, although it takes no part in the sum of the kinds.
    QTest::newRow("over 100") << "c1=100,repeat=101" << QString();
}

void TestLatency::mixes()
{
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    QString error;
    const std::optional<LoadMix> m = LoadMix::parse(text, &error);
    // An empty expected text stands for a refusal, so success and refusal are both checked here. A
    // refusal must also leave a reason in error.
    QCOMPARE(bool(m), !parsed.isEmpty());
    if (m)
        QCOMPARE(m->text(), parsed);
    else
        QVERIFY(!error.isEmpty());
}

// A run of the limit search that failed for this machine's shortfall alone
// is tried again; one that would have failed anyway is not.
void TestLatency::failedOnlyBehind_data()
{
    QTest::addColumn<bool>("behind");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("broken");     // reply-card breaks
    QTest::addColumn<int>("unsent");
    QTest::addColumn<bool>("missed");    // a threshold missed
    QTest::addColumn<bool>("only");
    // The only row that expects true. Each later row differs from it in one column, which alone
    // must turn the answer to false.
    QTest::newRow("behind, else a pass") << true << 10 << 0 << 0 << false << true;
    QTest::newRow("behind, nothing sent") << true << 0 << 0 << 0 << false << false;
    QTest::newRow("behind, a rule broken") << true << 10 << 3 << 0 << false << false;
    QTest::newRow("behind, datagrams unsent") << true << 10 << 0 << 2 << false << false;
    QTest::newRow("behind, a threshold missed") << true << 10 << 0 << 0 << true << false;
    QTest::newRow("not behind") << false << 10 << 0 << 0 << false << false;
}

void TestLatency::failedOnlyBehind()
{
    QFETCH(bool, behind);
    QFETCH(int, sent);
    QFETCH(int, broken);
    QFETCH(int, unsent);
    QFETCH(bool, missed);
    QFETCH(bool, only);
    LoadFigures f;
    f.generatorBehind = behind;
    // Sent and acknowledged are kept equal, so that no missing acknowledgement adds a second
    // reason for the failure.
    f.sent = f.acked = quint64(sent);
    f.violations[LoadRule::ReplyCard] = quint64(broken);
    f.unsent = quint64(unsent);
    LoadThresholdResult t;
    t.met = !missed;
    f.thresholds << t;
    // The leading :: is needed: inside the class the plain name means this test slot, which hides
    // the free function under test.
    QCOMPARE(::failedOnlyBehind(f), only);
}

// One set of figures goes through all the steps. Each fault is taken back before the next kind is
// set, so the order matters: a step that left its fault behind would make the later checks pass or
// fail for the wrong reason.
void TestLatency::verdict()
{
    LoadFigures f;
    QVERIFY(!f.pass());   // nothing sent is no pass
    f.sent = f.acked = 10;
    // The host is needed further down, where the reason for an unreachable port names the address.
    f.host = QStringLiteral("127.0.0.1:39169");
    QVERIFY(f.pass());
    QVERIFY(f.verdictReason().isEmpty());
    f.violations[LoadRule::ReplyCard] = 3;
    QVERIFY(!f.pass());
    QVERIFY(f.verdictReason().contains(QStringLiteral("reply-card (3)")));
    // Behind its schedule, the generator names itself and the server's faults alike.
    f.generatorBehind = true;
    QVERIFY(f.verdictReason().contains(QStringLiteral("the server broke reply-card (3)")));
    QVERIFY(f.verdictReason().contains(QStringLiteral("generator")));
    f.violations[LoadRule::ReplyCard] = 0;
    f.generatorBehind = false;
    // Datagrams the sockets would not take are no pass, but not the server's fault alone.
    f.unsent = 2;
    QVERIFY(!f.pass());
    QVERIFY(f.verdictReason().contains(QStringLiteral("2 datagram(s) could not be sent")));
    QVERIFY(!f.verdictReason().contains(QStringLiteral("the server broke")));
    f.unsent = 0;
    // What the kernel said of the server, in words.
    f.icmp.portUnreachable = 3000;
    QVERIFY(!f.pass());
    QVERIFY(f.verdictReason().contains(QStringLiteral("nothing listens at 127.0.0.1:39169 (port unreachable 3000 times)")));
    // Clears all the ICMP counts at once, so the next failure comes from the interruption alone.
    f.icmp = IcmpCounts();
    f.interrupted = true;
    f.cutShort = 4;
    QVERIFY(!f.pass());
    QVERIFY(f.verdictReason().contains(QStringLiteral("interrupted (4 report(s) cut short)")));
    // Only the flag is taken back; cutShort stays at 4. The last check still expects "pass", so
    // reports cut short do not fail a run by themselves.
    f.interrupted = false;
    // JSON never says 0 for a percentile it has no sample of.
    const QJsonObject empty = summaryJson(LoadFigures(), LoadConfig(), LoadReporting());
    for (const char *key : {"p50", "p99", "p999", "max"}) {
        // isNull() is false for a key that is absent, so the key must be there with the value
        // null.
        QVERIFY(empty.value(QStringLiteral("ack_latency_us")).toObject().value(QLatin1String(key)).isNull());
        QVERIFY(empty.value(QStringLiteral("reply_latency_us")).toObject().value(QLatin1String(key)).isNull());
    }
    QCOMPARE(summaryJson(f, LoadConfig(), LoadReporting()).value(QStringLiteral("verdict")).toString(), QStringLiteral("pass"));
}

// A percentile ranks over all reports, the unanswered ones after every answer. With 98 answered
// and 2 not, p99 has rank 99, which is past 98 and so among the unanswered; with 99 answered the
// same rank is still an answer.
void TestLatency::unansweredLieAboveEveryAnswer_data()
{
    QTest::addColumn<int>("answered");     // samples of 1000 µs to 1099 µs
    QTest::addColumn<int>("unanswered");   // waited for at least 5 s
    QTest::addColumn<double>("q");
    QTest::addColumn<int>("kind");         // Latencies::Quantile::Kind
    QTest::addColumn<quint64>("rank");     // of the answered one it is; 0: above the unanswered' bound of 5 s
    QTest::newRow("none at all") << 0 << 0 << 0.5 << int(Latencies::Quantile::None) << quint64(0);
    QTest::newRow("all answered, p99") << 100 << 0 << 0.99 << int(Latencies::Quantile::Value) << quint64(99);
    QTest::newRow("1 % unanswered, p99 still answered") << 99 << 1 << 0.99 << int(Latencies::Quantile::Value) << quint64(99);
    QTest::newRow("2 % unanswered, p99 among them") << 98 << 2 << 0.99 << int(Latencies::Quantile::Above) << quint64(0);
    QTest::newRow("one unanswered, the max") << 99 << 1 << 1.0 << int(Latencies::Quantile::Above) << quint64(0);
    // 70 of 100 got no answer, so the p50 at rank 50 lies past the 30 answers and has only a lower
    // bound, while the p10 at rank 10 is an ordinary value.
    QTest::newRow("a dead server, p50") << 30 << 70 << 0.5 << int(Latencies::Quantile::Above) << quint64(0);
    QTest::newRow("a dead server, p10") << 30 << 70 << 0.1 << int(Latencies::Quantile::Value) << quint64(10);
}

void TestLatency::unansweredLieAboveEveryAnswer()
{
    QFETCH(int, answered);
    QFETCH(int, unanswered);
    QFETCH(double, q);
    QFETCH(int, kind);
    QFETCH(quint64, rank);
    Latencies l;
    // The samples rise by 1 µs, so the answer of rank r is 1000 + r - 1: rank 99 is 1098 µs.
    for (int i = 0; i < answered; ++i)
        l.answered.record(quint64(1000 + i));
    for (int i = 0; i < unanswered; ++i)
        l.recordUnanswered(quint64(5000000 + 1000 * i));   // the bound is the shortest wait
    const Latencies::Quantile got = l.at(q);
    QCOMPARE(int(got.kind), kind);
    // Compared with the histogram's own value at that rank, not with the sample, because a bucket
    // may answer with a value slightly above what was recorded.
    if (kind == int(Latencies::Quantile::Value))
        QCOMPARE(got.us, l.answered.valueAtRank(rank));
    if (kind == int(Latencies::Quantile::Above))
        QCOMPARE(got.us, quint64(5000000));
    // In JSON such a percentile is null, beside the count and the bound.
    LoadFigures f;
    f.ackLatency = l;
    const QJsonObject json = summaryJson(f, LoadConfig(), LoadReporting()).value(QStringLiteral("ack_latency_us")).toObject();
    QCOMPARE(json.value(QStringLiteral("unanswered")).toDouble(), double(unanswered));
    // Only rows with q 0.99 have a matching key here. A percentile among the unanswered must be
    // null, since its bound read as a value would look like a measured latency.
    if (q == 0.99)
        QCOMPARE(json.value(QStringLiteral("p99")).isNull(), kind != int(Latencies::Quantile::Value));
}

// Reads the text line by line: heading, blank line, the rows, the 100 % row and three closing
// lines. The index at moves past the rows and then anchors every later check, so those follow the
// number of rows without naming it.
void TestLatency::percentileDistributionAsHdrHistogramWritesIt()
{
    const LatencyHistogram h = histogramOf(samples(QStringLiteral("exponential"), 20000, 5));
    const QStringList lines = h.percentileDistribution().split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("       Value     Percentile TotalCount 1/(1-Percentile)"));
    QVERIFY(lines.at(1).isEmpty());
    // Value (ms), percentile, total count, 1/(1-percentile), in rising order,
    // the spectrum's steps halving the distance to 100 % five at a time.
    const QRegularExpression row(QStringLiteral("^ *(\\d+\\.\\d{3}) (\\d\\.\\d{12}) +(\\d+) +(\\d+\\.\\d{2})$"));
    // Below anything a row can hold, so the first row, at percentile 0, passes the checks for
    // rising order.
    double lastValue = -1, lastPercentile = -1, lastCount = -1;
    int rows = 0;
    int at = 2;
    for (; at < lines.size(); ++at) {
        const QRegularExpressionMatch m = row.match(lines.at(at));
        // The 100 % row ends the loop: it has no last column, as 1/(1 - 1) has no finite value,
        // and so does not match. From here at points to it.
        if (!m.hasMatch())
            break;
        const double value = m.captured(1).toDouble(), p = m.captured(2).toDouble(), count = m.captured(3).toDouble();
        QVERIFY(value >= lastValue && p > lastPercentile && count >= lastCount);
        // The last column has two decimals, hence the 0.01. The percentile read back is rounded
        // too, and an error in p grows by 1/(1 - p)² in this column, so the allowance widens
        // towards 100 %. At p 0.5 it is 0.010004.
        QVERIFY(qAbs(m.captured(4).toDouble() - 1 / (1 - p)) < 0.01 + 1e-6 / (1 - p) / (1 - p));
        // The first half of the range, 0 to 0.5, is cut into five steps, so the rows begin 0.1
        // apart. Steps after that get smaller and are not checked by number.
        if (rows < 4)
            QCOMPARE(p, QList<double>({0.0, 0.1, 0.2, 0.3}).at(rows));
        lastValue = value;
        lastPercentile = p;
        lastCount = count;
        ++rows;
    }
    // Without this a row format that stopped matching early would end the loop and leave the
    // checks inside it nearly unused.
    QVERIFY(rows > 40);
    QVERIFY2(QRegularExpression(QStringLiteral("^ *\\d+\\.\\d{3} 1\\.000000000000 +20000$")).match(lines.at(at)).hasMatch(),
             qPrintable(lines.at(at)));
    QVERIFY(lines.at(at + 1).startsWith(QStringLiteral("#[Mean    = ")));
    QVERIFY(lines.at(at + 2).startsWith(QStringLiteral("#[Max     = ")) && lines.at(at + 2).endsWith(QStringLiteral("Total count    =        20000]")));
    QVERIFY(lines.at(at + 3).startsWith(QStringLiteral("#[Buckets = ")));
    // "#[Max     = " is 12 characters long, and the number fills the 12 after it. It is in ms with
    // three decimals, so the exact maximum in µs can be read from it.
    QCOMPARE(lines.at(at + 2).mid(12, 12).trimmed().toDouble(), double(h.max()) / 1000.0);

    // The run's: the unanswered reports said after the format's own lines.
    Latencies run;
    run.answered = h;
    // Again the longer wait comes first, so the 1200.000 ms expected below can only be the
    // shortest wait.
    run.recordUnanswered(1500000);
    run.recordUnanswered(1200000);
    const QStringList withUnanswered = run.percentileDistribution().split(QLatin1Char('\n'));
    // The rows, the 100 % row and the three closing lines must be the same as without unanswered
    // reports; a program that reads the format then still finds it unchanged.
    QCOMPARE(withUnanswered.mid(0, at + 4), lines.mid(0, at + 4));
    QCOMPARE(withUnanswered.at(at + 4),
             QStringLiteral("#[Unanswered = %1, waited for at least %2 (not in the values above)]")
                 .arg(2, 12)
                 .arg(QStringLiteral("1200.000"), 12));
}

void TestLatency::thresholds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("met");   // 1 met, 0 missed, -1 refused
    // Figures: 1000 sent, 980 acknowledged at 1000..1979 µs, 20 unanswered after
    // 1 s; 800 card reads, 3 replies naming another card.
    QTest::newRow("p50 within") << "ack_p50<=2ms" << 1;
    // The p50 is rank 500 of 1000, the answer of 1499 µs: within 2 ms, but not below 1000 µs.
    QTest::newRow("p50 in µs") << "ack_p50<1000us" << 0;
    QTest::newRow("p90 bare number is ms") << "ack_p90<=2" << 1;
    // Rank 990 is past the 980 answers, so all that is known of the p99 is that it lies above 1 s.
    // That misses 50 ms, and it is enough to meet "at least 0.5 s" in the next row.
    QTest::newRow("p99 among the unanswered") << "ack_p99<=50ms" << 0;
    QTest::newRow("p99 above, known by its bound") << "ack_p99>=0.5s" << 1;
    // Missed although 1 s is less than 10 s: the wait is a lower bound, so it cannot show that the
    // latency stayed under a limit.
    QTest::newRow("p99.9 as the summaries write it") << "ack_p999<10s" << 0;
    QTest::newRow("unanswered share") << "unanswered<=0.1%" << 0;
    // 20 of 1000 is exactly 2 %, so this row also checks that <= takes in its limit.
    QTest::newRow("unanswered share, looser") << "unanswered<=2%" << 1;
    QTest::newRow("a rule by its name") << "reply-card==0" << 0;
    // 3 breaks in 800 card reads are 0.375 %, below the 0.5 %. Without a per cent sign, as in the
    // row before, the bare count of 3 is compared.
    QTest::newRow("a rule, underscored, as a share of card reads") << "reply_card<0.5%" << 1;
    QTest::newRow("the rate") << "rate>=900" << 1;
    // These figures hold no reply latency at all. A threshold with nothing to measure is missed,
    // not met.
    QTest::newRow("no sample of the replies") << "reply_p50<=1s" << 0;
    QTest::newRow("not a figure") << "bogus<=1" << -1;
    QTest::newRow("a latency in per cent") << "ack_p99<=5%" << -1;
    QTest::newRow("no operator") << "ack_p99 50ms" << -1;
    QTest::newRow("a percentile of 100") << "ack_p100<=5ms" << -1;
}

void TestLatency::thresholds()
{
    QFETCH(QString, text);
    QFETCH(int, met);
    LoadFigures f;
    f.sent = 1000;
    f.acked = 980;
    f.cardReads = 800;
    f.achievedRate = 1000;
    for (int i = 0; i < 980; ++i)
        f.ackLatency.answered.record(quint64(1000 + i));
    for (int i = 0; i < 20; ++i)
        f.ackLatency.recordUnanswered(1000000);
    f.violations[LoadRule::ReplyCard] = 3;
    QString error;
    const std::optional<LoadThreshold> t = LoadThreshold::parse(text, &error);
    QCOMPARE(bool(t), met >= 0);
    if (!t) {
        // The message has to quote the threshold as typed. After a refusal there is nothing to
        // evaluate, so the test ends here.
        QVERIFY(error.contains(text));
        return;
    }
    const LoadThresholdResult r = t->evaluate(f);
    QVERIFY2(r.met == (met == 1), qPrintable(r.value.english()));
    // Puts the result into the figures, where verdictReason() finds it. The figures break
    // reply-card as well, so the reason is searched for this threshold's words and not compared
    // whole.
    applyThresholds(f, {*t});
    QCOMPARE(f.thresholds.size(), 1);
    QCOMPARE(f.verdictReason().contains(QStringLiteral("threshold ") + text + QStringLiteral(" missed")), met == 0);
}

void TestLatency::chineseTableLinesUpByDisplayWidth()
{
    // Each Chinese character fills two columns: 2 + 2 + 1 for the blank + 2 for the letters = 7,
    // though the string has only 5 characters.
    QCOMPARE(displayWidth(QStringLiteral("规则 ab")), 7);
    QTemporaryDir dir;
    LoadFigures f = runOf(samples(QStringLiteral("uniform"), 100, 1), 500, 2, QStringLiteral("a"), 1700000000000);
    const QString file = writeSummary(dir, QStringLiteral("a.json"), f);
    const Run sim = rfidsim({"--merge", file}, QStringLiteral("zh_CN.UTF-8"));
    const QStringList lines = QString::fromUtf8(sim.out).split(QLatin1Char('\n'));
    // The characters that fill `width` columns, or -1.
    const auto charsOf = [](const QString &line, int width) {
        // Adds up columns character by character and gives the index where exactly width columns
        // are filled. If a wide character straddles that column the sum jumps over it, and the
        // result is -1.
        int w = 0;
        for (int i = 0; i < line.size(); ++i) {
            if (w == width)
                return i;
            w += displayWidth(line.mid(i, 1));
        }
        return w == width ? int(line.size()) : -1;
    };
    // Stays -1 if no line starts with the rule's name. The check after the loop tests this before
    // it reads the line above, which would otherwise be out of range.
    int first = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).startsWith(QStringLiteral("ack-missing")))
            first = i;
    QVERIFY2(first > 0 && lines.at(first - 1).contains(QChar(0x89C4)), sim.out.constData());   // its heading in Chinese
    // The heading and every rule: the count ends at column 28, three blanks,
    // then what it means.
    for (int i = first - 1; i < first + LoadRule::kCount; ++i) {
        const QString &l = lines.at(i);
        const int at = charsOf(l, 28);
        // The test for at > 0 comes first, since -1 would index before the line. A non-blank on
        // both sides of the three blanks shows that the count is flush right and that there are
        // three blanks and no more.
        QVERIFY2(at > 0 && !l.at(at - 1).isSpace() && l.mid(at, 3) == QStringLiteral("   ") && !l.at(at + 3).isSpace(),
                 qPrintable(l));
    }
}

// Makes a main() with a QCoreApplication, so the tests need no display. The moc file is included
// after it because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_GUILESS_MAIN(TestLatency)
#include "tst_sim_latency.moc"
