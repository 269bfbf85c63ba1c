// rfidctl against simulated readers over loopback UDP: the built rfidctl and
// rfidsim programs, in the isolated network namespace. Each case is a row:
// arguments -> exit code, what rfidctl printed, and what the readers received.
#include "testing/isolation.h"
#include "testing/simprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// It also serves as the longest run ctl allows rfidctl, so the durations the cases pass, such as
// listen's --seconds 10, have to stay well below 20 seconds.
constexpr int kWait = 20000;   // upper bound of every wait; they end when the condition holds
// Goes with the search and netparams runs that look for simulated readers. Loopback readers answer
// at once, so a short collection time is enough and keeps the many rows fast.
const QStringList kQuick{QStringLiteral("--seconds"), QStringLiteral("0.3")};

// The readers of these tests, quiet until asked: no power-on report.
class QuietSim : public Sim
{
public:
    // The option is added to whatever the case asks for. An unasked report at start-up would upset
    // the exact counts below, for example a listener started with --count 2 that must see one card
    // and one removal.
    explicit QuietSim(const QStringList &args) : Sim(args + QStringList{QStringLiteral("--no-power-on")}) {}
};

struct Run
{
    // The exit codes expected below are 0 for success, 1 for a run that went ahead without getting
    // all it asked for, 2 for refused input and 3 for a socket that could not be bound. The
    // initial -1 is none of these, so a Run that was never filled in cannot pass for a result.
    int code = -1;
    QByteArray out;
    QString err;
    QList<QJsonObject> json() const { return jsonLines(out); }
    // Keeps the order of the output, which callers rely on when they take first() or last(). The
    // output is parsed again on each call. An object without a type reads as an empty string and
    // so matches no named type.
    QList<QJsonObject> json(const QString &type) const
    {
        QList<QJsonObject> of;
        for (const QJsonObject &o : json())
            if (o.value(QStringLiteral("type")).toString() == type)
                of << o;
        return of;
    }
};

// Runs rfidctl to its end, keeping the event loop (and so the simulators'
// output) going meanwhile.
Run ctl(const QStringList &args, const QByteArray &input = QByteArray())
{
    // The process starts asynchronously and QProcess buffers the input until the child can take
    // it. Closing the write channel then gives the child an end of file, which "decode" needs in
    // order to stop reading standard input; with no input the child sees the end at once.
    QProcess p;
    p.start(QStringLiteral(RFIDCTL_PATH), args);
    p.write(input);
    p.closeWriteChannel();
    Run r;
    // Must come before the two reads: only when the process has ended is its output complete.
    // Standard output stays as bytes for the JSON and CSV checks, while the messages are decoded
    // as UTF-8 because they contain Chinese text.
    r.code = finishedCode(p, kWait);
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A set, because readers answer in no fixed order. It also hides duplicates, so a caller that
// cares about them has to compare the list's size as well, as search() does.
QSet<int> deviceNumbers(const QList<QJsonObject> &readers)
{
    QSet<int> out;
    for (const QJsonObject &o : readers)
        out << o.value(QStringLiteral("device_no")).toInt();
    return out;
}

// The QFile goes out of scope on return, which flushes and closes it, so the plan is complete
// before rfidctl opens it. The directory belongs to the caller and must outlive the run, since
// QTemporaryDir deletes its contents when destroyed.
QString writePlan(QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

const QStringList kBind{QStringLiteral("--bind"), QStringLiteral("127.0.0.1:0")};

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills a
// table first, and the slot of the same name then runs once for each row, fetching the columns by
// name and type. Each case starts its own simulators, so no state passes from one row to the next.
class TestCtlEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once before any other slot, so the check comes before the first simulator
    // or rfidctl is started. The cases use broadcasts and the fixed port 39169, which would reach
    // real readers or clash with other programs on a shared network.
    void initTestCase() { requireIsolatedNetwork("tst_ctl_e2e"); }

    void search_data();
    void search();
    void sweepOfARange();
    void badInputSendsNothing_data();
    void badInputSendsNothing();
    void outputCommands_data();
    void outputCommands();
    void sectorCommands();
    void keyChangeAgreesAcrossPrograms_data();
    void keyChangeAgreesAcrossPrograms();
    void netparamsSetConfirms();
    void netparamsSetNamesWhatDiffers();
    void batchPlan();
    void listenHandlesLikeTheWindow_data();
    void listenHandlesLikeTheWindow();
    void listenEndsCleanlyOnSigterm();
    void listenRecordsCaptureAndLog();
    void decodeShowsTheWindowsLines();
    void socketThatCannotBeBound_data();
    void socketThatCannotBeBound();
};

void TestCtlEndToEnd::search_data()
{
    // Column names and types must match the QFETCH lines in search() exactly, or the fetch fails
    // when the test runs.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<int>>("found");
    QTest::addColumn<int>("unicastRequests");   // A6 the readers received by unicast, all together
    // Without a target the search goes out as a broadcast. All three readers answer, yet none of
    // them counts a unicast request.
    QTest::newRow("broadcast") << QStringList() << 0 << QList<int>{5, 6, 7} << 0;
    QTest::newRow("one reader") << QStringList{"--to", "127.0.0.6"} << 0 << QList<int>{6} << 1;
    QTest::newRow("two readers") << QStringList{"--to", "127.0.0.5:39169", "--to", "127.0.0.7"} << 0 << QList<int>{5, 7} << 2;
    // Reader 5 gets the request twice, once addressed to it and once by broadcast, but must appear
    // once in the output. Only the addressed copy counts as unicast, hence 1.
    QTest::newRow("answers twice, printed once") << QStringList{"--to", "127.0.0.5", "--broadcast"} << 0 << QList<int>{5, 6, 7} << 1;
    // .7 is the broadcast address of the /29: not a host, not searched.
    QTest::newRow("subnet /29") << QStringList{"--subnet", "127.0.0.0/29"} << 0 << QList<int>{5, 6} << 2;
    QTest::newRow("subnet /30") << QStringList{"--subnet", "127.0.0.4/30"} << 0 << QList<int>{5, 6} << 2;
    // A /32 is a single address, so the rule that drops the first and last address must not apply
    // here, or nothing would be searched.
    QTest::newRow("subnet /32") << QStringList{"--subnet", "127.0.0.7/32"} << 0 << QList<int>{7} << 1;
    QTest::newRow("nobody there") << QStringList{"--to", "127.0.0.9"} << 1 << QList<int>() << 0;
    // The readers listen on 39169, so a search sent to port 40000 reaches none of them and ends
    // like one where nobody is there.
    QTest::newRow("another port") << QStringList{"--reader-port", "40000"} << 1 << QList<int>() << 0;
}

void TestCtlEndToEnd::search()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QList<int>, found);
    QFETCH(int, unicastRequests);
    QuietSim sim({"--reader", "127.0.0.5-7"});
    QVERIFY(sim.waitListening(3));

    const Run r = ctl(QStringList{"search", "--json"} + kBind + kQuick + args);
    QCOMPARE(r.code, code);
    const QList<QJsonObject> readers = r.json();
    // Compared before the set of device numbers, because a reader printed twice would vanish in
    // the set.
    QCOMPARE(readers.size(), found.size());   // each reader once
    QCOMPARE(deviceNumbers(readers), QSet<int>(found.begin(), found.end()));
    for (const QJsonObject &o : readers) {
        QCOMPARE(o.value("type").toString(), QStringLiteral("reader"));
        QVERIFY(o.value("port").isDouble());
        // The address the reader gives for itself must agree with the sender of the datagram,
        // including the port the simulators use.
        QCOMPARE(o.value("ip").toString() + ":39169", o.value("from").toString());
        QVERIFY(QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs).isValid());
    }
    // rfidctl may end before the simulator's last event lines have been read. The pause lets them
    // arrive, and also brings any surplus request into view, since the count that follows has to
    // be exact.
    QTest::qWait(100);
    QCOMPARE(sim.count("recv", {{"kind", "A6"}, {"via", "unicast"}}), unicastRequests);
    if (code == 1)
        QVERIFY(r.out.isEmpty());
}

