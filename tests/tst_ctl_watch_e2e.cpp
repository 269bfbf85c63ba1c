// rfidctl watch with the real things around it, in the isolated network
// namespace: simulated readers (rfidsim), a real Prometheus server scraping
// the watch every second and asked through its HTTP query API, promtool on
// what /metrics serves and on the shipped rules, rfidctl netparams set
// changing a reader behind the watch's back, and the live table in a real
// terminal (tmux).
#include "testing/isolation.h"
#include "testing/simprocess.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

constexpr int kWait = 20000;   // the longest any wait here may last; each ends when its condition holds

// Literal concatenation joins the folder and the slash at compile time, so RFID_EXAMPLES_DIR has
// to be a quoted string macro without a slash at its end.
QString examples(const QString &name)
{
    return QStringLiteral(RFID_EXAMPLES_DIR "/") + name;
}

// A body fetched over HTTP, the event loop running meanwhile; empty on failure.
QByteArray httpGet(const QUrl &url, int *status = nullptr)
{
    // Created at the first call, when main() already has its application object, and kept for the
    // following ones: the waits below fetch the same page again and again.
    static QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    // The reply makes progress only while events are processed, so this has to be a wait that runs
    // the event loop. One fetch can take 5 s, and the callers that poll make a new fetch on each
    // turn.
    QTest::qWaitFor([&] { return reply->isFinished(); }, 5000);
    // Without any response the attribute is an invalid QVariant and the status becomes 0, so a
    // refused connection can't pass for a 200.
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Read before abort(), which closes the reply and drops what is unread. An HTTP error page
    // still gives its body, so a caller that must tell them apart asks for the status.
    const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray();
    // This ends a request that is still open after the 5 s and does nothing to a finished one. The
    // manager owns its replies and lives until exit, so without deleteLater() each poll would
    // leave one behind.
    reply->abort();
    reply->deleteLater();
    return body;
}

// Port 0 lets the system choose. The number is read while the socket is open; the destructor then
// closes it, so that another process can bind there.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// What a tool left behind: its exit code, and standard output and standard error in one text, so a
// check need not know which of the two a message went to.
struct Ran
{
    int code = -1;
    QString out;
};

Ran runTool(const QString &program, const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.write(input);
    // The channel closes once the input is written. A tool that reads standard input to its end,
    // as promtool check metrics does, would otherwise wait for more.
    p.closeWriteChannel();
    Ran r;
    r.code = finishedCode(p, kWait);
    r.out = QString::fromUtf8(p.readAll());
    return r;
}

