// The load test's figures without sockets: the latency histogram against
// sorted samples, merging (two runs give the figures of one run over both
// sample sets, also through rfidsim --merge and its JSON), the mix of
// reports, and the verdict.
#include "sim/latency.h"
#include "sim/loadgen.h"
#include "sim/loadreport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <random>

namespace {

// The sample of rank ceil(q * n), as sorted samples give it.
quint64 exactPercentile(std::vector<quint64> v, double q)
{
    std::sort(v.begin(), v.end());
    const size_t rank = std::max<size_t>(1, size_t(std::ceil(q * double(v.size()))));
    return v[rank - 1];
}

std::vector<quint64> samples(const QString &shape, int n, quint32 seed)
{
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

LatencyHistogram histogramOf(const std::vector<quint64> &v)
{
    LatencyHistogram h;
    for (quint64 x : v)
        h.record(x);
    return h;
}

} // namespace

class TestLatency : public QObject
{
    Q_OBJECT

private slots:
    void percentilesAgreeWithSortedSamples_data();
    void percentilesAgreeWithSortedSamples();
    void bucketsCoverEveryValue();
    void mergedRunsAreOneRunOverBoth();
    void histogramJsonRefusesWhatItDidNotWrite_data();
    void histogramJsonRefusesWhatItDidNotWrite();
    void mixes_data();
    void mixes();
    void verdict();
};

void TestLatency::percentilesAgreeWithSortedSamples_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("count");
    for (const char *shape : {"small exact", "uniform", "exponential", "two humps", "one value", "powers of two"})
        QTest::newRow(shape) << QString::fromLatin1(shape) << 20000;
    QTest::newRow("a single sample") << QStringLiteral("uniform") << 1;
}

void TestLatency::percentilesAgreeWithSortedSamples()
{
    QFETCH(QString, shape);
    QFETCH(int, count);
    const std::vector<quint64> v = samples(shape, count, 7);
    const LatencyHistogram h = histogramOf(v);
    QCOMPARE(h.count(), quint64(count));
    QCOMPARE(h.max(), *std::max_element(v.begin(), v.end()));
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
    int previous = -1;
    while (value < (quint64(1) << 42)) {
        const int index = LatencyHistogram::indexOf(value);
        QVERIFY(index == previous || index == previous + 1);
        const quint64 top = LatencyHistogram::highestOf(index);
        QVERIFY(top >= value);
        QVERIFY(double(top) <= double(value) * (1 + LatencyHistogram::kPrecision) + 1);
        previous = index;
        value = top + 1;
    }
    QCOMPARE(previous, LatencyHistogram::bucketCount() - 1);
}