void TestCtlEndToEnd::sweepOfARange()
{
    // 20 readers somewhere in a /22 of loopback: 1022 host addresses swept.
    QuietSim sim({"--reader", "127.1.2.40-127.1.2.59"});
    // All readers must be bound before the sweep starts: a request sent to a reader that is not
    // yet listening is lost, and the test allows no second one.
    QVERIFY(sim.waitListening(20));
    const Run r = ctl(QStringList{"search", "--json", "--subnet", "127.1.0.0/22", "--rate", "20000"} + kBind + kQuick);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.json().size(), 20);
    QTest::qWait(100);
    // One request each, never a second.
    QCOMPARE(sim.count("recv", {{"kind", "A6"}}), 20);
    // The total of 20 could also come from some readers asked twice and others not at all, so one
    // reader is checked by itself.
    QCOMPARE(sim.count("recv", {{"kind", "A6"}, {"reader", "127.1.2.40:39169"}}), 1);
}

void TestCtlEndToEnd::badInputSendsNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("plan");      // the plan file's text, for netparams apply
    QTest::addColumn<QStringList>("message");   // parts of the message

    // A good destination, added to the rows that need one, so that the argument named by the row
    // is the only thing wrong.
    const QStringList to{"--to", "127.0.0.5"};
    // Left null on purpose: badInputSendsNothing() writes a plan file and adds its path only when
    // this column is not null.
    const QString none;
    QTest::newRow("malformed address") << QStringList{"display", "--to", "127.0.0"} << none << QStringList{"--to", "设备IP及端口输入错误！"};
    QTest::newRow("port out of range") << QStringList{"display", "--to", "127.0.0.5:70000"} << none << QStringList{"--to"};
    // The separator here is the full-width colon U+FF1A, as a Chinese input method types it. It
    // must be refused and not taken for the ASCII colon before the port.
    QTest::newRow("full-width colon") << QStringList{"relay", "on", "--to", "127.0.0.5：39169"} << none << QStringList{"--to"};
    QTest::newRow("device 65536") << QStringList{"display", "--device", "65536"} + to << none << QStringList{"--device", "设备机号输入错误！"};
    QTest::newRow("device -1") << QStringList{"relay", "off", "--device", "-1"} + to << none << QStringList{"--device"};
    QTest::newRow("text not GBK") << QStringList{"display", "--text", "Hi 😀"} + to << none << QStringList{"--text", "显示文字含有无法用GBK编码的字符，未发送！"};
    QTest::newRow("voice text not GBK") << QStringList{"voice", "--text", "ÿ" + QString(40, 'x') + "😀"} + to << none << QStringList{"--text"};
    QTest::newRow("tts too long") << QStringList{"tts", "--tts-text", QString(126, QChar(0x4E2D))} + to << none << QStringList{"--tts-text", "TTS语音文字超过255字节，未发送！"};
    QTest::newRow("beep 12") << QStringList{"display", "--beep", "12"} + to << none << QStringList{"--beep"};
    QTest::newRow("relay 9") << QStringList{"relay", "on", "--relay", "9"} + to << none << QStringList{"--relay"};
    QTest::newRow("relay without on/off") << QStringList{"relay"} + to << none << QStringList{"on or off"};
    QTest::newRow("sector 16") << QStringList{"sector", "read", "--sector", "16"} + to << none << QStringList{"--sector", "0 to 15"};
    QTest::newRow("sector -1") << QStringList{"sector", "read", "--sector", "-1"} + to << none << QStringList{"--sector"};
    // Ten hex digits are 5 bytes, one short of the 6 bytes of a sector key. The next row has the
    // right length but a G among the digits, so length and alphabet are tested apart.
    QTest::newRow("key of 5 bytes") << QStringList{"sector", "read", "--key", "FFFFFFFFFF"} + to << none << QStringList{"--key", "卡密码输入错误！"};
    QTest::newRow("key not hex") << QStringList{"sector", "read", "--key", "FFFFFFFFFFFG"} + to << none << QStringList{"--key"};
    QTest::newRow("card of 3 digits") << QStringList{"sector", "read", "--card", "123"} + to << none << QStringList{"--card", "IC卡卡号输入错误！"};
    QTest::newRow("write without data") << QStringList{"sector", "write"} + to << none << QStringList{"--data", "写卡数据不足48字节！"};
    // 94 digits are 47 bytes, one short of the 48 that make up a sector's three data blocks of 16
    // bytes.
    QTest::newRow("write 47 bytes") << QStringList{"sector", "write", "--data", QString(94, '0')} + to << none << QStringList{"--data"};
    QTest::newRow("trailer of 15 bytes") << QStringList{"sector", "key", "--yes", "--new-trailer", QString(30, 'F')} + to << none << QStringList{"--new-trailer", "新卡密码输入错误！"};
    // The trailer has its full 16 bytes here, so the absent --yes is the only ground for refusal.
    // A key change can lock the card's owner out, which is why it takes a separate confirmation.
    QTest::newRow("key change unconfirmed") << QStringList{"sector", "key", "--new-trailer", QString(32, 'F')} + to << none << QStringList{"--yes"};
    QTest::newRow("key type C") << QStringList{"sector", "read", "--key-type", "C"} + to << none << QStringList{"--key-type"};
    QTest::newRow("subnet /33") << QStringList{"search", "--subnet", "127.0.0.0/33"} << none << QStringList{"--subnet"};
    QTest::newRow("subnet of a name") << QStringList{"search", "--subnet", "readers/24"} << none << QStringList{"--subnet"};
    QTest::newRow("rate 0") << QStringList{"search", "--rate", "0"} << none << QStringList{"--rate"};
    QTest::newRow("reader port 0") << QStringList{"search", "--reader-port", "0"} << none << QStringList{"--reader-port '0'"};
    QTest::newRow("json and csv") << QStringList{"search", "--json", "--csv"} << none << QStringList{"--json", "--csv"};
    QTest::newRow("unknown option") << QStringList{"search", "--frobnicate"} << none << QStringList{"frobnicate"};
    QTest::newRow("unknown verb") << QStringList{"frobnicate"} << none << QStringList{"frobnicate"};
    QTest::newRow("count 0") << QStringList{"listen", "--count", "0"} << none << QStringList{"--count"};
    QTest::newRow("set: bad ip") << QStringList{"netparams", "set", "--serial", "20-00-05-01", "--ip", "192.168.1.300"} << none << QStringList{"--ip", "300 is over 255"};
    QTest::newRow("set: bad mask") << QStringList{"netparams", "set", "--serial", "20-00-05-01", "--mask", "255.255"} << none << QStringList{"--mask", "2 parts where an address has four"};
    QTest::newRow("set: bad flags") << QStringList{"netparams", "set", "--serial", "20-00-05-01", "--flags", "0000010"} << none << QStringList{"--flags", "7 characters where the flags have eight"};
    QTest::newRow("set: bad serial") << QStringList{"netparams", "set", "--serial", "zz", "--device-no", "1"} << none << QStringList{"--serial"};
    QTest::newRow("set: nothing to set") << QStringList{"netparams", "set", "--serial", "20-00-05-01"} << none << QStringList{"at least one field"};
    QTest::newRow("plan: bad ip") << QStringList{"netparams", "apply"} << "serial,ip\n20-00-05-01,127.0.0.15\n20-00-06-01,127.0.0.300\n" << QStringList{"line 3, column ip", "300 is over 255"};
    // A row with fewer fields than the header is refused. That differs from a field that is
    // present but empty, which batchPlan() uses to leave a value unchanged.
    QTest::newRow("plan: missing field") << QStringList{"netparams", "apply"} << "serial,ip,port\n20-00-05-01,127.0.0.15\n" << QStringList{"line 2, column port", "missing"};
    QTest::newRow("plan: no reader named") << QStringList{"netparams", "apply"} << "serial,device_no\n,7\n" << QStringList{"line 2, column serial", "missing"};
    QTest::newRow("plan: bad serial") << QStringList{"netparams", "apply"} << "serial,device_no\n20-00-0X-01,7\n" << QStringList{"line 2, column serial"};
    QTest::newRow("plan: unknown column") << QStringList{"netparams", "apply"} << "serial,colour\n20-00-05-01,red\n" << QStringList{"line 1, column colour"};
    QTest::newRow("plan: port 70000") << QStringList{"netparams", "apply"} << "mac,port\n16-88-20-00-05-01,70000\n" << QStringList{"line 2, column port", "70000 is over 65535"};
    // The two rows write one serial number in two ways, with and without dashes. The duplicate is
    // found only if both are brought to the same form before they are compared.
    QTest::newRow("plan: a reader twice") << QStringList{"netparams", "apply"} << "serial,device_no\n20-00-05-01,7\n20000501,8\n" << QStringList{"line 3, column serial"};
    QTest::newRow("plan: broken quotes") << QStringList{"netparams", "apply"} << "serial,device_no\n\"20-00-05-01,7\n" << QStringList{"line 2"};
    QTest::newRow("plan: too many fields") << QStringList{"netparams", "apply"} << "serial,device_no\n20-00-05-01,7,8\n" << QStringList{"line 2", "3 fields"};
    // Here the path is already among the arguments and the plan column is null, so no file is
    // written and rfidctl has to report the path it cannot open.
    QTest::newRow("plan: no file") << QStringList{"netparams", "apply", "/nonexistent/plan.csv"} << none << QStringList{"/nonexistent/plan.csv"};
}