// rfidctl watch in JSON mode, kept running; its first line names the metrics' URL.
class Watch
{
public:
    explicit Watch(const QStringList &args)
    {
        // Standard output is parsed as one JSON object a line, so messages on standard error must
        // stay out of it; errors() reads them.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(RFIDCTL_PATH), QStringList{"watch", "--json"} + args);
    }
    // SIGTERM first, for an orderly end, and a kill after 5 s. waitForFinished() is also false for
    // a process that has already ended, and then kill() has nothing to do.
    ~Watch()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    // Takes the first line off standard output, so it may be called once only and before anything
    // else reads there. The wait also ends when the process does; the line is then empty and the
    // URL invalid, which the callers check before they show errors().
    QUrl metrics()
    {
        QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, kWait);
        const QJsonObject first = QJsonDocument::fromJson(m_process.readLine()).object();
        return QUrl(first.value(QStringLiteral("metrics")).toString());
    }
    // Hands over only what came since the last call. A caller that polls has to collect the pieces
    // itself.
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// A real Prometheus server, its data in a folder of its own, gone with it.
class Prometheus
{
public:
    // The port is chosen in the initialiser list, before the process starts, because the command
    // line and url() must both name the same one.
    Prometheus(const QString &config, const QString &dataDir) : m_port(freePort())
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("prometheus"),
                        {"--config.file=" + config, "--storage.tsdb.path=" + dataDir,
                         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_port), "--log.level=warn"});
    }
    // The server writes to its data folder until it ends, so the QTemporaryDir has to be declared
    // before this object and so be destroyed after it.
    ~Prometheus()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    bool ready()
    {
        // The wait succeeds on a 200 or on the end of the process, so a server that quits over its
        // configuration doesn't cost the full 20 s. The check for Running after it turns that
        // second case into false.
        return QTest::qWaitFor([&] {
            int status = 0;
            httpGet(url(QStringLiteral("/-/ready")), &status);
            return status == 200 || m_process.state() == QProcess::NotRunning;
        }, kWait) && m_process.state() == QProcess::Running;
    }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }
    // The value of an instant query with one result, or nothing.
    std::optional<double> query(const QString &promql)
    {
        QUrl u = url(QStringLiteral("/api/v1/query"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("query"), promql);
        u.setQuery(q);
        // A failed fetch or a body that isn't JSON becomes an empty object, then an empty array,
        // and so ends as "no result" below without a check of its own.
        const QJsonObject answer = QJsonDocument::fromJson(httpGet(u)).object();
        const QJsonArray result = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();
        // No series, as before the first scrape, and several series are treated alike: the labels
        // in the query must narrow it down to one.
        if (result.size() != 1)
            return std::nullopt;
        return result.at(0).toObject().value(QStringLiteral("value")).toArray().at(1).toString().toDouble();
    }
    // Waits until the query's one value is `want`.
    bool waitFor(const QString &promql, double want, int ms = kWait)
    {
        // An empty optional equals no number, so "no result yet" keeps waiting even when `want` is
        // 0. Exact comparison is enough for the whole numbers asked for here.
        return QTest::qWaitFor([&] { return query(promql) == want; }, ms);
    }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    quint16 m_port;
    QProcess m_process;
};

const QByteArray kPlan("serial,ip,server,location\n"
                       "20-00-05-01,127.0.0.5,127.0.0.1,东门闸机 1\n"
                       "20-00-06-01,127.0.0.6,127.0.0.1,Gate 12\n"
                       "20-00-07-01,127.0.0.7,127.0.0.1,西门\n");

// The file is closed, and so fully written, when the path is returned; a process may be started on
// it at once. It disappears with `dir`, which has to outlive that process.
QString writeFile(QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

// The socket of its own keeps this tmux server apart from one the user may have running. The
// capture is plain text without colour sequences, so rows can be compared by position.
QString capturePane(const QString &socket)
{
    return runTool(QStringLiteral("tmux"), {"-S", socket, "capture-pane", "-p"}).out;
}

// The reader rows of the table: the lines after the column titles.
QStringList tableRows(const QString &screen)
{
    const QStringList lines = screen.split(QLatin1Char('\n'));
    int title = 0;
    while (title < lines.size() && !lines.at(title).contains(QLatin1String("LOCATION")))
        ++title;
    QStringList rows;
    // Any text below the titles counts as a row; the test that expects exactly 3 relies on nothing
    // else being printed there. If the titles aren't on the screen, `title` equals the number of
    // lines and the result is empty.
    for (int i = title + 1; i < lines.size(); ++i)
        if (!lines.at(i).trimmed().isEmpty())
            rows << lines.at(i);
    return rows;
}

} // namespace

class TestCtlWatchEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shippedRulesPassPromtool();
    void prometheusSeesADownReaderAndADrift();
    void listenCountsReports_data();
    void listenCountsReports();
    void aReaderGoingDownMovesToTheTop();
    void findsItsReaders_data();
    void findsItsReaders();
    void badInputIsRefused_data();
    void badInputIsRefused();
};

