// Plans and `netparams set` against simulated readers, where a mistake would
// harm a site: one table, one row a plan. Each row gives the plan (or the
// options of set), the exit code, the column its first fault blames, what
// the report says, and how many network parameters commands the readers
// received: a plan that is refused, or stopped by --strict, sends none, and
// its dry run never says "would be sent".
#include "testing/isolation.h"
#include "testing/simprocess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

constexpr int kWait = 30000;

// The code starts at -1, which no row expects (the table uses 0, 1 and 2), so a Run that was never
// filled in cannot match a row.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// Runs the tool once, from start to exit, and keeps both output channels apart, since plans()
// looks for the first fault in standard error alone. An empty lang stands for C.UTF-8.
Run ctl(const QStringList &args, const QString &lang)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These three outrank LANG when the language of messages is chosen. One left over from the
    // developer's shell would override the row's language and break the comparisons with English
    // or Chinese text.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QLatin1String(name));
    // Both locales the table uses are UTF-8 ones, which matches the fromUtf8() calls below; 一号门
    // would come back garbled from output in another encoding.
    env.insert(QStringLiteral("LANG"), lang.isEmpty() ? QStringLiteral("C.UTF-8") : lang);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(RFIDCTL_PATH), args);
    // Gives the child end-of-file on standard input, so that a read from it returns at once
    // instead of waiting for someone to type.
    p.closeWriteChannel();
    Run r;
    // The exit code comes first because the two reads below return just what has arrived so far.
    // Taken before the process ended, they could miss the end of the report.
    r.code = finishedCode(p, kWait);
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// ASCII keeps its bytes, so commas and serials look the same in either encoding. 一号门 becomes D2 BB
// BA C5 C3 C5: D2 BB happens to be valid UTF-8, but BA cannot begin a character, which is what
// shows that the file is not UTF-8.
QByteArray gbk(const QString &text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
}

// UTF-16, little-endian, after its byte order mark.
QByteArray utf16(const QString &text)
{
    // Two bytes, with no NUL among them, so the constructor takes both. The row for UTF-16 without
    // the mark cuts exactly these off with mid(2).
    QByteArray out("\xFF\xFE");
    // The low byte goes first: a comma (U+002C) becomes 2C 00 and 一 (U+4E00) becomes 00 4E.
    // Appending single chars keeps the zero bytes, where appending a C string would stop at them.
    for (const QChar c : text)
        out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

} // namespace

// Qt Test pairs the two slots by name: plans_data() fills the table, then plans() runs once for
// each row and fetches its cells by column name. Renaming one slot without the other leaves
// plans() with no data.
class TestCtlPlans : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the first row, and a failure here keeps the rows from running. That matters
    // because they use fixed loopback addresses and some of them really change their readers.
    void initTestCase() { requireIsolatedNetwork("tst_ctl_plans"); }
    void plans_data();
    void plans();
};

