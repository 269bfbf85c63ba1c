// rfidctl on a site of simulated readers, where a mistake would harm it: every
// plan the checks refuse sends the readers no network parameters command, a
// dry run's exit says whether the plan would go, a sweep shows its progress
// on a terminal (and nowhere else) and keeps what it found when interrupted,
// and decode says why a datagram does not decode. One table, one row a case.
#include "testing/isolation.h"
#include "testing/simprocess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kWait = 30000;

enum class Mode {
    Pipe,        // standard output and error are pipes
    Terminal,    // both are a pseudo-terminal (script(1))
    Interrupt,   // pipes, and SIGINT after a second and a half
};

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

QString shellQuoted(const QString &word)
{
    QString q = word;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

Run ctl(const QStringList &args, Mode mode)
{
    QProcess p;
    if (mode == Mode::Terminal) {
        QStringList words{shellQuoted(QStringLiteral(RFIDCTL_PATH))};
        for (const QString &a : args)
            words << shellQuoted(a);
        p.start(QStringLiteral("script"), {"-qefc", words.join(QLatin1Char(' ')), "/dev/null"});
    } else {
        p.start(QStringLiteral(RFIDCTL_PATH), args);
    }
    p.closeWriteChannel();
    if (mode == Mode::Interrupt) {
        QTest::qWait(1500);
        ::kill(pid_t(p.processId()), SIGINT);
    }
    Run r;
    r.code = finishedCode(p, kWait);
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

const QStringList kBind{QStringLiteral("--bind"), QStringLiteral("127.0.0.1:0")};
const QStringList kQuick{QStringLiteral("--seconds"), QStringLiteral("0.3")};

} // namespace

Q_DECLARE_METATYPE(Mode)

class TestCtlSite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { requireIsolatedNetwork("tst_ctl_site"); }
    void site_data();
    void site();
};