void TestCtlWatchEndToEnd::initTestCase()
{
    requireIsolatedNetwork("tst_ctl_watch_e2e");
    // A failure in initTestCase() keeps QtTest from running the tests, so a missing tool gives one
    // clear message in place of a series of timeouts.
    for (const char *tool : {"prometheus", "promtool", "tmux"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: scripts/setup.sh installs it").arg(tool)));
}

void TestCtlWatchEndToEnd::shippedRulesPassPromtool()
{
    const Ran check = runTool(QStringLiteral("promtool"), {"check", "rules", examples("rfid-alerts.yml")});
    QVERIFY2(check.code == 0, qPrintable(check.out));
    // promtool follows the rule file named in the configuration too, relative to the
    // configuration's folder, so this also checks that the two shipped files fit together.
    const Ran config = runTool(QStringLiteral("promtool"), {"check", "config", examples("prometheus.yml")});
    QVERIFY2(config.code == 0, qPrintable(config.out));
    QProcess p;   // the unit tests name their rule file relative to their own folder
    p.setWorkingDirectory(QStringLiteral(RFID_EXAMPLES_DIR));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("promtool"), {"test", "rules", "rfid-alerts.test.yml"});
    QVERIFY2(finishedCode(p, kWait) == 0, p.readAll().constData());

    // Every alert shipped has its unit test.
    QFile rules(examples("rfid-alerts.yml")), tests(examples("rfid-alerts.test.yml"));
    QVERIFY(rules.open(QIODevice::ReadOnly) && tests.open(QIODevice::ReadOnly));
    const QString testsText = QString::fromUtf8(tests.readAll());
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("- alert: (\\w+)")).globalMatch(QString::fromUtf8(rules.readAll()));
    int alerts = 0;
    while (it.hasNext()) {
        // For example "- alert: RfidReaderDriftedFromPlan" captures the name, and the test file
        // must then contain "alertname: RfidReaderDriftedFromPlan".
        const QString name = it.next().captured(1);
        ++alerts;
        QVERIFY2(testsText.contains(QStringLiteral("alertname: ") + name), qPrintable(name + QStringLiteral(" has no test")));
    }
    // Had the pattern matched nothing, the loop would have passed without checking anything; this
    // count rules that out.
    QVERIFY(alerts >= 3);
}

