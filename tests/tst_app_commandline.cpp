// The three programs' command lines, run as built and without a display: one
// set of exit codes, refusals that name what is wrong, and usage lines under
// each program's plain name (never the path it was started by).
#include "testing/isolation.h"

#include <QProcess>
#include <QtTest>

namespace {

// What one child process left behind. The starting code of -1 stands for a run without a usable
// exit code: a timeout, a failed start or a crash. The rows below expect 0 or 2, so such a run
// fails at the first check in programs().
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// Blocks until the child has ended, then reads both streams whole. A program that cannot be
// started takes the same path as a timeout: waitForFinished() returns false and the default Run
// comes back, with both texts empty.
Run run(const QString &program, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets a copy of this environment with the display variables taken out, so the
    // result does not depend on the desktop the tests run from. QT_QPA_PLATFORM goes too: an
    // inherited value such as offscreen would let Qt open a window with no display at all.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Ends the child's standard input, so a program that reads it sees the end of the file instead
    // of waiting for the timeout.
    p.closeWriteChannel();
    Run r;
    // The limit is 20 seconds. After kill() the second wait lets the process really end before the
    // QProcess is destroyed.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // exitCode() means something only after a normal exit, so a crash is turned into -1 and cannot
    // pass for a real code.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first row, so the network requirement is dealt with before a
    // program is started.
    void initTestCase() { requireIsolatedNetwork("tst_app_commandline"); }
    void programs_data();
    void programs();
};

// Each row is one command line with its exit code and the text expected on each stream. An empty
// expected text checks nothing, because startsWith() and contains() are both true for an empty
// string; it does not demand that the stream be empty.
void TestCommandLine::programs_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");   // the start of standard output
    QTest::addColumn<QString>("err");   // a part of standard error