void TestCtlSite::site_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("plan");     // the bytes of PLAN.csv, whose path is appended to args
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("says");    // parts of standard output and error
    QTest::addColumn<QStringList>("never");   // parts of neither
    QTest::addColumn<int>("commands");        // network parameters commands the readers received (a broadcast reaches all three)

    const QStringList apply{"netparams", "apply"};
    const QStringList dry = apply + QStringList{"--dry-run"};
    const QByteArray none;
    const QByteArray head("serial,ip,mask,port,gateway,server,device_no\n");
    // The readers are 127.0.0.5-7, mask 255.255.255.0, serials 20-00-05-01...
    QTest::newRow("port 0") << apply << head + "20-00-05-01,,,0,,,\n" << Mode::Pipe << 2
                            << QStringList{"line 2, column port '0': a reader cannot listen on port 0", "nothing was sent"}
                            << QStringList() << 0;
    QTest::newRow("a mask with a gap") << apply << head + "20-00-05-01,,255.0.255.0,,,,\n" << Mode::Pipe << 2
                                       << QStringList{"line 2, column mask '255.0.255.0': not a subnet mask"}
                                       << QStringList() << 0;
    QTest::newRow("the network address") << apply << head + "20-00-05-01,127.0.0.0,,,,,\n" << Mode::Pipe << 2
                                         << QStringList{"column ip '127.0.0.0': 127.0.0.0 is the network address of 127.0.0.0/24"}
                                         << QStringList() << 0;
    QTest::newRow("the broadcast address") << apply << head + "20-00-05-01,127.0.0.255,,,,,\n" << Mode::Pipe << 2
                                           << QStringList{"127.0.0.255 is the broadcast address of 127.0.0.0/24"}
                                           << QStringList() << 0;
    QTest::newRow("a gateway that leaves the server out of reach")
        << apply << head + "20-00-05-01,,,,10.9.9.1,10.9.9.2,\n" << Mode::Pipe << 2
        << QStringList{"column gateway '10.9.9.1': outside the reader's subnet 127.0.0.0/24, and so is its server"}
        << QStringList() << 0;
    QTest::newRow("two readers left at one address")
        << apply << head + "20-00-05-01,127.0.0.20,,,,,\n20-00-06-01,127.0.0.20,,,,,\n" << Mode::Pipe << 2
        << QStringList{"line 3, column ip '127.0.0.20:39169': ", "line 2 leaves another reader at this address"}
        << QStringList() << 0;
    QTest::newRow("an address a live reader holds") << apply << head + "20-00-05-01,127.0.0.7,,,,,\n" << Mode::Pipe << 2
                                                    << QStringList{"held by the reader 20-00-07-01 (device 00007)"}
                                                    << QStringList() << 0;
    QTest::newRow("free once the plan moves its reader")
        << dry << head + "20-00-05-01,127.0.0.7,,,,,\n20-00-07-01,127.0.0.17,,,,,\n" << Mode::Pipe << 0
        << QStringList{"2 row(s): 0 confirmed", "dry run: 2 would be sent"} << QStringList{"held by"} << 0;
    QTest::newRow("a reader named twice") << apply << QByteArray("serial,device_no\n20-00-05-01,7\n20000501,8\n") << Mode::Pipe << 2
                                          << QStringList{"line 3, column serial '20000501': names the reader of line 2 again"}
                                          << QStringList() << 0;
    QTest::newRow("every fault, each with its line") << apply << head + "20-00-05-01,,,0,,,\n\n20-00-06-01,,255.0.255.0,,,,\n"
                                                     << Mode::Pipe << 2
                                                     << QStringList{"line 2, column port '0'", "line 4, column mask '255.0.255.0'",
                                                                    "(2 fault(s))"}
                                                     << QStringList() << 0;
    QTest::newRow("one device number twice: a warning")
        << dry << head + "20-00-05-01,,,,,,9\n20-00-06-01,,,,,,9\n" << Mode::Pipe << 0
        << QStringList{"warning: ", "line 3, column device_no '9': ", "gives this device number too"} << QStringList() << 0;
    QTest::newRow("... and silenced") << dry + QStringList{"--allow-duplicate-device"}
                                      << head + "20-00-05-01,,,,,,9\n20-00-06-01,,,,,,9\n" << Mode::Pipe << 0
                                      << QStringList{"dry run: 2 would be sent"} << QStringList{"warning"} << 0;
    QTest::newRow("a plan that is not UTF-8") << apply << QByteArray("serial,device_no\n20-00-05-01,7\n\xB1\xE0,8\n")
                                              << Mode::Pipe << 2 << QStringList{"line 3: not UTF-8 text"} << QStringList() << 0;
    QTest::newRow("a plan that is not CSV") << apply << QByteArray("serial,device_no\n20-00-05-01,\"7\n") << Mode::Pipe << 2
                                            << QStringList{"line 2: not CSV"} << QStringList{"strict checking"} << 0;
    QTest::newRow("set --port 0") << QStringList{"netparams", "set", "--serial", "20-00-05-01", "--port", "0"} << none
                                  << Mode::Pipe << 2 << QStringList{"--port '0': a reader cannot listen on port 0"}
                                  << QStringList() << 0;
    QTest::newRow("set: two faults") << QStringList{"netparams", "set", "--serial", "20-00-05-01", "--port", "0", "--mask",
                                                    "255.0.255.0"}
                                     << none << Mode::Pipe << 2 << QStringList{"--port '0'", "--mask '255.0.255.0'"}
                                     << QStringList() << 0;
    QTest::newRow("set: an address a live reader holds")
        << QStringList{"netparams", "set", "--serial", "20-00-05-01", "--ip", "127.0.0.6"} << none << Mode::Pipe << 2
        << QStringList{"--ip '127.0.0.6:39169': held by the reader 20-00-06-01"} << QStringList() << 0;
    QTest::newRow("a dry run that would go") << dry << head + "20-00-05-01,127.0.0.15,,,,,15\n" << Mode::Pipe << 0
                                             << QStringList{"line 2  serial=20-00-05-01  dry run: would send F9",
                                                            "ip              127.0.0.5 -> 127.0.0.15"}
                                             << QStringList() << 0;
    QTest::newRow("a dry run with a reader not found")
        << dry << head + "20-00-05-01,127.0.0.15,,,,,15\n20-00-99-01,127.0.0.16,,,,,16\n" << Mode::Pipe << 1
        << QStringList{"not found: no reader with serial=20-00-99-01 answered the search (broadcast to 255.255.255.255:39169)",
                       "1 not found"}
        << QStringList() << 0;
    QTest::newRow("a plan that goes") << apply << head + "20-00-05-01,,,,,,15\n" << Mode::Pipe << 0
                                      << QStringList{"confirmed: answers at 127.0.0.5:39169", "device_no       00005 -> 00015",
                                                     "1 row(s): 1 confirmed"}
                                      << QStringList() << 3;

    const QStringList sweep{"search", "--subnet", "127.0.0.0/22", "--rate", "200"};
    QTest::newRow("a sweep interrupted keeps what it found")
        << sweep << none << Mode::Interrupt << 130
        << QStringList{"127.0.0.5:39169", "127.0.0.7:39169", "interrupted by Ctrl-C after", "3 reader(s) found"}
        << QStringList() << 0;
    QTest::newRow("a sweep interrupted, as JSON") << sweep + QStringList{"--json"} << none << Mode::Interrupt << 130
                                                  << QStringList{"\"ip\":\"127.0.0.6\"", "\"interrupted\":\"Ctrl-C\""}
                                                  << QStringList() << 0;
    const QStringList quickSweep{"search", "--subnet", "127.0.0.0/24", "--rate", "600", "--seconds", "0.3"};
    QTest::newRow("progress on a terminal") << quickSweep << none << Mode::Terminal << 0
                                            << QStringList{"addresses (", "reader(s) found", "/s,", "left",
                                                           "127.0.0.6:39169"}
                                            << QStringList() << 0;
    QTest::newRow("no progress in a pipe") << quickSweep << none << Mode::Pipe << 0
                                           << QStringList{"3 reader(s) answered 254 search request(s)"}
                                           << QStringList{"addresses (", "\033"} << 0;
    QTest::newRow("a /8 needs --yes") << QStringList{"search", "--subnet", "10.0.0.0/8"} << none << Mode::Pipe << 2
                                      << QStringList{"16,777,214 addresses", "at 4000 requests a second", "--yes"}
                                      << QStringList() << 0;
    QTest::newRow("a /8 at a chosen rate: how long at that rate")
        << QStringList{"search", "--subnet", "10.0.0.0/8", "--rate", "100000"} << none << Mode::Pipe << 2
        << QStringList{"about 2:48 at 100000 requests a second", "--yes"} << QStringList{"4000"} << 0;

    QTest::newRow("decode: too short for its kind") << QStringList{"decode", "C1 C0 A8 01 E4 01 00 07 00"} << none
                                                    << Mode::Pipe << 0
                                                    << QStringList{"not decoded: Datagram too short for its kind: C1 (IC card report) "
                                                                   "needs at least 14 bytes, the datagram has 9"}
                                                    << QStringList() << 0;
    QTest::newRow("decode: unknown kind") << QStringList{"decode", "--json", "4D 42 00 00 00 00 00 00 00 00"} << none
                                          << Mode::Pipe << 0
                                          << QStringList{"\"ok\":false", "\"error\":\"Unknown kind 0x4D\""}
                                          << QStringList() << 0;
    QTest::newRow("decode: a long bad argument stays short")
        << QStringList{"decode", QString(5000, QLatin1Char('Z'))} << none << Mode::Pipe << 2
        << QStringList{"(5000 characters)"} << QStringList{QString(100, QLatin1Char('Z'))} << 0;
}