void TestCtlWatchEndToEnd::prometheusSeesADownReaderAndADrift()
{
    Sim readers({"--reader", "127.0.0.5-6", "--no-power-on"});
    // In a simulator of its own, so that this one reader can be stopped in mid-test while the
    // other two keep answering.
    auto lonely = std::make_unique<Sim>(QStringList{"--reader", "127.0.0.7", "--no-power-on"});
    QVERIFY(readers.waitListening(2) && lonely->waitListening(1));
    QTemporaryDir dir;
    const QString plan = writeFile(dir, QStringLiteral("plan.csv"), kPlan);
    // Port 0 leaves the choice to the system; the first line of output tells which port it became.
    Watch watch({"--bind", "127.0.0.1", "--interval", "1", "--plan", plan, "--metrics", "127.0.0.1:0"});
    const QUrl metrics = watch.metrics();
    QVERIFY2(metrics.isValid() && metrics.port() > 0, qPrintable(watch.errors()));

    // What it serves passes Prometheus's own linter.
    QVERIFY(QTest::qWaitFor([&] { return httpGet(metrics).contains("rfid_reader_up{serial=\"20-00-07-01\""); }, kWait));
    // Kept in a variable so that a failure shows the very text promtool judged; a second fetch
    // could differ.
    const QByteArray scraped = httpGet(metrics);
    const Ran lint = runTool(QStringLiteral("promtool"), {"check", "metrics"}, scraped);
    // Lint remarks count as a failure as well, so the output has to be empty besides the exit code
    // being 0.
    QVERIFY2(lint.code == 0 && lint.out.trimmed().isEmpty(), qPrintable(lint.out + QString::fromUtf8(scraped)));

    // The shipped configuration, pointed at this watch and scraping every second.
    QFile shipped(examples("prometheus.yml"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QString config = QString::fromUtf8(shipped.readAll());
    // replace() does nothing when its text isn't found, so these strings must follow the wording
    // of the shipped file. If this one no longer matched, the server would keep scraping port 9469
    // and the wait for `up` below would fail.
    config.replace(QStringLiteral("localhost:9469"), QStringLiteral("127.0.0.1:%1").arg(metrics.port()));
    config.replace(QStringLiteral("scrape_interval: 5s"), QStringLiteral("scrape_interval: 1s"));
    config.replace(QStringLiteral("evaluation_interval: 15s"), QStringLiteral("evaluation_interval: 1s"));
    // A relative rule path is resolved against the folder of the configuration, which is now the
    // temporary one, so it has to become a full path.
    config.replace(QStringLiteral("- rfid-alerts.yml"), QStringLiteral("- ") + examples("rfid-alerts.yml"));
    Prometheus prometheus(writeFile(dir, QStringLiteral("prometheus.yml"), config.toUtf8()), dir.filePath(QStringLiteral("data")));
    QVERIFY2(prometheus.ready(), qPrintable(prometheus.output()));

    // Prometheus sets `up` itself after each scrape. Waiting for it first separates "can't reach
    // the watch" from "the watch reports something else".
    QVERIFY2(prometheus.waitFor(QStringLiteral("up{job=\"rfid-watch\"}"), 1), qPrintable(prometheus.output()));
    // The location also shows that Chinese text survives the way from the plan through /metrics
    // into a label and back through a query.
    QVERIFY(prometheus.waitFor(QStringLiteral("rfid_reader_up{serial=\"20-00-07-01\",location=\"西门\"}"), 1));
    // All three must be up before one is stopped, or the 0 seen later could be a reader that had
    // never answered. With no reader up, count() gives no result rather than 0, and the wait goes
    // on.
    QVERIFY(prometheus.waitFor(QStringLiteral("count(rfid_reader_up == 1)"), 3));

    // One reader stops: its up falls to 0 within a few scrape intervals.
    QElapsedTimer clock;
    lonely.reset();
    // Started after reset(), so the time the simulator takes to end isn't part of the figure
    // reported.
    clock.start();
    QVERIFY2(prometheus.waitFor(QStringLiteral("rfid_reader_up{serial=\"20-00-07-01\"}"), 0, 8000),
             qPrintable(QString::fromUtf8(httpGet(metrics))));
    qInfo("reader down seen by Prometheus %lld ms after it stopped", clock.elapsed());
    // No wait here: the samples of one scrape are stored together, and the wait above has already
    // seen the one with the 0. The next line shows that the neighbour wasn't taken down too.
    QCOMPARE(prometheus.query(QStringLiteral("rfid_watch_readers{state=\"down\"}")), std::optional<double>(1));
    QCOMPARE(prometheus.query(QStringLiteral("rfid_reader_up{serial=\"20-00-06-01\"}")), std::optional<double>(1));

    // Someone moves a reader's server: the drift names the field.
    QCOMPARE(prometheus.query(QStringLiteral("rfid_reader_drift{serial=\"20-00-06-01\",field=\"server\"}")),
             std::optional<double>(0));
    // Done by a separate process, so the watch can learn of the new server only by asking the
    // reader again.
    const Ran set = runTool(QStringLiteral(RFIDCTL_PATH), {"netparams", "set", "--serial", "20-00-06-01", "--server",
                                                           "127.0.0.9", "--bind", "127.0.0.1:0", "--seconds", "0.5",
                                                           "--settle", "100"});
    QVERIFY2(set.code == 0, qPrintable(set.out));
    QVERIFY2(prometheus.waitFor(QStringLiteral("rfid_reader_drift{serial=\"20-00-06-01\",field=\"server\"}"), 1, 8000),
             qPrintable(QString::fromUtf8(httpGet(metrics))));
    QCOMPARE(prometheus.query(QStringLiteral("rfid_reader_info{serial=\"20-00-06-01\",server=\"127.0.0.9\"}")),
             std::optional<double>(1));
    // Summed over the readers and fields, 1 means that this single field differs and nothing else
    // drifted along with it.
    QCOMPARE(prometheus.query(QStringLiteral("sum(rfid_reader_drift)")), std::optional<double>(1));
    // The rules were loaded by the server itself.
    QVERIFY(httpGet(prometheus.url(QStringLiteral("/api/v1/rules"))).contains("RfidReaderDriftedFromPlan"));
}

void TestCtlWatchEndToEnd::listenCountsReports_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("the readers' server") << QStringList() << true;
    QTest::newRow("a passive count: the reader repeats") << QStringList{"--no-ack"} << false;
}

void TestCtlWatchEndToEnd::listenCountsReports()
{
    QFETCH(QStringList, args);
    QFETCH(bool, acknowledged);

    // An unanswered report is repeated every 150 ms, 3 times at most, so the last repeat comes
    // about 450 ms after the first report. The 600 ms wait in the acknowledged case outlasts that.
    Sim reader({"--reader", "127.0.0.5", "--no-power-on", "--repeat-ms", "150", "--max-repeats", "3"});
    QVERIFY(reader.waitListening(1));
    // Without --plan nothing supplies a location, which is why the label is expected empty in the
    // lines below.
    Watch watch(QStringList{"--bind", "127.0.0.1", "--interval", "0.5", "--listen", "--metrics", "127.0.0.1:0"} + args);
    const QUrl metrics = watch.metrics();
    QVERIFY2(metrics.isValid(), qPrintable(watch.errors()));
    QVERIFY(QTest::qWaitFor([&] { return httpGet(metrics).contains("rfid_reader_up{serial=\"20-00-05-01\",device=\"00005\",address=\"127.0.0.5:39169\",location=\"\"} 1"); }, kWait));

    reader.send("ic");
    // Left without its closing brace: the card counter adds a `kind` label after these, the
    // counter of repeats closes the set at once.
    const QByteArray id = "{serial=\"20-00-05-01\",device=\"00005\",address=\"127.0.0.5:39169\",location=\"\"";
    QVERIFY2(QTest::qWaitFor([&] { return httpGet(metrics).contains("rfid_reader_card_reports_total" + id + ",kind=\"C1\"} 1"); }, kWait),
             httpGet(metrics).constData());
    if (acknowledged) {
        QVERIFY(QTest::qWaitFor([&] { return reader.has("recv", {{"kind", "69"}}); }, kWait));
        QTest::qWait(600);   // past the time the reader would have repeated
        QVERIFY(httpGet(metrics).contains("rfid_reader_repeated_reports_total" + id + "} 0"));
    } else {
        // Repeats have their own counter: the reader sends 1 + 3 = 4 times, which must read as 3
        // repeats while the C1 count stays at 1.
        QVERIFY2(QTest::qWaitFor([&] { return httpGet(metrics).contains("rfid_reader_repeated_reports_total" + id + "} 3"); }, kWait),
                 httpGet(metrics).constData());
        QVERIFY(!reader.has("recv", {{"kind", "69"}}));
        QVERIFY(httpGet(metrics).contains("rfid_reader_card_reports_total" + id + ",kind=\"C1\"} 1"));
    }
}

void TestCtlWatchEndToEnd::aReaderGoingDownMovesToTheTop()
{
    Sim readers({"--reader", "127.0.0.5-6", "--no-power-on"});
    // The highest of the three addresses, so its row starts at the bottom and only its failure can
    // bring it to the top.
    auto last = std::make_unique<Sim>(QStringList{"--reader", "127.0.0.9", "--no-power-on"});
    QVERIFY(readers.waitListening(2) && last->waitListening(1));
    QTemporaryDir dir;
    const QString plan = writeFile(dir, QStringLiteral("plan.csv"),
                                   "serial,location\n20-00-05-01,东门闸机 1\n20-00-06-01,Gate 12\n20-00-09-01,西门 9 号\n");
    const QString socket = dir.filePath(QStringLiteral("tmux"));
    // The pane closes when its command ends. The sleep keeps it open after q, for longer than the
    // 20 s the last wait may take, so that the summary can still be captured.
    const QString command = QStringLiteral("%1 watch --bind 127.0.0.1 --interval 0.5 --plan %2; sleep 30")
                                .arg(QStringLiteral(RFIDCTL_PATH), plan);
    // new-session -d returns at once and leaves the server in the background. The fixed size of
    // 130 by 20 and the UTF-8 locale make the layout independent of where the test is run.
    const Ran started = runTool(QStringLiteral("tmux"), {"-S", socket, "new-session", "-d", "-x", "130", "-y", "20",
                                                         "env", "LANG=C.UTF-8", "TERM=xterm-256color", "sh", "-c", command});
    QVERIFY2(started.code == 0, qPrintable(started.out));
    // Needed because a failed QVERIFY returns from the middle of the function, and the tmux server
    // isn't a child that would end with it. Declared after `dir`, it runs before the folder with
    // the socket is removed.
    const auto cleanup = qScopeGuard([&] { runTool(QStringLiteral("tmux"), {"-S", socket, "kill-server"}); });

    // Outside the lambda, so that a failed wait can show the last screen captured.
    QString screen;
    QVERIFY2(QTest::qWaitFor([&] {
        screen = capturePane(socket);
        return screen.contains(QLatin1String("3 up, 0 down"));
    }, kWait), qPrintable(screen));
    QStringList rows = tableRows(screen);
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows.last().contains(QLatin1String("00009")), qPrintable(screen));   // in address order while all is well
    // Chinese locations take two columns a character: the columns still line up.
    const auto column = [](const QString &row) { return row.indexOf(QLatin1String("127.0.0.")) + row.left(row.indexOf(QLatin1String("127.0.0."))).count(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))); };
    // indexOf() counts characters, the terminal counts cells. "东门闸机 1" is 6 characters but 10
    // cells, so to the left of an address it shifts the index by 4, and the 4 Chinese characters
    // counted there make up for it.
    QCOMPARE(column(rows.at(0)), column(rows.at(1)));
    QCOMPARE(column(rows.at(1)), column(rows.at(2)));

    last.reset();
    QVERIFY2(QTest::qWaitFor([&] {
        screen = capturePane(socket);
        rows = tableRows(screen);
        // A capture can fall where no rows are on the screen, and first() needs at least one. The
        // checks after the wait use the same capture that met this condition.
        return !rows.isEmpty() && rows.first().contains(QLatin1String("00009"));
    }, kWait), qPrintable(screen));
    QVERIFY2(rows.first().contains(QLatin1String("DOWN")) && rows.first().startsWith(QLatin1Char('*')), qPrintable(screen));
    QVERIFY(screen.contains(QLatin1String("2 up, 1 down")));

    // q ends it with the summary under the last table.
    runTool(QStringLiteral("tmux"), {"-S", socket, "send-keys", "q"});
    QVERIFY2(QTest::qWaitFor([&] {
        screen = capturePane(socket);
        return screen.contains(QLatin1String("watched 3 reader(s)"));
    }, kWait), qPrintable(screen));
}