// The cells of a row are streamed in the order of the addColumn() calls, and their types must
// match. A plain string literal arrives as a QString, which suits lang and blamed; a plan has to
// be a QByteArray, since some plans are not valid text.
void TestCtlPlans::plans_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("plan");      // the bytes of PLAN.csv, whose path is appended to args
    QTest::addColumn<QString>("lang");         // LANG; empty: C.UTF-8
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("blamed");       // where the first fault is, or empty for none
    QTest::addColumn<QStringList>("says");     // parts of standard output and error
    QTest::addColumn<int>("changed");          // readers that took an F9 (0: no F9 on the wire at all)

    const QStringList apply{"netparams", "apply"};
    const QStringList dry = apply + QStringList{"--dry-run"};
    const QStringList set{"netparams", "set", "--serial", "20-00-05-01"};
    // Null, not merely empty: plans() tests isNull() to decide whether to write a plan file and
    // pass its path. The rows of set use it, as they take their values from options.
    const QByteArray none;
    const QString c;
    // Seven columns, so a row has six commas, and the place of a value among them decides its
    // column: in "20-00-05-01,,,0,,," the 0 is the port. An empty cell leaves that parameter as
    // the reader has it, and the checks then use the reader's present value.
    const QByteArray head("serial,ip,mask,port,gateway,server,device_no\n");
    const QByteArray macs("serial,gateway_mac,server_mac,flags\n");
    // The readers are 127.0.0.5-7 (serials 20-00-05-01 ..., device numbers
    // 5-7), mask 255.255.255.0, gateway and server 127.0.0.1.

    // ---- Values read whole or refused, in words that say what is allowed.
    QTest::newRow("an address of five parts") << apply << head + "20-00-05-01,127.0.0.15.9,,,,,\n" << c << 2
        << "line 2, column ip" << QStringList{"'127.0.0.15.9': 5 parts where an address has four"} << 0;
    QTest::newRow("an address of three parts") << apply << head + "20-00-05-01,127.0.15,,,,,\n" << c << 2
        << "line 2, column ip" << QStringList{"3 parts where an address has four"} << 0;
    QTest::newRow("a part over 255") << apply << head + "20-00-05-01,127.0.0.300,,,,,\n" << c << 2
        << "line 2, column ip" << QStringList{"300 is over 255: each of the four numbers of an address is 0 to 255"} << 0;
    QTest::newRow("a part that is no number") << apply << head + "20-00-05-01,127.0.0.1a,,,,,\n" << c << 2
        << "line 2, column ip" << QStringList{"'1a' is not a number"} << 0;
    QTest::newRow("a multicast reader") << apply << head + "20-00-05-01,224.0.0.5,,,,,\n" << c << 2
        << "line 2, column ip" << QStringList{"224.0.0.5 is a multicast address"} << 0;
    QTest::newRow("a reader at 0.0.0.0") << apply << head + "20-00-05-01,0.0.0.0,,,,,\n" << c << 2
        << "line 2, column ip" << QStringList{"stands for no address"} << 0;
    QTest::newRow("a server at 0.0.0.0") << apply << head + "20-00-05-01,,,,,0.0.0.0,\n" << c << 2
        << "line 2, column server" << QStringList{"no server's address: the reader's card reports would go nowhere"}
        << 0;
    QTest::newRow("a mask of 0.0.0.0") << apply << head + "20-00-05-01,,0.0.0.0,,,,\n" << c << 2
        << "line 2, column mask" << QStringList{"0.0.0.0 as a mask makes every address look local"} << 0;
    QTest::newRow("a /31 mask") << apply << head + "20-00-05-01,,255.255.255.254,,,,\n" << c << 2
        << "line 2, column mask" << QStringList{"(/31) leaves no room for the reader and a gateway"} << 0;
    QTest::newRow("a /32 mask is the mask's fault") << apply << head + "20-00-05-01,,255.255.255.255,,0.0.0.0,,\n" << c
        << 2 << "line 2, column mask" << QStringList{"(/32) leaves no room"} << 0;
    QTest::newRow("a mask with a gap") << apply << head + "20-00-05-01,,255.0.255.0,,,,\n" << c << 2
        << "line 2, column mask" << QStringList{"255.0.255.0 is not a mask: its one bits run unbroken"} << 0;
    QTest::newRow("a port of 0") << apply << head + "20-00-05-01,,,0,,,\n" << c << 2
        << "line 2, column port" << QStringList{"a reader cannot listen on port 0: a port is 1 to 65535"} << 0;
    QTest::newRow("a port over 65535") << apply << head + "20-00-05-01,,,70000,,,\n" << c << 2
        << "line 2, column port" << QStringList{"70000 is over 65535: a port is 1 to 65535"} << 0;
    QTest::newRow("a device number over 65535") << apply << head + "20-00-05-01,,,,,,65536\n" << c << 2
        << "line 2, column device_no" << QStringList{"65536 is over 65535: a device number is 0 to 65535"} << 0;
    QTest::newRow("a signed device number") << apply << head + "20-00-05-01,,,,,,-5\n" << c << 2
        << "line 2, column device_no" << QStringList{"'-5' is not a number"} << 0;
    QTest::newRow("a MAC of seven groups") << apply << macs + "20-00-05-01,00-11-22-33-44-55-66,,\n" << c << 2
        << "line 2, column gateway_mac" << QStringList{"7 groups where a MAC has six"} << 0;
    QTest::newRow("a MAC of five groups") << apply << macs + "20-00-05-01,,00:11:22:33:44,\n" << c << 2
        << "line 2, column server_mac" << QStringList{"5 groups where a MAC has six"} << 0;
    QTest::newRow("a MAC group of three digits") << apply << macs + "20-00-05-01,00-11-22-33-44-556,,\n" << c << 2
        << "line 2, column gateway_mac" << QStringList{"'556' is not a hex pair"} << 0;
    QTest::newRow("flags of ten characters") << apply << macs + "20-00-05-01,,,0001010011\n" << c << 2
        << "line 2, column flags" << QStringList{"10 characters where the flags have eight"} << 0;
    QTest::newRow("flags of seven characters") << apply << macs + "20-00-05-01,,,0001010\n" << c << 2
        << "line 2, column flags" << QStringList{"7 characters where the flags have eight"} << 0;
    // Characters are counted from 1: in 00010200 the 2 is the sixth.
    QTest::newRow("a flag of 2") << apply << macs + "20-00-05-01,,,00010200\n" << c << 2
        << "line 2, column flags" << QStringList{"'2' (character 6) is neither 0 nor 1"} << 0;
    // This plan has no serial column and names its reader by MAC, so the fault lies in the name of
    // the reader and not in a value meant for it.
    QTest::newRow("a reader named by a MAC of seven groups") << apply
        << QByteArray("mac,device_no\n16-88-20-00-05-01-02,9\n") << c << 2 << "line 2, column mac"
        << QStringList{"7 groups where a MAC has six"} << 0;
    // Colons or no separators at all are accepted, while the report writes dashes. The last byte
    // differs between the two (FF and 00), so swapped columns would show.
    QTest::newRow("MACs in either form, read whole") << dry << macs + "20-00-05-01,aa:bb:cc:dd:ee:ff,AABBCCDDEE00,\n"
        << c << 0 << QString()
        << QStringList{"gateway_mac     02-00-00-00-00-01 -> AA-BB-CC-DD-EE-FF",
                       "server_mac      02-00-00-00-00-02 -> AA-BB-CC-DD-EE-00"}
        << 0;
    QTest::newRow("every fault, each with its line") << apply << head + "20-00-05-01,,,0,,,\n\n20-00-06-01,,255.0.255.0,,,,\n"
        << c << 2 << "line 2, column port" << QStringList{"line 4, column mask '255.0.255.0'", "(2 fault(s))"} << 0;

    // ---- Addresses that clash or leave a reader unreachable.
    QTest::newRow("the network address") << apply << head + "20-00-05-01,127.0.0.0,,,,,\n" << c << 2
        << "line 2, column ip" << QStringList{"127.0.0.0 is the network address of 127.0.0.0/24"} << 0;
    QTest::newRow("the broadcast address, by a new mask") << apply << head + "20-00-07-01,,255.255.255.252,,,,\n" << c
        << 2 << "line 2, column mask" << QStringList{"127.0.0.7 is the broadcast address of 127.0.0.4/30"} << 0;
    QTest::newRow("the reader's own gateway") << apply << head + "20-00-05-01,127.0.0.30,,,127.0.0.30,127.0.0.40,\n"
        << c << 2 << "line 2, column ip" << QStringList{"127.0.0.30 is the reader's gateway too"} << 0;
    QTest::newRow("the reader's own server") << apply << head + "20-00-05-01,127.0.0.40,,,,127.0.0.40,\n" << c << 2
        << "line 2, column ip" << QStringList{"127.0.0.40 is the reader's server too"} << 0;
    QTest::newRow("another reader's gateway") << apply << head + "20-00-05-01,127.0.0.1,,,127.0.0.254,127.0.0.40,\n"
        << c << 2 << "line 2, column ip" << QStringList{"127.0.0.1 is the gateway of the reader 20-00-06-01"} << 0;
    QTest::newRow("another row's server") << apply << head + "20-00-05-01,127.0.0.50,,,,,\n20-00-06-01,,,,,127.0.0.50,\n"
        << c << 2 << "line 2, column ip" << QStringList{"127.0.0.50 is the server of", "line 3"} << 0;
    QTest::newRow("a gateway at a reader") << apply << head + "20-00-05-01,,,,127.0.0.6,,\n" << c << 2
        << "line 2, column gateway" << QStringList{"the gateway 127.0.0.6 is the address of the reader 20-00-06-01"} << 0;
    QTest::newRow("no gateway, the server elsewhere") << apply << head + "20-00-05-01,,,,0.0.0.0,10.9.9.9,\n" << c << 2
        << "line 2, column gateway"
        << QStringList{"no gateway (0.0.0.0), and the server 10.9.9.9 is outside the reader's subnet 127.0.0.0/24"} << 0;
    QTest::newRow("a server elsewhere, through the reader's gateway") << apply
        << QByteArray("serial,server\n20-00-05-01,10.9.9.9\n") << c << 0 << QString() << QStringList{"1 confirmed"} << 1;
    QTest::newRow("a gateway away, and the server") << apply << head + "20-00-05-01,,,,10.9.9.1,10.9.9.2,\n" << c << 2
        << "line 2, column gateway" << QStringList{"outside the reader's subnet 127.0.0.0/24, and so is its server"} << 0;
    QTest::newRow("a gateway away, the server near: a warning") << dry << head + "20-00-05-01,,,,10.9.9.1,,\n" << c << 0
        << "line 2, column gateway" << QStringList{"warning: ", "goes unused", "1 warning(s) (dry run: 1 would be sent)"}
        << 0;
    // The same plan as above: --strict turns its warning into a refusal with exit code 1, where a
    // faulty plan gives 2.
    QTest::newRow("... and with --strict, as the real run would") << dry + QStringList{"--strict"}
        << head + "20-00-05-01,,,,10.9.9.1,,\n" << c << 1 << "line 2, column gateway"
        << QStringList{"1 refused, 1 warning(s)", "--strict was given"} << 0;
    QTest::newRow("a gateway at the network address") << apply << head + "20-00-05-01,,,,127.0.0.0,,\n" << c << 2
        << "line 2, column gateway" << QStringList{"the gateway 127.0.0.0 is the network address"} << 0;
    QTest::newRow("a server at the network address") << apply << head + "20-00-05-01,,,,,127.0.0.0,\n" << c << 2
        << "line 2, column server" << QStringList{"no host has it"} << 0;
    QTest::newRow("a server at the broadcast address: a warning") << dry << head + "20-00-05-01,,,,,127.0.0.255,\n" << c
        << 0 << "line 2, column server" << QStringList{"warning: ", "every host of the subnet would get"} << 0;
    QTest::newRow("two readers left at one address") << apply << head + "20-00-05-01,127.0.0.20,,,,,\n20-00-06-01,127.0.0.20,,,,,\n"
        << c << 2 << "line 3, column ip" << QStringList{"line 2 leaves another reader at this address and port"} << 0;
    // The row above has two readers at one address and port, which is a fault. With ports 40000
    // and 40001 they can still be told apart, so this is a warning. In both, the later line is
    // blamed.
    QTest::newRow("one address, two ports: a warning") << dry
        << head + "20-00-05-01,127.0.0.20,,40000,,,\n20-00-06-01,127.0.0.20,,40001,,,\n" << c << 0 << "line 3, column ip"
        << QStringList{"warning: ", "on another port"} << 0;
    QTest::newRow("an address a live reader holds") << apply << head + "20-00-05-01,127.0.0.7,,,,,\n" << c << 2
        << "line 2, column ip" << QStringList{"held by the reader 20-00-07-01 (device 00007)"} << 0;
    QTest::newRow("free once the plan moves its reader") << dry
        << head + "20-00-05-01,127.0.0.7,,,,,\n20-00-07-01,127.0.0.17,,,,,\n" << c << 0 << QString()
        << QStringList{"2 row(s): 0 confirmed", "0 warning(s) (dry run: 2 would be sent)"} << 0;

    // ---- Every name of a reader leads to that one reader.
    QTest::newRow("factory serial, then hardware serial") << apply
        << QByteArray("serial,device_no\n20-00-05-01,8\n48437F0000050199,9\n") << c << 2 << "line 3, column serial"
        << QStringList{"names the reader that", "line 2 names", "20-00-05-01"} << 0;
    QTest::newRow("a serial, then a MAC") << apply
        << QByteArray("serial,mac,device_no\n20-00-05-01,,8\n,16-88-20-00-05-01,9\n") << c << 2 << "line 3, column mac"
        << QStringList{"names the reader that"} << 0;
    QTest::newRow("its two MAC forms") << apply
        << QByteArray("mac,device_no\n16-88-20-00-06-01,8\n05-00-00-7F-43-48,9\n06-00-00-7F-43-48,10\n") << c << 2
        << "line 4, column mac" << QStringList{"line 2 names"} << 0;
    // Without its dashes, 20-00-05-01 is 20000501: the same name, not a second one, and the
    // message differs from that of the rows above.
    QTest::newRow("one name twice") << apply << QByteArray("serial,device_no\n20-00-05-01,7\n20000501,8\n") << c << 2
        << "line 3, column serial" << QStringList{"names the reader of line 2 again"} << 0;
    // A missing reader is no fault of the plan: the exit code is 1, and no line is blamed.
    QTest::newRow("a reader not found") << dry << head + "20-00-05-01,127.0.0.15,,,,,15\n20-00-99-01,127.0.0.16,,,,,16\n"
        << c << 1 << QString() << QStringList{"not found: no reader with serial=20-00-99-01 answered", "1 not found"} << 0;

    // ---- One device number twice: a warning the summary counts.
    QTest::newRow("one device number twice") << dry << head + "20-00-05-01,,,,,,9\n20-00-06-01,,,,,,9\n" << c << 0
        << "line 3, column device_no" << QStringList{"gives this device number too", "1 warning(s)"} << 0;
    QTest::newRow("... silenced") << dry + QStringList{"--allow-duplicate-device"}
        << head + "20-00-05-01,,,,,,9\n20-00-06-01,,,,,,9\n" << c << 0 << QString() << QStringList{"0 warning(s)"} << 0;
    QTest::newRow("... --strict: exit 1, nothing sent") << apply + QStringList{"--strict"}
        << head + "20-00-05-01,,,,,,9\n20-00-06-01,,,,,,9\n" << c << 1 << "line 3, column device_no"
        << QStringList{"1 warning(s)", "--strict was given; nothing was sent"} << 0;

    // ---- The technician's own files.
    const QString site = QStringLiteral("serial,ip,device_no,location\n20-00-05-01,127.0.0.15,15,一号门\n"
                                        "20-00-06-01,127.0.0.16,16,gate 12\n");
    QTest::newRow("a plan that goes, with its locations") << apply << site.toUtf8() << c << 0 << QString()
        << QStringList{"line 2  一号门  serial=20-00-05-01  confirmed", "line 3  gate 12  serial=20-00-06-01  confirmed",
                       "2 row(s): 2 confirmed"}
        << 2;
    QTest::newRow("the locations in CSV") << dry + QStringList{"--csv"} << site.toUtf8() << c << 0 << QString()
        << QStringList{"row,reader,location,verdict", "2,serial=20-00-05-01,一号门,dry run"} << 0;
    QTest::newRow("the locations in JSON") << dry + QStringList{"--json"} << site.toUtf8() << c << 0 << QString()
        << QStringList{"\"location\":\"gate 12\"", "\"type\":\"plan\""} << 0;
    QTest::newRow("GBK, as Chinese spreadsheets save it") << dry << gbk(site) << c << 0 << QString()
        << QStringList{"read as GBK text", "line 2  一号门  serial=20-00-05-01  dry run"} << 0;
    QTest::newRow("GBK read as UTF-8 when told") << dry + QStringList{"--encoding", "UTF-8"} << gbk(site) << c << 2
        << "line 2" << QStringList{"not UTF-8 text"} << 0;
    // replace() edits in place, so it works on a copy and leaves site as it is for the rows below.
    QTest::newRow("UTF-16 with its byte order mark, tabs between") << dry
        << utf16(QString(site).replace(QLatin1Char(','), QLatin1Char('\t'))) << c << 0 << QString()
        << QStringList{"read as UTF-16LE text; its columns separated by tabs", "gate 12"} << 0;
    QTest::newRow("UTF-16 without it") << dry << utf16(site).mid(2) << c << 2 << "line 1"
        << QStringList{"UTF-16 text without the byte order mark"} << 0;
    QTest::newRow("semicolons") << dry << QString(site).replace(QLatin1Char(','), QLatin1Char(';')).toUtf8() << c << 0
        << QString() << QStringList{"its columns separated by semicolons", "dry run: 2 would be sent"} << 0;
    QTest::newRow("trailing empty columns") << dry
        << QByteArray("serial,ip,device_no,,,\n20-00-05-01,127.0.0.15,15,,,\n,,,,,\n20-00-06-01,127.0.0.16,16,,,\n") << c
        << 0 << QString() << QStringList{"line 4  serial=20-00-06-01  dry run"} << 0;
    QTest::newRow("neither UTF-8 nor GBK") << apply << QByteArray("serial,device_no\n20-00-05-01,7\n\x80\x80,8\n") << c
        << 2 << "line 3" << QStringList{"neither UTF-8 nor GBK"} << 0;
    QTest::newRow("not a text file") << apply << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << c << 2 << "line 3"
        << QStringList{"not a text file"} << 0;
    QTest::newRow("not CSV") << apply << QByteArray("serial,device_no\n20-00-05-01,\"7\n") << c << 2 << "line 2"
        << QStringList{"not CSV"} << 0;

    // ---- In the user's language; JSON in English whatever it is.
    QTest::newRow("a fault in Chinese") << apply << head + "20-00-05-01,127.0.0.15.9,,,,,\n" << "zh_CN.UTF-8" << 2
        << "第 2 行，ip 列" << QStringList{"127.0.0.15.9", "四"} << 0;
    // The language is still Chinese, yet the reason must be in English, so that programs reading
    // the JSON see one wording. The blamed cell is empty, and the text is looked for in the whole
    // output.
    QTest::newRow("... in English in JSON") << apply + QStringList{"--json"} << head + "20-00-05-01,127.0.0.15.9,,,,,\n"
        << "zh_CN.UTF-8" << 2 << QString() << QStringList{"\"why\":\"5 parts where an address has four"} << 0;

    // ---- netparams set: the same values, the same checks.
    QTest::newRow("set --ip of five parts") << set + QStringList{"--ip", "127.0.0.15.9"} << none << c << 2 << "--ip"
        << QStringList{"5 parts where an address has four"} << 0;
    QTest::newRow("set --mask 0.0.0.0") << set + QStringList{"--mask", "0.0.0.0"} << none << c << 2 << "--mask"
        << QStringList{"makes every address look local"} << 0;
    QTest::newRow("set --gateway-mac of seven groups") << set + QStringList{"--gateway-mac", "0:1:2:3:4:5:6"} << none << c
        << 2 << "--gateway-mac" << QStringList{"7 groups where a MAC has six"} << 0;
    QTest::newRow("set --flags of ten") << set + QStringList{"--flags", "0001010000"} << none << c << 2 << "--flags"
        << QStringList{"10 characters"} << 0;
    // Faults come in the order of the parameters, not of the command line: --port is given first,
    // but --mask is reported first, just as the mask column stands before the port.
    QTest::newRow("set --port 0 --mask with a gap") << set + QStringList{"--port", "0", "--mask", "255.0.255.0"} << none
        << c << 2 << "--mask" << QStringList{"--port '0'", "(2 fault(s))"} << 0;
    QTest::newRow("set without a gateway, the server elsewhere")
        << set + QStringList{"--gateway", "0.0.0.0", "--server", "10.1.1.1"} << none << c << 2 << "--gateway"
        << QStringList{"no gateway (0.0.0.0)"} << 0;
    QTest::newRow("set --ip of its gateway") << set + QStringList{"--ip", "127.0.0.1"} << none << c << 2 << "--ip"
        << QStringList{"the reader's gateway too"} << 0;
    QTest::newRow("set --ip a live reader holds") << set + QStringList{"--ip", "127.0.0.6"} << none << c << 2 << "--ip"
        << QStringList{"held by the reader 20-00-06-01"} << 0;
    // The arguments are written out because the shared list already names a reader by its serial,
    // and here the MAC has to be the name.
    QTest::newRow("set --mac of seven groups")
        << QStringList{"netparams", "set", "--mac", "16-88-20-00-05-01-02", "--device-no", "9"} << none << c << 2
        << "--mac" << QStringList{"7 groups where a MAC has six"} << 0;
    // One of the few rows that really send. The report pads device numbers to five digits, so 5
    // and 15 appear as 00005 and 00015.
    QTest::newRow("set by hardware serial, confirmed")
        << QStringList{"netparams", "set", "--serial", "48437F0000050199", "--device-no", "15"} << none << c << 0
        << QString() << QStringList{"confirmed", "device_no       00005 -> 00015"} << 1;
}