void TestCtlSite::site()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, plan);
    QFETCH(Mode, mode);
    QFETCH(int, code);
    QFETCH(QStringList, says);
    QFETCH(QStringList, never);
    QFETCH(int, commands);

    Sim sim({"--reader", "127.0.0.5-7", "--no-power-on"});
    QVERIFY(sim.waitListening(3));
    QTemporaryDir dir;
    if (!plan.isNull()) {
        QFile f(dir.filePath(QStringLiteral("plan.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(plan);
        f.close();
        args << f.fileName();
    }
    if (args.first() != QLatin1String("decode")) {
        args += kBind;
        if (!args.contains(QStringLiteral("--seconds")) && mode != Mode::Interrupt)
            args += kQuick;
        if (args.contains(QStringLiteral("apply")) || args.contains(QStringLiteral("set")))
            args += QStringList{"--settle", "100"};
    }

    const Run r = ctl(args, mode);
    const QString all = r.out + r.err;
    QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1\n%2").arg(r.code).arg(all)));
    for (const QString &part : says)
        QVERIFY2(all.contains(part), qPrintable(part + QStringLiteral(" in:\n") + all));
    for (const QString &part : never)
        QVERIFY2(!all.contains(part), qPrintable(part + QStringLiteral(" in:\n") + all));
    QTest::qWait(100);
    QCOMPARE(sim.count("recv", {{"kind", "F9"}}), commands);
}

QTEST_GUILESS_MAIN(TestCtlSite)
#include "tst_ctl_site.moc"