void TestCtlEndToEnd::badInputSendsNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, plan);
    QFETCH(QStringList, message);
    QuietSim sim({"--reader", "127.0.0.5-6"});
    QVERIFY(sim.waitListening(2));
    QTemporaryDir dir;
    // The plan's path has to be the last argument of "netparams apply", so it is appended only now
    // that the temporary directory exists.
    if (!plan.isNull())
        args << writePlan(dir, QStringLiteral("plan.csv"), plan.toUtf8());

    const Run r = ctl(args.first() == "decode" ? args : args + kBind);
    QCOMPARE(r.code, 2);
    // Trimming removes the final line break, which would otherwise count as an extra empty line.
    const QStringList lines = r.err.trimmed().split('\n');
    // One message; a refused plan lists each fault on a line of its own first.
    QVERIFY2(lines.size() == 1 || lines.last().contains(QStringLiteral("the plan was refused")), qPrintable(r.err));
    QVERIFY(lines.last().startsWith(QStringLiteral("rfidctl: ")));
    for (const QString &part : message)
        QVERIFY2(r.err.contains(part), qPrintable(r.err));
    // That nothing arrives cannot be waited for as a condition, so the test gives a stray datagram
    // a fixed time to show up before it checks for zero.
    QTest::qWait(200);
    QCOMPARE(sim.received(), 0);   // nothing on the wire
}

void TestCtlEndToEnd::outputCommands_data()
{
    // The event column names what the simulator reports on a valid command, and fields lists the
    // values that event must carry. Fields not listed are left unchecked.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QVariantMap>("fields");
    QTest::newRow("display") << QStringList{"display", "--text", "你好 reader", "--beep", "3"} << "display"
                             << QVariantMap{{"command", "5A"}, {"text", "你好 reader"}, {"beep", 3}, {"device_no", 5}};
    // Display and voice commands end in the same simulator event and are told apart by the command
    // byte, 5A or 5B.
    QTest::newRow("voice") << QStringList{"voice", "--text", "Welcome"} << "display" << QVariantMap{{"command", "5B"}, {"text", "Welcome"}};
    QTest::newRow("tts") << QStringList{"tts", "--text", "Hi", "--tts-text", "请通行", "--volume", "25"} << "tts"
                         << QVariantMap{{"text", "请通行"}};
    QTest::newRow("relay on") << QStringList{"relay", "on", "--relay", "3"} << "relay" << QVariantMap{{"command", "78"}};
}

