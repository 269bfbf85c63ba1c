// rfidctl on a site of simulated readers: a sweep shows its progress on a
// terminal (and nowhere else), writes each reader as it answers and keeps
// what it found when interrupted, and decode reads hex as people paste it,
// says why a datagram does not decode and goes on past a bad line. One
// table, one row a case.
#include "testing/isolation.h"
#include "testing/simprocess.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kWait = 30000;

// Steers ctl() in starting the program and treating its channels. site() reads it too: an
// interrupted sweep is not given the short --seconds of the other sweeps.
enum class Mode {
    Pipe,        // standard output and error are pipes
    Terminal,    // both are a pseudo-terminal (script(1))
    Interrupt,   // pipes, and SIGINT after a second and a half
    Input,       // pipes, the row's bytes on standard input
};

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// Makes one shell word of any text: single quotes around it, and each quote inside closes the
// word, adds an escaped quote and opens it again. it's becomes 'it'\''s'.
QString shellQuoted(const QString &word)
{
    QString q = word;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

Run ctl(const QStringList &args, Mode mode, const QByteArray &input)
{
    QProcess p;
    if (mode == Mode::Terminal) {
        QStringList words{shellQuoted(QStringLiteral(RFIDCTL_PATH))};
        for (const QString &a : args)
            words << shellQuoted(a);
        // script takes the command as one string and hands it to a shell, hence the quoting. -e
        // passes on the program's exit code, which the rows compare. The terminal merges the two
        // streams, so both arrive as script's standard output.
        p.start(QStringLiteral("script"), {"-qefc", words.join(QLatin1Char(' ')), "/dev/null"});
    } else {
        p.start(QStringLiteral(RFIDCTL_PATH), args);
    }
    if (mode == Mode::Input)
        p.write(input);
    // Ends standard input once the written bytes are out; a decode that reads from it would
    // otherwise wait for more.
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

// Port 0 lets the system pick a free port, so a run does not collide with one in use.
const QStringList kBind{QStringLiteral("--bind"), QStringLiteral("127.0.0.1:0")};
const QStringList kQuick{QStringLiteral("--seconds"), QStringLiteral("0.3")};

} // namespace

// addColumn() and QFETCH need Mode as a metatype; the macro has to stand at global scope.
Q_DECLARE_METATYPE(Mode)

class TestCtlSite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { requireIsolatedNetwork("tst_ctl_site"); }
    void site_data();
    void site();
};

