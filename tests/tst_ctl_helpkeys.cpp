// rfidctl --help lists the keys of every type of JSON object the verbs
// print. Here every verb runs, from the built program, against simulated
// readers in the isolated network, and what it printed is held against that
// list both ways: no key printed that the help does not list for its type,
// and no key listed that no run printed.
#include "testing/codeccorpus.h"
#include "testing/isolation.h"
#include "testing/simprocess.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

namespace {

constexpr int kWait = 20000;   // upper bound of every wait; they end when the condition holds
const QStringList kBind{QStringLiteral("--bind"), QStringLiteral("127.0.0.1:0")};
const QStringList kQuick{QStringLiteral("--seconds"), QStringLiteral("0.3")};

QProcessEnvironment english()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    return env;
}

void startCtl(QProcess &p, const QStringList &args)
{
    p.setProcessEnvironment(english());
    p.start(QStringLiteral(RFIDCTL_PATH), args);
}

// Runs rfidctl to its end, keeping the event loop (and so the simulators'
// output) going meanwhile; its standard output.
QByteArray ctl(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    startCtl(p, args);
    p.write(input);
    p.closeWriteChannel();
    finishedCode(p, kWait);
    return p.readAllStandardOutput();
}

using Keys = QMap<QString, QSet<QString>>;   // type -> keys

// Every key of an object, and of the objects inside it (in arrays too).
void collect(const QJsonObject &o, QSet<QString> &keys)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        keys << it.key();
        if (it.value().isObject())
            collect(it.value().toObject(), keys);
        for (const QJsonValue &v : it.value().toArray())
            if (v.isObject())
                collect(v.toObject(), keys);
    }
}

// The keys the help lists for each type: its entries start at two blanks
// and go on at fourteen. What stands in parentheses explains (verbs, values,
// words), but for a list of keys after a colon ("(sector key: auth, ...)");
// {reader} and {as above} stand for the reader's keys.
Keys helpKeys(const QString &help)
{
    const int start = help.indexOf(QStringLiteral("JSON objects carry"));
    const int end = help.indexOf(QStringLiteral("  Numbers are JSON numbers"));
    Keys out;
    if (start < 0 || end < start)
        return out;
    QMap<QString, QString> texts;
    QString type;
    const QStringList lines = help.mid(start, end - start).split(QLatin1Char('\n')).mid(1);
    static const QRegularExpression head(QStringLiteral("^  ([a-z]+) +(.*)$"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = head.match(line);
        if (m.hasMatch()) {
            type = m.captured(1);
            texts[type] = m.captured(2);
        } else if (!type.isEmpty()) {
            texts[type] += QLatin1Char(' ') + line.trimmed();
        }
    }
    static const QRegularExpression keyList(QStringLiteral("\\([^():]*:([^()]*)\\)"));
    static const QRegularExpression words(QStringLiteral("\\([^()]*\\)"));
    static const QRegularExpression key(QStringLiteral("(?<![A-Za-z0-9_'])[a-z][a-z_]*(?![A-Za-z0-9_'])"));
    static const QSet<QString> plain{QStringLiteral("or"), QStringLiteral("and"), QStringLiteral("false"),
                                     QStringLiteral("as"), QStringLiteral("above")};
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        QString &text = it.value();
        text.replace(keyList, QStringLiteral(" \\1 "));
        text.remove(words);
        auto m = key.globalMatch(text);
        while (m.hasNext()) {
            const QString k = m.next().captured();
            if (!plain.contains(k))
                out[it.key()] << k;
        }
    }
    QSet<QString> reader = out.value(QStringLiteral("reader"));
    reader.remove(QStringLiteral("from"));
    reader.remove(QStringLiteral("time"));
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        if (it.value().contains(QStringLiteral("{as above}")) || it.value().contains(QStringLiteral("{reader}")))
            out[it.key()] += reader;
    return out;
}

QString hexLine(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString writeFile(QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

} // namespace

class TestCtlHelpKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyKeyPrintedIsListed_data();
    void everyKeyPrintedIsListed();
    void everyKeyListedIsPrinted_data();
    void everyKeyListedIsPrinted();

private:
    void add(const QString &run, const QByteArray &out);

    Keys m_listed;
    Keys m_printed;
    QMap<QString, QStringList> m_runsOf;   // type -> the runs that printed it
};

void TestCtlHelpKeys::add(const QString &run, const QByteArray &out)
{
    for (const QJsonObject &o : jsonLines(out)) {
        const QString type = o.value(QStringLiteral("type")).toString();
        QSet<QString> keys;
        collect(o, keys);
        keys.remove(QStringLiteral("type"));
        m_printed[type] += keys;
        if (!m_runsOf[type].contains(run))
            m_runsOf[type] << run;
    }
}