void TestCtlEndToEnd::outputCommands()
{
    QFETCH(QStringList, args);
    QFETCH(QString, event);
    QFETCH(QVariantMap, fields);
    QuietSim sim({"--reader", "127.0.0.5-6", "--relay-unit-ms", "0"});
    QVERIFY(sim.waitListening(2));
    const Run r = ctl(args + QStringList{"--to", "127.0.0.5", "--device", "5", "--json"} + kBind);
    QCOMPARE(r.code, 0);
    // Output commands are done once they are sent, so there is a single "sent" object and no
    // result object, unlike the sector commands.
    QCOMPARE(r.json().size(), 1);
    const QJsonObject sent = r.json().first();
    QCOMPARE(sent.value("type").toString(), QStringLiteral("sent"));
    QCOMPARE(sent.value("to").toString(), QStringLiteral("127.0.0.5:39169"));
    QVERIFY(sent.value("line").toString().startsWith("SendTo： 127.0.0.5:39169    Data："));
    // rfidctl's exit only shows that the datagram left. Whether the reader understood it is known
    // when the simulator prints the event, so this has to be polled for.
    QVERIFY(QTest::qWaitFor([&] { return sim.count(event, fields) == 1; }, kWait));
    // The wait counted matching events from both readers. With the reader's address added, the
    // count must still be 1, which proves that the event came from the reader addressed and not
    // from its neighbour.
    fields.insert("reader", "127.0.0.5:39169");
    QCOMPARE(sim.count(event, fields), 1);
    QCOMPARE(sim.count("recv", {{"reader", "127.0.0.6:39169"}}), 0);
    QCOMPARE(sim.count("refused"), 0);
}

// rfidctl, the simulated reader and the dissector read the key change's
// authentication byte one way: for every key type and mode rfidctl takes, the
// card changes exactly what rfidctl said, and the capture of what it sent
// says the same; what the byte cannot express is refused with nothing sent.
void TestCtlEndToEnd::keyChangeAgreesAcrossPrograms_data()
{
    QTest::addColumn<QString>("keyType");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("auth");            // -1: refused, nothing sent
    QTest::addColumn<QString>("trailerAfter");
    // Sector 1 starts with key A A1…, access bytes FF078069, key B B1…; the new
    // trailer is A0A1A2A3A4A5 7F078869 B0B1B2B3B4B5.
    QTest::newRow("key A, key A only") << "A" << 0 << 1 << "A0A1A2A3A4A5FF078069B1B1B1B1B1B1";
    // In the rows for key A the authentication byte is the mode plus one. Mode 0 replaces the
    // first 6 bytes of the trailer, mode 1 the first 10, so the access bytes become 7F078869 while
    // key B stays B1B1B1B1B1B1, and mode 2 replaces all 16.
    QTest::newRow("key A, key A and access") << "A" << 1 << 2 << "A0A1A2A3A4A57F078869B1B1B1B1B1B1";
    QTest::newRow("key A, everything") << "A" << 2 << 3 << "A0A1A2A3A4A57F078869B0B1B2B3B4B5";
    // Key B has one value, 0, for changing key A alone. The resulting trailer equals that of the
    // key A row with mode 0; only the key that opens the sector differs.
    QTest::newRow("key B, key A only") << "B" << 0 << 0 << "A0A1A2A3A4A5FF078069B1B1B1B1B1B1";
    QTest::newRow("key B, key A and access") << "B" << 1 << -1 << QString();
    QTest::newRow("key B, everything") << "B" << 2 << -1 << QString();
}

void TestCtlEndToEnd::keyChangeAgreesAcrossPrograms()
{
    QFETCH(QString, keyType);
    QFETCH(int, mode);
    QFETCH(int, auth);
    QFETCH(QString, trailerAfter);
    QTemporaryDir dir;
    QFile card(dir.filePath(QStringLiteral("card.txt")));
    QVERIFY(card.open(QIODevice::WriteOnly));
    card.write("0A0B0C0D000804006263646566676869\n");
    // The card file has 64 lines, one per 16-byte block, and block 0 is already written. Every
    // fourth block, where b % 4 is 3, is a sector trailer. Block 7 is the trailer of sector 1,
    // since 7 / 4 is 1, and gets two different keys so that a mix-up of A and B shows; the other
    // trailers get FF keys and the data blocks zeros.
    for (int b = 1; b < 64; ++b)
        card.write((b == 7 ? QByteArray("A1A1A1A1A1A1FF078069B1B1B1B1B1B1")
                           : b % 4 == 3 ? QByteArray("FFFFFFFFFFFFFF078069FFFFFFFFFFFF") : QByteArray(32, '0'))
                   + "\n");
    // Closing flushes the file, and has to happen before the simulator starts and reads it.
    card.close();
    QuietSim sim({"--reader", "127.0.0.5", "--card-file", card.fileName()});
    QVERIFY(sim.waitListening(1));
    // The card must be on the reader before the key change is sent, or there is no sector to open.
    // Hence the wait for the "card" event.
    sim.send("ic");
    QVERIFY(QTest::qWaitFor([&] { return sim.count("card") == 1; }, kWait));

    const QString capture = dir.filePath(QStringLiteral("key.pcap"));
    const Run r = ctl(QStringList{"sector", "key", "--to", "127.0.0.5", "--device", "5", "--sector", "1",
                                  "--key-type", keyType, "--key", keyType == "A" ? "A1A1A1A1A1A1" : "B1B1B1B1B1B1",
                                  "--mode", QString::number(mode), "--new-trailer",
                                  "A0A1A2A3A4A57F078869B0B1B2B3B4B5", "--yes", "--capture", capture}
                      + kBind);
    // For key B with mode 1 or 2 the message must name the way that does work, key type A with the
    // same mode. The remaining checks need a changed card and a capture of the command, so the
    // case ends here.
    if (auth < 0) {
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("--key-type A --mode %1").arg(mode)), qPrintable(r.err));
        QTest::qWait(200);
        QCOMPARE(sim.count("recv", {{"kind", "3A"}}), 0);
        return;
    }
    QCOMPARE(r.code, 0);
    QVERIFY(QTest::qWaitFor([&] { return sim.count("keys_changed") == 1; }, kWait));
    const QJsonObject changed = sim.events("keys_changed").first();
    QCOMPARE(changed.value("result").toInt(), 0);
    // The simulator prints the byte with two digits, so 1 is expected as "01".
    QCOMPARE(changed.value("auth").toString(), QStringLiteral("%1").arg(auth, 2, 10, QLatin1Char('0')));
    QCOMPARE(changed.value("key_type").toString(), keyType);
    QCOMPARE(changed.value("trailer").toString(), trailerAfter);

    // What rfidctl said it would do is what the reader did.
    const QString reading = QStringLiteral("key %1 opens the sector; it changes %2")
                                .arg(changed.value("key_type").toString(), changed.value("changes").toString());
    QVERIFY2(r.err.contains(QStringLiteral("sends authentication byte %1").arg(auth, 2, 10, QLatin1Char('0'))),
             qPrintable(r.err));
    // The run gives no --card, so the message shows 00000000 and not the number of the card on the
    // reader. The part after the semicolon is taken from the simulator's own event, which ties the
    // two programs to the same words.
    QVERIFY2(r.err.contains(QStringLiteral("key %1 opens sector 1 of card 00000000; it changes %2")
                                .arg(changed.value("key_type").toString(), changed.value("changes").toString())),
             qPrintable(r.err));

    // And the dissector reads the byte in the capture the same way.
    QProcess tshark;
    // An empty home and configuration directory keep the preferences and plugins of whoever runs
    // the test from changing what tshark prints.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("WIRESHARK_CONFIG_DIR"), home.path());
    tshark.setProcessEnvironment(env);
    // The dissector is loaded by path, names are not resolved, and the filter leaves only the key
    // change command, kind 3A, printed in full. RFIDREADER_LUA must be a string literal, because
    // the compiler joins it to the text before it.
    tshark.start(QStringLiteral("tshark"), {"-n", "-X", "lua_script:" RFIDREADER_LUA, "-r", capture, "-V", "-Y",
                                            "rfidreader.kind == 0x3a"});
    QVERIFY(tshark.waitForFinished(60000));
    const QString details = QString::fromUtf8(tshark.readAllStandardOutput());
    // The dissector shows the byte as a plain number, for example (1), where rfidctl and the
    // simulator write 01.
    QVERIFY2(details.contains(QStringLiteral("Authentication (key type + change mode): %1 (%2)").arg(reading).arg(auth)),
             qPrintable(details + tshark.readAllStandardError()));
}