void TestCtlPlans::plans()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, plan);
    QFETCH(QString, lang);
    QFETCH(int, code);
    QFETCH(QString, blamed);
    QFETCH(QStringList, says);
    QFETCH(int, changed);

    // Each row starts its own readers, so the changes one row makes cannot reach the next, and the
    // counts below begin at zero.
    Sim sim({"--reader", "127.0.0.5-7", "--no-power-on"});
    // The tool must not start before the three readers listen, or it could report one as not
    // found, or miss that an address is held.
    QVERIFY(sim.waitListening(3));
    // Lives until the end of the function, so the plan is there while the tool runs and is removed
    // afterwards, also when a check returns early.
    QTemporaryDir dir;
    if (!plan.isNull()) {
        QFile f(dir.filePath(QStringLiteral("plan.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(plan);
        // Flushes the bytes to disk before another process opens the file.
        f.close();
        args << f.fileName();
    }
    // Port 0 lets the system pick a free port, so a run does not depend on a fixed one being
    // available.
    args += QStringList{"--bind", "127.0.0.1:0", "--seconds", "0.3", "--settle", "100"};

    const Run r = ctl(args, lang);
    const QString all = r.out + r.err;
    QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1\n%2").arg(r.code).arg(all)));
    if (!blamed.isEmpty()) {
        // The first fault comes first on standard error, after a word on
        // how the file was read.
        QStringList faults = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // These notices are not faults. At most one of each kind is dropped, and only from the
        // front, so a fault that follows them is still compared. "separated by" can stand on the
        // same line as "read as" or on one of its own.
        if (!faults.isEmpty() && faults.first().contains(QStringLiteral(": read as")))
            faults.removeFirst();
        if (!faults.isEmpty() && faults.first().contains(QStringLiteral("separated by")))
            faults.removeFirst();
        // A match anywhere in the line is enough, which allows for text before the place, such as
        // "warning: ".
        QVERIFY2(!faults.isEmpty() && faults.first().contains(blamed),
                 qPrintable(blamed + QStringLiteral(" first in:\n") + all));
    }
    for (const QString &part : says)
        QVERIFY2(all.contains(part), qPrintable(part + QStringLiteral(" in:\n") + all));
    if (code == 2)
        QVERIFY2(!all.contains(QStringLiteral("would be sent")), qPrintable(all));
    // Lets late events from the simulator arrive before they are counted. Without the pause, a
    // count of 0 could pass merely because it was taken too soon.
    QTest::qWait(100);
    QCOMPARE(sim.count("params_changed"), changed);
    // Stricter than the count above: a command could reach a reader and change nothing, which
    // would still leave params_changed at 0.
    if (changed == 0)
        QCOMPARE(sim.count("recv", {{"kind", "F9"}}), 0);
}

// No window is needed, so the test runs without a display. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCtlPlans)
#include "tst_ctl_plans.moc"