void TestCtlHelpKeys::initTestCase()
{
    requireIsolatedNetwork("tst_ctl_helpkeys");
    m_listed = helpKeys(QString::fromUtf8(ctl({QStringLiteral("--help")})));
    QVERIFY2(m_listed.size() >= 9, "the help's list of JSON keys was not found");

    QTemporaryDir dir;
    QTemporaryFile card;
    // Readers 127.0.0.5 and .6 (device numbers 5 and 6, factory serials
    // 20-00-05-01 and 20-00-06-01), a card on .5; .7 sends its reports to
    // the listener.
    Sim sim({"--reader", "127.0.0.5-6", "--no-power-on", "--card-file", writeCardFile(card)});
    QVERIFY(sim.waitListening(2));
    sim.send("@127.0.0.5 ic");

    add("search", ctl(QStringList{"search", "--json"} + kBind + kQuick));
    add("display", ctl(QStringList{"display", "--to", "127.0.0.5", "--device", "5", "--json"} + kBind));
    const QStringList sector{"--to", "127.0.0.5", "--device", "5", "--sector", "1", "--json"};
    add("sector read", ctl(QStringList{"sector", "read"} + sector + kBind));
    add("sector key", ctl(QStringList{"sector", "key", "--new-trailer", "FFFFFFFFFFFFFF078069FFFFFFFFFFFF", "--yes"}
                          + sector + kBind));
    add("sector read, no answer", ctl(QStringList{"sector", "read", "--to", "127.0.0.9", "--timeout", "1",
                                                  "--retries", "0", "--json"} + kBind));

    // Every kind in the codec's corpus, a datagram too short, a line and an
    // argument that are no hex.
    QStringList datagrams;
    for (const corpus::Row &row : corpus::roundTrip())
        datagrams << hexLine(encodeFrame(row.value));
    datagrams << QStringLiteral("C1 00") << QStringLiteral("not hex");
    add("decode", ctl({"decode", "--json"}, datagrams.join(QLatin1Char('\n')).toUtf8() + '\n'));
    add("decode, an argument", ctl({"decode", "--json", "zz"}));

    {
        QProcess listen;
        startCtl(listen, {"listen", "--bind", "127.0.0.1:39169", "--json", "--count", "2", "--seconds", "10"});
        QVERIFY(listen.waitForStarted());
        Sim reporter({"--reader", "127.0.0.7", "--no-power-on", "--host", "127.0.0.1:39169"});
        QVERIFY(reporter.waitListening(1));
        QTest::qWait(300);   // the listener binds before the first report
        reporter.send("ic 01020304");
        reporter.send("remove");
        QVERIFY(QTest::qWaitFor([&] { return listen.state() == QProcess::NotRunning; }, kWait));
        add("listen", listen.readAllStandardOutput());
    }

    // A plan with a warning (one device number twice) and a reader not there.
    const QString plan = writeFile(dir, "plan.csv",
                                   "serial,device_no\n20-00-05-01,50\n20-00-06-01,50\n20-00-99-01,99\n");
    add("netparams apply --dry-run", ctl(QStringList{"netparams", "apply", plan, "--dry-run", "--json"} + kBind + kQuick));
    add("netparams set", ctl(QStringList{"netparams", "set", "--serial", "20-00-06-01", "--device-no", "16", "--json",
                                         "--settle", "100"} + kBind + kQuick));

    {
        // Ended by SIGTERM while it sweeps slowly, once a reader has answered.
        QProcess search;
        startCtl(search, QStringList{"search", "--json", "--subnet", "127.0.0.0/24", "--rate", "20"} + kBind);
        QByteArray out;
        QVERIFY(QTest::qWaitFor([&] { out += search.readAllStandardOutput(); return out.contains("\"reader\""); }, kWait));
        search.terminate();
        finishedCode(search, kWait);
        add("search, ended by SIGTERM", out + search.readAllStandardOutput());
    }

    {
        // A watch of a plan that one reader drifts from and one reader is
        // missing from; meanwhile another reader's parameters change.
        const QString site = writeFile(dir, "site.csv",
                                       "serial,device_no,location\n20-00-05-01,77,gate\n20-00-99-01,,gone\n");
        QProcess watch;
        startCtl(watch, QStringList{"watch", "--plan", site, "--json", "--interval", "0.5", "--seconds", "4",
                                    "--listen", "--metrics", "127.0.0.1:0"} + kBind);
        QByteArray out;
        QVERIFY(QTest::qWaitFor([&] { out += watch.readAllStandardOutput(); return out.contains("\"drifted\""); }, kWait));
        ctl(QStringList{"netparams", "set", "--serial", "20-00-06-01", "--device-no", "26", "--settle", "100"} + kBind
            + kQuick);
        QVERIFY(QTest::qWaitFor([&] { return watch.state() == QProcess::NotRunning; }, kWait));
        add("watch", out + watch.readAllStandardOutput());
    }
}

void TestCtlHelpKeys::everyKeyPrintedIsListed_data()
{
    QTest::addColumn<QString>("type");
    for (auto it = m_printed.cbegin(); it != m_printed.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key();
}

void TestCtlHelpKeys::everyKeyPrintedIsListed()
{
    QFETCH(QString, type);
    QVERIFY2(m_listed.contains(type), qPrintable(QStringLiteral("the help lists no type %1").arg(type)));
    QStringList missing = (m_printed.value(type) - m_listed.value(type)).values();
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 (printed by %2) has keys the help does not list: %3")
                                               .arg(type, m_runsOf.value(type).join(QStringLiteral(", ")),
                                                    missing.join(QStringLiteral(", ")))));
}

void TestCtlHelpKeys::everyKeyListedIsPrinted_data()
{
    QTest::addColumn<QString>("type");
    for (auto it = m_listed.cbegin(); it != m_listed.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key();
}

void TestCtlHelpKeys::everyKeyListedIsPrinted()
{
    QFETCH(QString, type);
    QStringList never = (m_listed.value(type) - m_printed.value(type)).values();
    never.sort();
    QVERIFY2(never.isEmpty(), qPrintable(QStringLiteral("the help lists keys of %1 that no run printed: %2")
                                             .arg(type, never.join(QStringLiteral(", ")))));
}

QTEST_GUILESS_MAIN(TestCtlHelpKeys)
#include "tst_ctl_helpkeys.moc"