void TestCtlEndToEnd::sectorCommands()
{
    QuietSim sim({"--reader", "127.0.0.5-6", "--card-uid", "0A0B0C0D"});
    QVERIFY(sim.waitListening(2));
    sim.send("ic");
    QVERIFY(QTest::qWaitFor([&] { return sim.count("card") == 1; }, kWait));
    // Shared by the commands below that are meant to reach reader 5. It holds the destination, so
    // the case without an answer further down builds its own list.
    const QStringList at = QStringList{"--to", "127.0.0.5", "--json", "--timeout", "500"} + kBind;
    QByteArray data;
    // The bytes run from A0 to CF, all different, so swapped blocks or a shifted byte would show
    // when the sector is read back.
    for (int i = 0; i < 48; ++i)
        data += char(0xA0 + i);

    // The data is passed in lower case with spaces between the bytes, while the read below must
    // return it in upper case without spaces. Both forms stand for the same 48 bytes.
    Run r = ctl(QStringList{"sector", "write", "--sector", "2", "--data", QString::fromLatin1(data.toHex(' '))} + at);
    QCOMPARE(r.code, 0);
    // The objects for the datagrams sent come first and the result comes last, so last() finds it
    // however often the command was sent.
    QJsonObject result = r.json().last();
    QCOMPARE(result.value("type").toString(), QStringLiteral("result"));
    QCOMPARE(result.value("command").toString(), QStringLiteral("write"));
    QCOMPARE(result.value("result").toInt(), 0);

    r = ctl(QStringList{"sector", "read", "--sector", "2"} + at);
    QCOMPARE(r.code, 0);
    result = r.json().last();
    QCOMPARE(result.value("data").toString(), QString::fromLatin1(data.toHex().toUpper()));
    QCOMPARE(result.value("sector").toInt(), 2);
    QVERIFY(result.value("line").toString().endsWith("，读取 2 扇区数据成功！"));

    // The reader's refusal: its code printed, exit 1.
    r = ctl(QStringList{"sector", "read", "--sector", "2", "--key", "112233445566"} + at);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.json().last().value("result").toInt(), 12);

    // A new key A, then the old key no longer opens the sector.
    r = ctl(QStringList{"sector", "key", "--sector", "2", "--yes", "--new-trailer", "A1A2A3A4A5A6 FF078069 FFFFFFFFFFFF"} + at);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.json().last().value("command").toString(), QStringLiteral("key"));
    // No --key is given, as in the reads and writes that worked before. The key rfidctl uses by
    // default therefore opened the sector until the trailer was replaced, and must fail now.
    QCOMPARE(ctl(QStringList{"sector", "read", "--sector", "2"} + at).code, 1);
    QCOMPARE(ctl(QStringList{"sector", "read", "--sector", "2", "--key", "A1A2A3A4A5A6"} + at).code, 0);

    QCOMPARE(ctl(QStringList{"sector", "active", "--sector", "3"} + at).code, 0);
    QVERIFY(QTest::qWaitFor([&] { return sim.count("active_read", {{"enabled", true}, {"sector", 3}}) == 1; }, kWait));

    // No answer: the first try and two resends, then exit 1.
    const int before = sim.received();
    r = ctl(QStringList{"sector", "read", "--to", "127.0.0.9", "--timeout", "200", "--retries", "2", "--json"} + kBind);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.json().size(), 4);   // three sends and the result
    QCOMPARE(r.json().last().value("ok").toBool(), false);
    // The count taken before the run must not have moved: the three tries went to an address
    // without a reader, and none strayed to the simulated ones.
    QCOMPARE(sim.received(), before);
}

void TestCtlEndToEnd::netparamsSetConfirms()
{
    QuietSim sim({"--reader", "127.0.0.5-6"});
    QVERIFY(sim.waitListening(2));
    // The simulated serial numbers carry the last part of the address, so 20-00-06-01 is the
    // reader at 127.0.0.6. Its address itself changes, so rfidctl has to find the reader again by
    // serial number before it can confirm anything.
    const Run r = ctl(QStringList{"netparams", "set", "--serial", "20-00-06-01", "--ip", "127.0.0.16", "--device-no", "16",
                                  "--json", "--settle", "100"} + kBind + kQuick);
    QCOMPARE(r.code, 0);
    const QJsonObject o = r.json("commission").last();
    QCOMPARE(o.value("verdict").toString(), QStringLiteral("confirmed"));
    // as_found holds the values before the change and as_left those read back afterwards.
    // Comparing both shows that the verdict rests on a second answer from the reader and not on
    // the values asked for.
    QCOMPARE(o.value("as_found").toObject().value("ip").toString(), QStringLiteral("127.0.0.6"));
    QCOMPARE(o.value("as_left").toObject().value("ip").toString(), QStringLiteral("127.0.0.16"));
    QCOMPARE(o.value("as_left").toObject().value("device_no").toInt(), 16);
    QCOMPARE(sim.count("address_changed", {{"reader", "127.0.0.16:39169"}}), 1);
    // The other reader ignored the command meant for its neighbour.
    QCOMPARE(sim.count("ignored", {{"reader", "127.0.0.5:39169"}, {"kind", "F9"}}), 1);
}