void TestCtlWatchEndToEnd::findsItsReaders_data()
{
    QTest::addColumn<QStringList>("readers");   // an rfidsim each: its --reader, and more options
    QTest::addColumn<QByteArray>("planCsv");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("found");     // where the readers that came up listen
    QTest::addColumn<QString>("says");          // on standard error

    // Null, not merely empty: the test adds --plan only when the text isn't null.
    const QByteArray none;
    // Without a broadcast (--to), a planned reader is found at its planned
    // address only, at the port the readers are asked at.
    QTest::newRow("a planned address at --reader-port")
        << QStringList{"127.0.0.5:40000 --serial 20-00-05-01"} << QByteArray("serial,ip\n20-00-05-01,127.0.0.5\n")
        << QStringList{"--to", "127.0.0.99", "--reader-port", "40000"} << QStringList{"127.0.0.5:40000"} << QString();
    // --to fills each round's 2 requests: the sweep still goes on, and the
    // reader only the sweep can find is found.
    QTest::newRow("the readers asked every round fill it")
        << QStringList{"127.0.0.5", "127.0.0.6", "127.0.0.10"} << none
        << QStringList{"--to", "127.0.0.5", "--to", "127.0.0.6", "--subnet", "127.0.0.8/30", "--rate", "2"}
        << QStringList{"127.0.0.5:39169", "127.0.0.6:39169", "127.0.0.10:39169"}
        << "a round asks 3 addresses, more than the 2 that --rate 2 allows in --interval 1 s";
}