void TestLatency::mergedRunsAreOneRunOverBoth()
{
    const std::vector<quint64> a = samples(QStringLiteral("exponential"), 5000, 1);
    const std::vector<quint64> b = samples(QStringLiteral("two humps"), 7000, 2);
    std::vector<quint64> both = a;
    both.insert(both.end(), b.begin(), b.end());

    LoadFigures fa, fb;
    fa.ackLatency = histogramOf(a);
    fa.sent = fa.acked = a.size();
    fa.offeredRate = fa.achievedRate = 1000;
    fa.readers = 4;
    fa.seconds = 5;
    fb.ackLatency = histogramOf(b);
    fb.sent = fb.acked = b.size();
    fb.offeredRate = fb.achievedRate = 1400;
    fb.readers = 6;
    fb.seconds = 5;
    fb.violations[LoadRule::Stray] = 2;
    const LatencyHistogram one = histogramOf(both);

    // In memory, and through the JSON summaries and rfidsim --merge.
    LoadFigures merged = fa;
    merged.merge(fb);
    QTemporaryDir dir;
    QStringList files;
    for (const LoadFigures *f : {static_cast<const LoadFigures *>(&fa), static_cast<const LoadFigures *>(&fb)}) {
        const QString path = dir.filePath(QStringLiteral("run%1.json").arg(files.size()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"event\":\"load_progress\"}\n" + QJsonDocument(summaryJson(*f)).toJson(QJsonDocument::Compact) + '\n');
        files << path;
    }
    QProcess sim;
    sim.start(QStringLiteral(RFIDSIM_PATH), QStringList{"--merge", "--json"} + files);
    QVERIFY(sim.waitForFinished(20000));
    QCOMPARE(sim.exitCode(), 1);   // a stray datagram in the second run fails the whole
    QString error;
    const std::optional<LoadFigures> viaMerge =
        figuresFromJson(QJsonDocument::fromJson(sim.readAllStandardOutput().trimmed()).object(), &error);
    QVERIFY2(viaMerge, qPrintable(error));

    for (const LoadFigures *f : {static_cast<const LoadFigures *>(&merged), &*viaMerge}) {
        QCOMPARE(f->sent, quint64(both.size()));
        QCOMPARE(f->readers, 10);
        QCOMPARE(f->offeredRate, 2400.0);
        QCOMPARE(f->violations[LoadRule::Stray], quint64(2));
        QCOMPARE(f->ackLatency.max(), one.max());
        for (double q : {0.5, 0.9, 0.99, 0.999})
            QCOMPARE(f->ackLatency.percentile(q), one.percentile(q));
    }
}

void TestLatency::histogramJsonRefusesWhatItDidNotWrite_data()
{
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
    QVERIFY(!LatencyHistogram::fromJson(QJsonDocument::fromJson(json).object()));
    // What it wrote comes back whole.
    const LatencyHistogram h = histogramOf(samples(QStringLiteral("uniform"), 500, 3));
    const std::optional<LatencyHistogram> back = LatencyHistogram::fromJson(h.toJson());
    QVERIFY(back);
    QCOMPARE(back->count(), h.count());
    QCOMPARE(back->percentile(0.9), h.percentile(0.9));
}

void TestLatency::mixes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed");   // empty: refused
    QTest::newRow("the default") << LoadMix().text() << "c1=60,d1=20,cf=10,df=10,repeat=5";
    QTest::newRow("card reads only") << "c1=100" << "c1=100,d1=0,cf=0,df=0,repeat=0";
    QTest::newRow("blanks and case") << " C1=50 , DF=50 ,repeat=10" << "c1=50,d1=0,cf=0,df=50,repeat=10";
    QTest::newRow("not 100") << "c1=60,d1=20" << QString();
    QTest::newRow("an unknown kind") << "c1=100,f2=1" << QString();
    QTest::newRow("no number") << "c1=lots" << QString();
    QTest::newRow("over 100") << "c1=100,repeat=101" << QString();
}

void TestLatency::mixes()
{
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    QString error;
    const std::optional<LoadMix> m = LoadMix::parse(text, &error);
    QCOMPARE(bool(m), !parsed.isEmpty());
    if (m)
        QCOMPARE(m->text(), parsed);
    else
        QVERIFY(!error.isEmpty());
}

void TestLatency::verdict()
{
    LoadFigures f;
    QVERIFY(!f.pass());   // nothing sent is no pass
    f.sent = f.acked = 10;
    QVERIFY(f.pass());
    QVERIFY(f.verdictReason().isEmpty());
    f.violations[LoadRule::ReplyCard] = 3;
    QVERIFY(!f.pass());
    QVERIFY(f.verdictReason().contains(QStringLiteral("reply-card (3)")));
    f.violations[LoadRule::ReplyCard] = 0;
    // Datagrams the sockets would not take are no pass, but not the server's fault alone.
    f.unsent = 2;
    QVERIFY(!f.pass());
    QVERIFY(f.verdictReason().contains(QStringLiteral("2 datagram(s) could not be sent")));
    QVERIFY(!f.verdictReason().contains(QStringLiteral("the server broke")));
    QCOMPARE(figuresFromJson(summaryJson(f), nullptr)->unsent, quint64(2));
    f.unsent = 0;
    f.generatorBehind = true;
    QVERIFY(!f.pass());
    QVERIFY(f.verdictReason().contains(QStringLiteral("generator")));
    QCOMPARE(summaryJson(f).value(QStringLiteral("verdict")).toString(), QStringLiteral("fail"));
}

QTEST_GUILESS_MAIN(TestLatency)
#include "tst_sim_latency.moc"