void TestCtlEndToEnd::netparamsSetNamesWhatDiffers()
{
    // An address this machine cannot bind: the reader takes the new mask,
    // gateway and server but keeps its address, and the verdict names the
    // address alone.
    QuietSim sim({"--reader", "127.0.0.5"});
    QVERIFY(sim.waitListening(1));
    const Run r = ctl(QStringList{"netparams", "set", "--serial", "20-00-05-01", "--ip", "10.1.2.3", "--mask",
                                  "255.255.0.0", "--gateway", "10.1.0.1", "--server", "10.1.0.2", "--json",
                                  "--settle", "100"} + kBind + kQuick);
    QCOMPARE(r.code, 1);
    const QJsonObject o = r.json("commission").last();
    QCOMPARE(o.value("verdict").toString(), QStringLiteral("differs"));
    // An exact comparison, because four fields were asked for and only the address failed. Any
    // mention of the mask, gateway or server would be wrong.
    QCOMPARE(o.value("detail").toString(), QStringLiteral("ip 127.0.0.5 (asked 10.1.2.3)"));
    QCOMPARE(o.value("as_left").toObject().value("mask").toString(), QStringLiteral("255.255.0.0"));
    QCOMPARE(sim.count("address_not_taken"), 1);
}

void TestCtlEndToEnd::batchPlan()
{
    QuietSim stays({"--reader", "127.0.0.5-6"});
    // A separate process, because --gone-after-params is given to a whole simulator and the
    // readers 5 and 6 have to stay reachable after their change.
    QuietSim gone({"--reader", "127.0.0.7", "--gone-after-params"});
    QVERIFY(stays.waitListening(2));
    QVERIFY(gone.waitListening(1));
    QTemporaryDir dir;
    // One row for each outcome: reader 5 gets a new device number, reader 6, named by its full
    // serial number, a new address and flags, reader 7 falls silent after the change, and no
    // reader has the last serial. Empty fields leave the value as it is.
    const QString plan = writePlan(dir, "plan.csv",
                                   "serial,ip,device_no,flags\n"
                                   "20-00-05-01,,50,\n"
                                   "48437F0000060199,127.0.0.26,,00010101\n"
                                   "20-00-07-01,,70,\n"
                                   "20-00-99-01,,99,\n");

    // A dry run: the frames, and no F9 on the wire; a reader not found makes
    // it no success.
    Run r = ctl(QStringList{"netparams", "apply", plan, "--dry-run", "--json"} + kBind + kQuick);
    QCOMPARE(r.code, 1);
    QStringList verdicts;
    for (const QJsonObject &o : r.json("commission"))
        verdicts << o.value("verdict").toString();
    // The verdicts follow the rows of the plan, not the order in which the readers answered.
    QCOMPARE(verdicts, (QStringList{"dry run", "dry run", "dry run", "not found"}));
    // The frame starts with F9 and then the reader's address as four bytes: 7F000005 is 127.0.0.5.
    QVERIFY(r.json("commission").first().value("frame").toString().startsWith("F97F000005"));
    QCOMPARE(r.json("plan").first().value("encoding").toString(), QStringLiteral("UTF-8"));
    QCOMPARE(r.json("summary").last().value("not_found").toInt(), 1);
    QTest::qWait(100);
    QCOMPARE(stays.count("recv", {{"kind", "F9"}}) + gone.count("recv", {{"kind", "F9"}}), 0);

    // The same plan again, now for real. It finds the readers in their initial state only because
    // the dry run sent no F9.
    r = ctl(QStringList{"netparams", "apply", plan, "--csv", "--settle", "100"} + kBind + kQuick);
    QCOMPARE(r.code, 1);   // one reader never came back, one is not there
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    // The header and one line per plan row. Rows are numbered by their line in the plan file, so
    // the first reader is row 2.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[0].startsWith("row,reader,location,verdict,detail,frame,found_device_no,found_ip"));
    QVERIFY(lines[1].startsWith("2,serial=20-00-05-01,,confirmed,answers at 127.0.0.5:39169 with every value asked,F9"));
    QVERIFY(lines[1].contains(",50,127.0.0.5,"));   // as left: the new device number
    QVERIFY(lines[2].startsWith("3,serial=48437F0000060199,,confirmed,"));
    QVERIFY(lines[2].contains("127.0.0.26"));
    QVERIFY(lines[3].startsWith("4,serial=20-00-07-01,,no answer,"));
    // This reader never answered after the change, so its line keeps device number 7 as found and
    // must not show the 70 that was asked for.
    QVERIFY(lines[3].contains(",7,127.0.0.7,"));   // as found
    QVERIFY(lines[4].startsWith("5,serial=20-00-99-01,,not found,"));
    QCOMPARE(stays.count("params_changed"), 2);
    QCOMPARE(gone.count("gone"), 1);
    QCOMPARE(stays.count("address_changed", {{"reader", "127.0.0.26:39169"}}), 1);
}

void TestCtlEndToEnd::listenHandlesLikeTheWindow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("acked");
    QTest::addColumn<bool>("replied");
    // The three rows step down from full handling: acknowledge and answer, acknowledge only, then
    // neither. In the last one the reader gets nothing back and has to repeat its report.
    QTest::newRow("like the window") << QStringList{"--beep", "4"} << true << true;
    QTest::newRow("no reply") << QStringList{"--no-reply"} << true << false;
    QTest::newRow("passive") << QStringList{"--no-ack"} << false << false;
}