void TestCtlWatchEndToEnd::findsItsReaders()
{
    QFETCH(QStringList, readers);
    QFETCH(QByteArray, planCsv);
    QFETCH(QStringList, args);
    QFETCH(QStringList, found);
    QFETCH(QString, says);

    std::vector<std::unique_ptr<Sim>> sims;
    for (const QString &r : readers) {
        sims.push_back(std::make_unique<Sim>(QStringList{"--no-power-on", "--reader"} + r.split(QLatin1Char(' '))));
        QVERIFY(sims.back()->waitListening(1));
    }
    QTemporaryDir dir;
    if (!planCsv.isNull())
        args << "--plan" << writeFile(dir, QStringLiteral("plan.csv"), planCsv);
    Watch watch(QStringList{"--bind", "127.0.0.1", "--interval", "1"} + args);
    // A set, so a reader that comes up twice counts once.
    QSet<QString> up;
    QString out, errors;
    QVERIFY2(QTest::qWaitFor([&] {
        // Collected on each turn because errors() hands over each piece only once.
        errors += watch.errors();
        // Takes the complete lines only; one that is half written stays in the buffer for the next
        // turn.
        while (watch.process().canReadLine()) {
            const QByteArray line = watch.process().readLine();
            out += QString::fromUtf8(line);
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value(QStringLiteral("event")).toString() == QLatin1String("up"))
                up << o.value(QStringLiteral("reader")).toObject().value(QStringLiteral("address")).toString();
        }
        // Only the number is compared here, so a reader found at a wrong address ends the wait as
        // well, and the comparison below then shows which address it was.
        return up.size() == found.size() || watch.process().state() == QProcess::NotRunning;
    }, kWait), qPrintable(out + errors));
    QCOMPARE(up, QSet<QString>(found.begin(), found.end()));
    // Standard error may have brought more since the last turn of the wait.
    errors += watch.errors();
    QVERIFY2(errors.contains(says), qPrintable(errors));
}