    // The paths are string literals fixed when the test is compiled, so these exact programs run
    // and not whatever PATH would find.
    const QString tool = QStringLiteral(RFIDTOOL_PATH);
    const QString sim = QStringLiteral(RFIDSIM_PATH);
    const QString ctl = QStringLiteral(RFIDCTL_PATH);
    QTest::newRow("rfidtool --bogus") << tool << QStringList{"--bogus"} << 2 << QString()
                                      << "rfidtool: Unknown option 'bogus'";
    QTest::newRow("rfidtool stray word") << tool << QStringList{"readers"} << 2 << QString()
                                         << "rfidtool: unexpected 'readers'";
    QTest::newRow("rfidtool --help") << tool << QStringList{"--help"} << 0 << "Usage: rfidtool [options]\n" << QString();
    // Only the major number is compared, so a new minor version needs no change here.
    QTest::newRow("rfidtool --version") << tool << QStringList{"--version"} << 0 << "rfidtool 1." << QString();
    // Without a display: a sentence and 2, not Qt's abort.
    QTest::newRow("rfidtool without a display") << tool << QStringList() << 2 << QString()
                                                << "rfidtool: no display to show the window on (DISPLAY is not set)";
    // The option names a display although the environment has none, which leads to a failed
    // connection instead of a missing setting. The row relies on nothing serving display :97 on
    // the machine.
    QTest::newRow("rfidtool, a display nobody serves") << tool << QStringList{"-display", ":97"} << 2 << QString()
                                                       << "rfidtool: the window cannot be shown: could not connect to display :97";
    QTest::newRow("rfidsim --bogus") << sim << QStringList{"--bogus"} << 2 << QString() << "rfidsim: Unknown option 'bogus'";
    QTest::newRow("rfidsim --drop 2") << sim << QStringList{"--reader", "127.0.0.5", "--drop", "2"} << 2 << QString()
                                      << "rfidsim: --drop '2': a share from 0 to 1";
    QTest::newRow("rfidsim no reader") << sim << QStringList() << 2 << QString() << "rfidsim: --reader: none given";
    // A faulty value is named before the missing reader is.
    QTest::newRow("rfidsim --drop 2, no reader") << sim << QStringList{"--drop", "2"} << 2 << QString()
                                                 << "rfidsim: --drop '2': a share from 0 to 1";
    QTest::newRow("rfidsim --stages bad, no reader") << sim << QStringList{"--stages", "1s:abc"} << 2 << QString()
                                                     << "rfidsim: --stages: '1s:abc' is not TIME:RATE";
    QTest::newRow("rfidsim --load bad, no reader") << sim << QStringList{"--load", "fast"} << 2 << QString()
                                                   << "rfidsim: --load 'fast'";
    // The range shortens the last part of the address: 9 down to 5, so it has no upward run.
    QTest::newRow("rfidsim bad range") << sim << QStringList{"--reader", "127.0.0.9-5"} << 2 << QString()
                                       << "rfidsim: --reader: '127.0.0.9-5': a range runs upwards";
    // The load test's options, each refused naming itself before anything is sent.
    const QStringList load{"--reader", "127.0.0.5", "--load", "100"};
    // The shared load options make up a complete load run, so the appended option is the one thing
    // to refuse. Port 0 lies just below the allowed range; 99999 further down lies above it.
    QTest::newRow("rfidsim --host port 0") << sim << load + QStringList{"--host", "127.0.0.1:0"} << 2 << QString()
                                           << "rfidsim: --host: '127.0.0.1:0': the port is 1 to 65535";
    // The .invalid domain is reserved and never resolves. The expected text stops after the colon
    // because the resolver's own wording differs between systems.
    QTest::newRow("rfidsim --host no such name") << sim << load + QStringList{"--host", "no-such-host.invalid"} << 2
                                                 << QString() << "rfidsim: --host: 'no-such-host.invalid': ";
    QTest::newRow("rfidsim --host a name, port too high") << sim << load + QStringList{"--host", "localhost:99999"} << 2
                                                          << QString() << "rfidsim: --host: 'localhost:99999': the port is 1 to 65535";
    QTest::newRow("rfidsim --host no name") << sim << load + QStringList{"--host", ":39169"} << 2 << QString()
                                            << "rfidsim: --host: ':39169' is not ADDR[:PORT] or NAME[:PORT]";
    QTest::newRow("rfidsim --count and --seconds") << sim << load + QStringList{"--count", "5", "--seconds", "1"} << 2
                                                   << QString() << "rfidsim: --count: and --seconds: choose one";
    QTest::newRow("rfidsim --arrivals") << sim << load + QStringList{"--arrivals", "lumpy"} << 2 << QString()
                                        << "rfidsim: --arrivals 'lumpy': constant or poisson";
    QTest::newRow("rfidsim --threshold") << sim << load + QStringList{"--threshold", "ack_p99 50ms"} << 2 << QString()
                                         << "rfidsim: --threshold: 'ack_p99 50ms' is not METRIC OP VALUE";
    QTest::newRow("rfidsim --percentiles") << sim << load + QStringList{"--percentiles", "99,50"} << 2 << QString()
                                           << "rfidsim: --percentiles: '99,50' is not a list of percentiles";
    // A date in 2001 is past whatever the clock says on the day of the run.
    QTest::newRow("rfidsim --start-at past") << sim << load + QStringList{"--start-at", "2001-01-01T00:00:00Z"} << 2
                                             << QString() << "rfidsim: --start-at: '2001-01-01T00:00:00Z' is past";
    // The directory does not exist, so the file cannot be created even by a user with full rights.
    // As with --report below, the text stops before the system's reason.
    QTest::newRow("rfidsim --hgrm unwritable") << sim << load + QStringList{"--hgrm", "/nonexistent/a.hgrm"} << 2
                                               << QString() << "rfidsim: --hgrm: /nonexistent/a.hgrm: ";
    // Written out without the shared load list, since the missing --load is the point of the row.
    QTest::newRow("rfidsim --warmup without --load") << sim << QStringList{"--reader", "127.0.0.5", "--warmup", "1"}
                                                     << 2 << QString() << "rfidsim: --warmup: goes with --load";
    // The runs that test a server, each refused with the others, and their
    // own options without them.
    QTest::newRow("rfidsim --stages and --load") << sim << QStringList{"--reader", "127.0.0.5", "--load", "100", "--stages", "1s:10"}
                                                 << 2 << QString() << "rfidsim: --stages: and --load: choose one";
    QTest::newRow("rfidsim --stages bad") << sim << QStringList{"--reader", "127.0.0.5", "--stages", "30s:lots"} << 2 << QString()
                                          << "rfidsim: --stages: '30s:lots' is not TIME:RATE";
    QTest::newRow("rfidsim --speed without --replay") << sim << QStringList{"--reader", "127.0.0.5", "--speed", "2"} << 2
                                                      << QString() << "rfidsim: --speed: goes with --replay";
    QTest::newRow("rfidsim --replay, no such file") << sim << QStringList{"--replay", "/nonexistent.pcap"} << 2 << QString()
                                                    << "rfidsim: --replay: /nonexistent.pcap: no such file";
    // No x.pcap is made for this row: the complaint expected is about the speed, not about the
    // file.
    QTest::newRow("rfidsim --replay --speed 0") << sim << QStringList{"--replay", "x.pcap", "--speed", "0"} << 2 << QString()
                                                << "rfidsim: --speed '0': a number from 0.001 to 1000000";
    QTest::newRow("rfidsim --report unwritable") << sim << load + QStringList{"--report", "/nonexistent/a.html"} << 2
                                                 << QString() << "rfidsim: --report: /nonexistent/a.html: ";
    QTest::newRow("rfidsim --help") << sim << QStringList{"--help"} << 0 << "Usage: rfidsim [options]\n" << QString();
    QTest::newRow("rfidsim --version") << sim << QStringList{"--version"} << 0 << "rfidsim 1." << QString();
    QTest::newRow("rfidctl --bogus") << ctl << QStringList{"--bogus"} << 2 << QString() << "'--bogus' is no verb";
    QTest::newRow("rfidctl search --bogus") << ctl << QStringList{"search", "--bogus"} << 2 << QString()
                                            << "rfidctl: Unknown option 'bogus'";
    // The same usage text goes to standard output here and for --help; the exit code tells them
    // apart, 2 when no verb was given and 0 when help was asked for.
    QTest::newRow("rfidctl alone") << ctl << QStringList() << 2 << "Usage: rfidctl VERB" << QString();
    QTest::newRow("rfidctl --help") << ctl << QStringList{"--help"} << 0 << "Usage: rfidctl VERB" << QString();
    QTest::newRow("rfidctl --version") << ctl << QStringList{"--version"} << 0 << "rfidctl 1." << QString();
    QTest::newRow("rfidctl search --help") << ctl << QStringList{"search", "--help"} << 0
                                           << "Usage: rfidctl search [options]\n" << QString();
    QTest::newRow("rfidctl sector read --help") << ctl << QStringList{"sector", "read", "--help"} << 0
                                                << "Usage: rfidctl sector read [options]\n" << QString();
    QTest::newRow("rfidctl netparams apply --help") << ctl << QStringList{"netparams", "apply", "--help"} << 0
                                                    << "Usage: rfidctl netparams apply [options] PLAN.csv\n" << QString();
    QTest::newRow("rfidctl sector, no sub-verb") << ctl << QStringList{"sector"} << 2 << "Usage: rfidctl sector SUB"
                                                 << QString();
    // A missing sub-verb prints the usage on standard output, while an unknown one is refused on
    // standard error with the list of valid ones. Both end with 2.
    QTest::newRow("rfidctl sector frob") << ctl << QStringList{"sector", "frob"} << 2 << QString()
                                         << "sector: 'frob' is none of read, write, key, active";
    // The -1 has to be taken as the value of --seconds, not as an option of its own, for this
    // message to appear.
    QTest::newRow("rfidctl listen --seconds -1") << ctl << QStringList{"listen", "--seconds", "-1"} << 2 << QString()
                                                 << "--seconds '-1': a number of seconds";
}

void TestCommandLine::programs()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run r = run(program, args);
    // The exit code is checked first and both streams are printed with it, so a wrong code shows
    // what the program said. A timeout shows as exit -1 with no text.
    QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1\n%2%3").arg(r.code).arg(r.out, r.err)));
    QVERIFY2(r.out.startsWith(out), qPrintable(r.out));
    // Standard error is searched, not compared from its start, so lines that Qt or a library
    // writes first do no harm.
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // Nothing but the program's plain name names it.
    QVERIFY2(!(r.out + r.err).contains(QStringLiteral("/rfid")), qPrintable(r.out + r.err));
}

// A main without a GUI application object, so the test itself runs without a display just as its
// children do.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_app_commandline.moc"