void TestCtlEndToEnd::listenHandlesLikeTheWindow()
{
    QFETCH(QStringList, args);
    QFETCH(bool, acked);
    QFETCH(bool, replied);
    QProcess listen;
    listen.start(QStringLiteral(RFIDCTL_PATH),
                 QStringList{"listen", "--bind", "127.0.0.1:39169", "--json", "--count", "2", "--seconds", "10"} + args);
    QVERIFY(listen.waitForStarted());
    // waitForStarted() only tells that the process is running. The pause gives it time to bind its
    // port before the reader sends its first report.
    QTest::qWait(300);
    // A report that is not acknowledged is sent again after 200 ms, at most twice. That keeps the
    // passive row short and gives it an exact number of repeats to expect.
    QuietSim sim({"--reader", "127.0.0.5", "--host", "127.0.0.1:39169", "--repeat-ms", "200", "--max-repeats", "2"});
    QVERIFY(sim.waitListening(1));
    // A card and its removal: two new reports, whatever the listener sends back.
    sim.send("ic 01020304");
    sim.send("remove");
    QVERIFY(QTest::qWaitFor([&] { return listen.state() == QProcess::NotRunning; }, kWait));
    QCOMPARE(listen.exitCode(), 0);

    const QList<QJsonObject> out = jsonLines(listen.readAllStandardOutput());
    QCOMPARE(out.size(), 3);   // the two reports (repeats are not printed) and the summary
    const QJsonObject card = out.first();
    QCOMPARE(card.value("kind").toString(), QStringLiteral("C1"));
    QCOMPARE(card.value("card").toString(), QStringLiteral("01020304"));
    // The decimal number reads the card's bytes with the lowest first: 01 02 03 04 is 0x04030201,
    // that is 4 * 16777216 + 3 * 65536 + 2 * 256 + 1 = 67305985. The text line pads it to ten
    // digits.
    QCOMPARE(card.value("card_decimal").toDouble(), 67305985.0);
    QCOMPARE(card.value("device_no").toInt(), 5);
    QVERIFY(card.value("lines").toArray().contains(
        "数据解析：读IC卡号标识：C1，设备IP：127.0.0.5，机号：00005，数据包号：1，16进制卡号：01020304 "
        "转10进制卡号：0067305985，硬件序列号：48437F0000050199"));
    QCOMPARE(out.last().value("type").toString(), QStringLiteral("summary"));
    QTest::qWait(200);
    QCOMPARE(sim.count("acked", {{"kind", "C1"}}), acked ? 1 : 0);
    // One display command for two reports: the card is answered, its removal is not.
    QCOMPARE(sim.count("display"), replied ? 1 : 0);
    if (replied)
        QCOMPARE(sim.events("display").first().value("beep").toInt(), 4);
    QCOMPARE(out.at(1).value("kind").toString(), QStringLiteral("CF"));
    // The reader repeats what nobody acknowledges, until it gives up.
    QCOMPARE(sim.count("repeat", {{"kind", "C1"}}), acked ? 0 : 2);
    // The listener's own tally must agree with the simulator's events: two repeats of the card
    // report when nothing was acknowledged, otherwise none.
    QCOMPARE(out.last().value("repeats").toInt(), acked ? 0 : 2);
}