// Exit code 2 stands for input that is refused as such, 3 for the well-formed address where
// listening fails.
void TestCtlWatchEndToEnd::badInputIsRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("an interval too short") << QStringList{"--interval", "0.01"} << 2 << "--interval '0.01'";
    QTest::newRow("no rate") << QStringList{"--rate", "0"} << 2 << "--rate '0'";
    // A /8 holds 2^24, or 16,777,216, addresses.
    QTest::newRow("a range too large") << QStringList{"--subnet", "10.0.0.0/8"} << 2 << "--subnet '10.0.0.0/8'";
    QTest::newRow("metrics without a port") << QStringList{"--metrics", "127.0.0.1"} << 2 << "--metrics '127.0.0.1'";
    QTest::newRow("metrics where nobody may listen") << QStringList{"--metrics", "192.0.2.1:9469"} << 3
                                                    << "--metrics 192.0.2.1:9469: cannot listen there";
    QTest::newRow("a plan that is missing") << QStringList{"--plan", "/nonexistent/plan.csv"} << 2 << "/nonexistent/plan.csv";
    QTest::newRow("--no-ack alone") << QStringList{"--no-ack"} << 2 << "--no-ack go with --listen";
}

void TestCtlWatchEndToEnd::badInputIsRefused()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    const Ran r = runTool(QStringLiteral(RFIDCTL_PATH), QStringList{"watch", "--bind", "127.0.0.1", "--seconds", "1"} + args);
    QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(r.code).arg(r.out)));
    QVERIFY2(r.out.contains(says), qPrintable(r.out));
}

// Runs on a QCoreApplication, so no display is needed, while the event loop that the network
// requests depend on is there. The include below brings in the meta-object code for the Q_OBJECT
// class defined in this source file.
QTEST_GUILESS_MAIN(TestCtlWatchEndToEnd)
#include "tst_ctl_watch_e2e.moc"