// A row passes when the exit code matches, each part of `says` occurs and no part of `never` does.
// The two streams are searched as one.
void TestCtlSite::site_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");    // standard input (Mode::Input)
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("says");    // parts of standard output and error
    QTest::addColumn<QStringList>("never");   // parts of neither

    const QByteArray none;
    // The readers are 127.0.0.5-7; plans and netparams set have their own
    // table (tst_ctl_plans).
    const QStringList sweep{"search", "--subnet", "127.0.0.0/22", "--rate", "200"};
    // 130 is 128 plus 2, the number of SIGINT, as a shell reports it.
    QTest::newRow("a sweep interrupted keeps what it found")
        << sweep << none << Mode::Interrupt << 130
        << QStringList{"127.0.0.5:39169", "127.0.0.7:39169", "interrupted by Ctrl-C after", "3 reader(s) found"}
        << QStringList();
    QTest::newRow("a sweep interrupted, as JSON") << sweep + QStringList{"--json"} << none << Mode::Interrupt << 130
        << QStringList{"\"ip\":\"127.0.0.6\"", "\"interrupted\":\"Ctrl-C\""} << QStringList();
    // Its rows were written as they came: what read the pipe has them all.
    QTest::newRow("a sweep interrupted, as CSV") << sweep + QStringList{"--csv"} << none << Mode::Interrupt << 130
        << QStringList{"device_no,ip,mask", "\n5,127.0.0.5,", "\n7,127.0.0.7,", "3 reader(s) found"} << QStringList();
    // 254 addresses at 600 a second take about 0.4 s. The row brings its own --seconds, so site()
    // adds none.
    const QStringList quickSweep{"search", "--subnet", "127.0.0.0/24", "--rate", "600", "--seconds", "0.3"};
    QTest::newRow("progress on a terminal") << quickSweep << none << Mode::Terminal << 0
        << QStringList{"addresses (", "reader(s) found", "/s,", " s left", "127.0.0.6:39169"} << QStringList();
    QTest::newRow("no progress in a pipe") << quickSweep << none << Mode::Pipe << 0
        << QStringList{"DEVICE", "127.0.0.6:39169", "3 reader(s) answered 254 search request(s)"}
        << QStringList{"addresses (", "\033"};
    // A /8 holds 2^24 - 2 = 16,777,214 addresses; at 4000 a second that is 4194 s, or 69 min 54 s,
    // shown as 1 h 09 min. "69:" would be the same time with its hour not split off.
    QTest::newRow("a /8 needs --yes") << QStringList{"search", "--subnet", "10.0.0.0/8"} << none << Mode::Pipe << 2
        << QStringList{"16,777,214 addresses", "about 1 h 09 min at 4000 requests a second", "--yes"}
        << QStringList{"69:"};
    // 16,777,214 / 100,000 is 167.8 s, rounded to 2 min 48 s. The 4000 of the row before must not
    // turn up.
    QTest::newRow("a /8 at a chosen rate: how long at that rate")
        << QStringList{"search", "--subnet", "10.0.0.0/8", "--rate", "100000"} << none << Mode::Pipe << 2
        << QStringList{"about 2 min 48 s at 100000 requests a second", "--yes"} << QStringList{"4000"};

    // The card bytes 01 02 03 04 read with the lowest byte first: 0x04030201 is 67305985, padded
    // with zeros to ten digits.
    const QString card = QStringLiteral("转10进制卡号：0067305985");
    QTest::newRow("decode: too short for its kind") << QStringList{"decode", "C1 C0 A8 01 E4 01 00 07 00"} << none
        << Mode::Pipe << 1
        << QStringList{"not decoded: Datagram too short for its kind: C1 (IC card report) needs at least 14 bytes, the "
                       "datagram has 9"}
        << QStringList();
    QTest::newRow("decode: unknown kind") << QStringList{"decode", "--json", "4D 42 00 00 00 00 00 00 00 00"} << none
        << Mode::Pipe << 1 << QStringList{"\"ok\":false", "\"error\":\"Unknown kind 0x4D\""} << QStringList();
    // Four datagrams alike but for the packet number, 07 to 0A, so each spelling shows by its own
    // number: 7, 8, 9 and 10.
    QTest::newRow("decode: hex as people paste it")
        << QStringList{"decode", "0xC1, 0xC0, 0xA8, 0x01, 0xE4, 0x01, 0x00, 0x07, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0xA1, 0xB2",
                       "c1:c0:a8:01:e4:01:00:08:00:00:01:02:03:04:a1:b2", "C1-C0-A8-01-E4-01-00-09-00-00-01-02-03-04-A1-B2",
                       "0xC1C0A801E401000A000001020304A1B2"}
        << none << Mode::Pipe << 0
        << QStringList{"数据包号：7，", "数据包号：8，", "数据包号：9，", "数据包号：10，", card} << QStringList{"not decoded"};
    QTest::newRow("decode: an odd number of digits") << QStringList{"decode", "C1 C0 A8 01 E4 01 00 07 00 00 01 02 03 04 A1 B"}
        << none << Mode::Pipe << 1 << QStringList{"'B' has an odd number of hex digits (1)"} << QStringList{card};
    QTest::newRow("decode: a bad line, and on") << QStringList{"decode"}
        << QByteArray("zz\n\nC1C0A801E4010007000001020304A1B2\r\n") << Mode::Input << 1
        << QStringList{"line 1 'zz': not decoded: 'z' (character 1) is not a hex digit", card} << QStringList();
    QTest::newRow("decode: a bad line in JSON") << QStringList{"decode", "--json"}
        << QByteArray("C1C0A801E4010007000001020304A1B2\n0xZZ\n") << Mode::Input << 1
        << QStringList{"\"card\":\"01020304\"", "\"line\":2", "\"ok\":false", "\"input\":\"0xZZ\""}
        << QStringList();
    // The length is given because the data holds zero bytes, where a C string would end. Exit code
    // 2 sets this refusal of the whole input apart from the 1 for a line that fails.
    QTest::newRow("decode: binary input, refused whole") << QStringList{"decode"}
        << QByteArray("\xD4\xC3\xB2\xA1\x02\x00\x04\x00\x1B[2J", 13) << Mode::Input << 2
        << QStringList{"standard input holds binary data"} << QStringList{"\033", "\xD4"};
    QTest::newRow("decode: a binary line, never echoed") << QStringList{"decode"}
        << QByteArray("C1C0A801E4010007000001020304A1B2\n\x1B]0;x\x07\xFF\n") << Mode::Input << 1
        << QStringList{"line 2: not decoded: binary data, not hex text", card} << QStringList{"\033"};
    QTest::newRow("decode: a long bad argument stays short")
        << QStringList{"decode", QString(5000, QLatin1Char('Z'))} << none << Mode::Pipe << 1
        << QStringList{"(5000 characters)"} << QStringList{QString(100, QLatin1Char('Z'))};
}

void TestCtlSite::site()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(Mode, mode);
    QFETCH(int, code);
    QFETCH(QStringList, says);
    QFETCH(QStringList, never);

    Sim sim({"--reader", "127.0.0.5-7", "--no-power-on"});
    // Waits for the three readers, 5 to 7, before a sweep can send its first request.
    QVERIFY(sim.waitListening(3));
    if (args.first() != QLatin1String("decode")) {
        args += kBind;
        // A row's own --seconds is kept, so the option is not given twice.
        if (!args.contains(QStringLiteral("--seconds")) && mode != Mode::Interrupt)
            args += kQuick;
    }

    const Run r = ctl(args, mode, input);
    const QString all = r.out + r.err;
    QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1\n%2").arg(r.code).arg(all)));
    for (const QString &part : says)
        QVERIFY2(all.contains(part), qPrintable(part + QStringLiteral(" in:\n") + all));
    for (const QString &part : never)
        QVERIFY2(!all.contains(part), qPrintable(part + QStringLiteral(" in:\n") + all));
}

QTEST_GUILESS_MAIN(TestCtlSite)
#include "tst_ctl_site.moc"