// --capture and --log: every datagram in a capture file, every line the
// window would show in the log, each after its time.
void TestCtlEndToEnd::listenRecordsCaptureAndLog()
{
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("s.pcap")), log = dir.filePath(QStringLiteral("s.log"));
    QProcess listen;
    listen.start(QStringLiteral(RFIDCTL_PATH), QStringList{"listen", "--bind", "127.0.0.1:39169", "--count", "1",
                                                           "--seconds", "10", "--capture", capture, "--log", log});
    QVERIFY(listen.waitForStarted());
    QTest::qWait(300);
    QuietSim sim({"--reader", "127.0.0.5", "--host", "127.0.0.1:39169"});
    QVERIFY(sim.waitListening(1));
    sim.send("ic 01020304");
    QVERIFY(QTest::qWaitFor([&] { return listen.state() == QProcess::NotRunning; }, kWait));
    QCOMPARE(listen.exitCode(), 0);

    // Read only after the listener has ended, when everything it logged has reached the file.
    QFile logFile(log);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(logFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Received, acknowledged, decoded, answered.
    QCOMPARE(lines.size(), 4);
    // Date and time with milliseconds and a numeric UTC offset such as +08:00, then a space. A
    // time ending in Z or without an offset does not match.
    const QRegularExpression timed(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d "));
    for (const QString &line : lines)
        QVERIFY2(timed.match(line).hasMatch(), qPrintable(line));
    QVERIFY(lines.at(0).contains(QStringLiteral("FromIP：127.0.0.5:39169    Data：C1 ")));
    QVERIFY(lines.at(1).contains(QStringLiteral("SendTo： 127.0.0.5:39169    Data：69 ")));
    QVERIFY(lines.at(2).contains(QStringLiteral("16进制卡号：01020304 转10进制卡号：0067305985")));
    QVERIFY(lines.at(3).contains(QStringLiteral("SendTo： 127.0.0.5:39169    Data：5A ")));

    // A capture file: its header, then the three datagrams (24 + 3 records).
    QFile pcap(capture);
    QVERIFY(pcap.open(QIODevice::ReadOnly));
    const QByteArray bytes = pcap.readAll();
    // A pcap file has a header of 24 bytes and 16 more before each packet, 72 in all for three
    // packets. The size must be larger, not equal, because the packets have contents too. They are
    // the report, its acknowledgement and the display command.
    QVERIFY(bytes.size() > 24 + 3 * 16);
    // The magic number of a pcap file with nanosecond times is 0xA1B23C4D. Written lowest byte
    // first it reads 4D 3C B2 A1, so this expects a little-endian machine.
    QCOMPARE(bytes.left(4).toHex(), QByteArray("4d3cb2a1"));   // nanosecond times, this machine's byte order
}

void TestCtlEndToEnd::listenEndsCleanlyOnSigterm()
{
    QProcess listen;
    // Started without --count or --seconds, so that the signal is what ends it.
    listen.start(QStringLiteral(RFIDCTL_PATH), QStringList{"listen", "--bind", "127.0.0.1:39169"});
    QVERIFY(listen.waitForStarted());
    // Each poll takes the text out of QProcess's buffer, so the read of standard error at the end
    // sees only what was written after this message.
    QVERIFY(QTest::qWaitFor([&] { return listen.readAllStandardError().contains("listening on 127.0.0.1:39169"); }, kWait));
    QuietSim sim({"--reader", "127.0.0.5", "--host", "127.0.0.1:39169"});
    QVERIFY(sim.waitListening(1));
    sim.send("announce");
    // The signal must come after the report has been handled, or the summary would count none.
    // Looking at the number of bytes leaves the output in the buffer for the last check.
    QVERIFY(QTest::qWaitFor([&] { return listen.bytesAvailable() > 0 || listen.canReadLine(); }, kWait));
    ::kill(pid_t(listen.processId()), SIGTERM);
    QVERIFY(QTest::qWaitFor([&] { return listen.state() == QProcess::NotRunning; }, kWait));
    // A process killed by SIGTERM itself would be reported as CrashExit. NormalExit shows that the
    // program caught the signal and ended on its own, after printing its summary.
    QCOMPARE(listen.exitStatus(), QProcess::NormalExit);
    QCOMPARE(listen.exitCode(), 0);
    const QString err = QString::fromUtf8(listen.readAllStandardError());
    QVERIFY2(err.contains("1 new reports"), qPrintable(err));
    QVERIFY(QString::fromUtf8(listen.readAllStandardOutput()).contains("数据解析：设备响应搜索指令、开机标识：F2"));
}

void TestCtlEndToEnd::decodeShowsTheWindowsLines()
{
    // A C1, its repeat, and a two-packet sector transfer, from standard input.
    const QByteArray c1 = "C1 C0 A8 01 E4 01 00 07 00 00 01 02 03 04 A1 B2";
    // Each packet carries 48 data bytes, one at the end of the literal and 47 appended, filled
    // with 11 in the first packet and 22 in the second. Their packet numbers, 0100 and 0200,
    // differ, so the second is not taken for a repeat of the first.
    const QByteArray c3a = "C3C0A801E4010001000200010102030411" + QByteArray(47 * 2, '1');
    const QByteArray c3b = "C3C0A801E4010002000201010102030422" + QByteArray(47 * 2, '2');
    // Hex text carries no sender, so --from supplies the address that the lines show and that the
    // replies would go to.
    Run r = ctl({"decode", "--from", "192.168.1.228:39169"}, c1 + "\n" + c1 + "\n" + c3a + "\n" + c3b + "\n");
    QCOMPARE(r.code, 0);
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.at(0), QStringLiteral("FromIP：192.168.1.228:39169    Data：C1 C0 A8 01 E4 01 00 07 00 00 01 02 03 04 A1 B2 "));
    // The acknowledgement is 69 followed by the eight bytes after the report's first one: address,
    // device number and packet number. The card number and serial are not sent back.
    QCOMPARE(lines.at(1), QStringLiteral("SendTo： 192.168.1.228:39169    Data：69 C0 A8 01 E4 01 00 07 00 "));
    // Numbers of two bytes have the low byte first: 01 00 is device 1 and 07 00 is packet 7. The
    // bytes after the card number, A1 B2, are the hardware serial.
    QCOMPARE(lines.at(2), QStringLiteral("数据解析：读IC卡号标识：C1，设备IP：192.168.1.228，机号：00001，数据包号：7，"
                                         "16进制卡号：01020304 转10进制卡号：0067305985，硬件序列号：A1B2"));
    QVERIFY(lines.at(3).startsWith(QStringLiteral("SendTo： 192.168.1.228:39169    Data：5A 01 00 00 14 BF A8 BA C5 3A 30 30 36 37")));
    // The repeat: shown and acknowledged again, nothing decoded.
    QVERIFY(lines.at(4).startsWith(QStringLiteral("FromIP：")));
    QVERIFY(lines.at(5).startsWith(QStringLiteral("SendTo： 192.168.1.228:39169    Data：69 ")));
    QVERIFY(lines.at(6).startsWith(QStringLiteral("FromIP：")));
    // The second packet follows the first directly, with no acknowledgement or decoded line
    // between them. The card data is announced only when both halves are there.
    QVERIFY(lines.at(7).startsWith(QStringLiteral("FromIP：")));
    QVERIFY(lines.at(8).endsWith(QStringLiteral("，读卡信息已在扇区数据栏显示！")));
    // Four lines for the first report, two for its repeat and four for the sector transfer; the
    // last one is counted but not compared.
    QCOMPARE(lines.size(), 10);

    // The datagrams can also be given as arguments, with or without spaces between the bytes. The
    // second one ends in 48 bytes of AA, the contents of sector 5.
    r = ctl({"decode", "--json", QString::fromLatin1(c1), "C5C0A801E4010077010203040500" + QString(96, 'A')});
    QCOMPARE(r.code, 0);
    const QList<QJsonObject> objects = r.json();
    // One object for each datagram decoded. The replies that the text output shows as SendTo lines
    // have no object of their own here.
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects[0].value("card").toString(), QStringLiteral("01020304"));
    QCOMPARE(objects[0].value("card_decimal").toDouble(), 67305985.0);
    QCOMPARE(objects[0].value("hardware_serial").toString(), QStringLiteral("A1B2"));
    QCOMPARE(objects[1].value("sector").toInt(), 5);
    QCOMPARE(objects[1].value("result").toInt(), 0);
    QCOMPARE(objects[1].value("data").toString(), QString(96, 'A'));
}

void TestCtlEndToEnd::socketThatCannotBeBound_data()
{
    QTest::addColumn<QStringList>("args");
    // Two ways to fail: an address this machine does not have, and a port that the holder started
    // below already occupies. The rows cover commands that only send as well as one that listens.
    QTest::newRow("search, no such address") << QStringList{"search", "--bind", "10.9.9.9:0"};
    QTest::newRow("display, no such address") << QStringList{"display", "--to", "127.0.0.5", "--bind", "10.9.9.9"};
    QTest::newRow("listen, port taken") << QStringList{"listen", "--bind", "127.0.0.1:39169", "--seconds", "1"};
    QTest::newRow("sector read, port taken") << QStringList{"sector", "read", "--to", "127.0.0.5", "--bind", "127.0.0.1:39169"};
}

void TestCtlEndToEnd::socketThatCannotBeBound()
{
    QFETCH(QStringList, args);
    // Another program holds 127.0.0.1:39169, as the window would.
    QProcess holder;
    holder.start(QStringLiteral(RFIDCTL_PATH), QStringList{"listen", "--bind", "127.0.0.1:39169", "--seconds", "20"});
    QVERIFY(holder.waitForStarted());
    // The message shows that the holder has the port. Without this wait the program under test
    // could bind it first, and the rows for a taken port would fail.
    QVERIFY(QTest::qWaitFor([&] { return holder.readAllStandardError().contains("listening"); }, kWait));
    // The simulator uses the same port number but another loopback address, so it does not clash
    // with the holder. It is there to show that a command without its socket sends nothing.
    QuietSim sim({"--reader", "127.0.0.5"});
    QVERIFY(sim.waitListening(1));
    const Run r = ctl(args);
    QCOMPARE(r.code, 3);
    QVERIFY2(r.err.startsWith("rfidctl: cannot bind "), qPrintable(r.err));
    QTest::qWait(100);
    QCOMPARE(sim.received(), 0);
    holder.terminate();
    // The port must be free again before the next row starts its own holder on it, so the test
    // waits for the process to end.
    holder.waitForFinished();
}

// Runs the tests with a QCoreApplication, so no display is needed, while QProcess and the waits
// still have an event loop.
QTEST_GUILESS_MAIN(TestCtlEndToEnd)
#include "tst_ctl_e2e.moc"
