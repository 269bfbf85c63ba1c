// rfidctl's plan file and search ranges, without sockets: how a file is read
// (its encoding, separator and columns), what a plan row changes, how a
// value is read whole or refused, how a reader is named and found by every
// one of its names, which addresses a range sweeps and how long it takes.
#include "ctl/output.h"
#include "ctl/plan.h"
#include "ctl/reader.h"
#include "ctl/search.h"
#include "protocol/devicerecord.h"

#include <QTextCodec>
#include <QtTest>

namespace {

DeviceInfoReport sample()
{
    // The worked example of a device information report, decoded.
    return *decodeDeviceInfo(QByteArray::fromHex(
        "F2C0A801E4FFFFFF0001990100C0A80101001122334455C0A8016466778899AABB022512345678A1B2C3D4E5F60708"));
}

// Three readers at 10.0.0.5-7 of a /24, device numbers 5-7, factory serials
// 20-00-00-05..., hardware serials A1B2C3D4E5F6070N, gateway and server 10.0.0.1.
QList<DeviceInfoReport> site()
{
    // Each reader starts as a copy of sample(), so what is not set here, such as port 39169, is
    // the same for all three. That is why messages about addresses in planChecks name that port.
    QList<DeviceInfoReport> found;
    for (int n = 5; n <= 7; ++n) {
        DeviceInfoReport r = sample();
        r.deviceNo = quint16(n);
        r.address = *Ipv4::parse(QStringLiteral("10.0.0.%1").arg(n));
        r.mask = *Ipv4::parse(QStringLiteral("255.255.255.0"));
        r.gateway = *Ipv4::parse(QStringLiteral("10.0.0.1"));
        r.server = r.gateway;
        // Seven fixed digits and one from n make the four bytes 20 00 00 05. This holds for n of
        // one digit only; a second digit would change the length of the serial.
        r.factorySerial = QByteArray::fromHex("2000000" + QByteArray::number(n));
        r.hardwareSerial = QByteArray::fromHex("A1B2C3D4E5F6070" + QByteArray::number(n));
        found << r;
    }
    return found;
}

// Keeps the order of the faults, since the tests compare them by position. A warning's text begins
// with "warning: ", which is how the expectations tell it from a refusal.
QStringList texts(const QList<PlanFault> &faults)
{
    QStringList out;
    for (const PlanFault &f : faults)
        out << f.text();
    return out;
}

} // namespace

// Qt Test runs each slot once for every row of the slot named like it with _data added, and once
// if there is none. The slots share no members: each builds its plan and readers afresh, so they
// can run alone or in any order.
class TestCtlPlan : public QObject
{
    Q_OBJECT

private slots:
    // Only the first reader of a plan is compared in detail; for the others the number of rows has
    // to do. A change is written as the column's number and the value read, for example 1 for ip
    // and 3 for port.
    void acceptedPlans_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstId");
        QTest::addColumn<QStringList>("firstChanges");   // "column=value"
        // The changes come in rising column number and not in the order of the file: device_no is
        // column 0 and stands ahead of ip, though the file names ip first.
        QTest::newRow("plain") << QByteArray("serial,ip,device_no\n12-34-56-78,192.168.1.50,7\n") << 1
                               << "serial=12-34-56-78" << QStringList{"0=7", "1=192.168.1.50"};
        // An empty cell makes no change at all, rather than a change to an empty value, so column
        // 1 is absent.
        QTest::newRow("empty cell keeps") << QByteArray("serial,ip,device_no\n12-34-56-78,,7\n") << 1
                                          << "serial=12-34-56-78" << QStringList{"0=7"};
        // The byte order mark must not stick to the first header name, or the column mac would not
        // be recognised. The quotes are taken off header and cells alike.
        QTest::newRow("quoted, CRLF, BOM") << QByteArray("\xEF\xBB\xBF" "mac,\"gateway\"\r\n\"16-88-12-34-56-78\",\"192.168.1.1\"\r\n") << 1
                                           << "mac=16-88-12-34-56-78" << QStringList{"4=192.168.1.1"};
        // Header names are matched without regard to case or surrounding blanks. The serial keeps
        // the form it has in the file, here without dashes.
        QTest::newRow("header case and blanks") << QByteArray(" Serial , Flags \n12345678,10010110\n") << 1
                                                << "serial=12345678" << QStringList{"8=10010110"};
        // A plan may name one reader by serial and the next by MAC, as long as each row leaves the
        // other cell empty.
        QTest::newRow("mixed names") << QByteArray("serial,mac,port\n12-34-56-78,,40000\n,F6-E5-D4-C3-B2-A1,40001\n") << 2
                                     << "serial=12-34-56-78" << QStringList{"3=40000"};
        QTest::newRow("no trailing newline") << QByteArray("serial,mask\n12-34-56-78,255.255.0.0") << 1
                                             << "serial=12-34-56-78" << QStringList{"2=255.255.0.0"};
        QTest::newRow("values in the record's form") << QByteArray("serial,ip,gateway_mac,device_no,port\n12345678,010.0.0.09,aa:bb:cc:dd:ee:ff,007,0100\n")
            << 1 << "serial=12345678" << QStringList{"0=7", "1=10.0.0.9", "3=100", "5=AA-BB-CC-DD-EE-FF"};
        // Columns without a name are accepted when their cells are empty, and a row of nothing but
        // separators is no reader, so the count stays 1.
        QTest::newRow("trailing empty columns and rows") << QByteArray("serial,ip,,,\n12345678,10.0.0.9,,,\n,,,,\n")
            << 1 << "serial=12345678" << QStringList{"1=10.0.0.9"};
        // With semicolons as separators the comma in the location is plain text. The location
        // itself is no change to the reader and so is not among the expected ones.
        QTest::newRow("semicolons") << QByteArray("serial;ip;location\n12345678;10.0.0.9;gate 1, north\n") << 1
                                    << "serial=12345678" << QStringList{"1=10.0.0.9"};
        QTest::newRow("tabs") << QByteArray("serial\tip\n12345678\t10.0.0.9\n") << 1 << "serial=12345678"
                              << QStringList{"1=10.0.0.9"};
        // The location's bytes are not valid UTF-8, so the file can only be read as GBK; the
        // address after that cell shows that the columns still line up.
        QTest::newRow("GBK") << QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("serial,location,ip\n12345678,一号门,10.0.0.9\n"))
                             << 1 << "serial=12345678" << QStringList{"1=10.0.0.9"};
        QTest::newRow("UTF-16BE with its mark") << QByteArray("\xFE\xFF") + QTextCodec::codecForName("UTF-16BE")->fromUnicode(
                                                         QStringLiteral("serial,ip\r\n12345678,10.0.0.9\r\n"))
                                                << 1 << "serial=12345678" << QStringList{"1=10.0.0.9"};
    }
    // Joins reading and naming: parsePlan must report no fault, and its first row must carry the
    // identity and changes the data row spells out.
    void acceptedPlans()
    {
        QFETCH(QByteArray, csv);
        QFETCH(int, rows);
        QFETCH(QString, firstId);
        QFETCH(QStringList, firstChanges);
        const Plan plan = parsePlan(csv, QStringLiteral("plan.csv"));
        // The message is worked out for a plan without faults too, so it uses value(0), which
        // gives a default fault for an empty list, and not first().
        QVERIFY2(plan.faults.isEmpty(), qPrintable(plan.faults.value(0).text()));
        QCOMPARE(plan.rows.size(), rows);
        QCOMPARE(plan.rows.first().line, 2);
        QCOMPARE(plan.rows.first().id.text(), firstId);
        QStringList changes;
        for (auto it = plan.rows.first().changes.cbegin(); it != plan.rows.first().changes.cend(); ++it)
            changes << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
        // The whole list is compared, so a change that nobody asked for fails the row just as a
        // missing one does.
        QCOMPARE(changes, firstChanges);
    }

    // The message is the start of the first fault, enough to fix its line, column and reason. An
    // empty third column means that exactly one fault is reported.
    void refusedPlans_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("more");   // the faults after the first, in order
        QTest::newRow("empty file") << QByteArray() << "plan.csv line 1: no header row" << QStringList();
        QTest::newRow("no name column") << QByteArray("ip\n192.168.1.5\n") << "plan.csv line 1: a plan names each reader"
                                        << QStringList();
        // The fault in the header stands alone: the file has no reader either, but that is not
        // reported on top of it.
        QTest::newRow("column twice") << QByteArray("serial,ip,ip\n") << "plan.csv line 1, column ip: named twice"
                                      << QStringList();
        QTest::newRow("header only") << QByteArray("serial,ip\n") << "plan.csv line 2: no reader in the plan"
                                     << QStringList();
        QTest::newRow("bad gateway mac") << QByteArray("serial,gateway_mac\n12345678,00-11-22\n")
                                         << "plan.csv line 2, column gateway_mac '00-11-22': 3 groups where a MAC has six"
                                         << QStringList();
        QTest::newRow("bad device number") << QByteArray("serial,device_no\n12345678,65536\n")
                                           << "plan.csv line 2, column device_no '65536': 65536 is over 65535" << QStringList();
        // A line break inside quotes is good CSV, so the row is read whole and it is the location
        // that is refused, at the line where the row begins.
        QTest::newRow("a location of two lines") << QByteArray("serial,location\n12345678,\"gate\n12\"\n")
                                                 << "plan.csv line 2, column location" << QStringList();
        // The two lines before are plain ASCII; the fault names the line with the bytes that fit
        // neither encoding, not the start of the file.
        QTest::newRow("neither UTF-8 nor GBK") << QByteArray("serial,device_no\n12345678,7\n\xFF\xFF,8\n")
                                               << "plan.csv line 3: neither UTF-8 nor GBK" << QStringList();
        // The escape character is caught before the cell is judged as a device number, and the
        // message does not repeat the cell, so the sequence never reaches a terminal through it.
        QTest::newRow("control characters") << QByteArray("serial,device_no\n12345678,7\x1B[2J\n")
                                            << "plan.csv line 2: not a text file (it holds control characters)"
                                            << QStringList();
        // The length is given because the text is full of zero bytes: ten characters of two bytes
        // each make 20. Without it the byte array would end after the first letter.
        QTest::newRow("UTF-16 without its mark") << QByteArray("s\0e\0r\0i\0a\0l\0,\0i\0p\0\n\0", 20)
                                                 << "plan.csv line 1: UTF-16 text without the byte order mark"
                                                 << QStringList();
        // Where a row fills both names the fault is put on the mac column, with the value found
        // there.
        QTest::newRow("both names") << QByteArray("serial,mac,port\n12345678,16-88-12-34-56-78,1\n")
                                    << "plan.csv line 2, column mac '16-88-12-34-56-78': name the reader by serial or by mac, not both"
                                    << QStringList();
        // A row that is too short is refused, unlike one with an empty last cell, which would
        // leave the port as it is.
        QTest::newRow("missing last field") << QByteArray("serial,ip,port\n12345678,1.2.3.4\n")
                                            << "plan.csv line 2, column port: missing (the row has 2 of 3 fields)"
                                            << QStringList();
        QTest::newRow("unterminated quote") << QByteArray("serial,port\n\"12345678,1\n")
                                            << "plan.csv line 2: not CSV: a double quote where CSV allows none"
                                            << QStringList();
        QTest::newRow("a quote inside a field") << QByteArray("serial,port\n1234\"5678,1\n")
                                                << "plan.csv line 2: not CSV" << QStringList();
        // Not UTF-8, clean GBK: read as GBK, so its cell is what is wrong.
        QTest::newRow("a GBK cell") << QByteArray("serial,device_no\n12345678,7\n\xB1\xE0\xBA\xC5,8\n")
                                    << "plan.csv line 3, column serial '编号': '编号' is not a serial" << QStringList();
        QTest::newRow("not text") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)
                                  << "plan.csv line 3: not a text file" << QStringList();
        QTest::newRow("port 0") << QByteArray("serial,port\n12345678,0\n")
                                << "plan.csv line 2, column port '0': a reader cannot listen on port 0" << QStringList();
        // Each part would pass as a part of a mask; it is the zero bits between the ones that make
        // it none.
        QTest::newRow("mask with a gap") << QByteArray("serial,mask\n12345678,255.0.255.0\n")
                                         << "plan.csv line 2, column mask '255.0.255.0': 255.0.255.0 is not a mask" << QStringList();
        // Every fault, each on its own line of the file: blank lines count.
        QTest::newRow("every fault listed") << QByteArray("serial,port,mask\n\n12345678,0,\n\n12345679,,255.0.255.0\n12-34-56-78,7,\n")
                                            << "plan.csv line 3, column port '0': a reader cannot listen on port 0"
                                            << QStringList{"plan.csv line 5, column mask '255.0.255.0': 255.0.255.0 is not a mask",
                                                           "plan.csv line 6, column serial '12-34-56-78': names the reader of line 3 again"};
    }
    // Matches the faults one by one, by their beginnings and in order.
    void refusedPlans()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        QFETCH(QStringList, more);
        const Plan plan = parsePlan(csv, QStringLiteral("plan.csv"));
        // refused() has to hold before the texts are looked at: it is what tells a plan that must
        // not be carried out, and it makes sure there is a first fault.
        QVERIFY(plan.refused());
        const QStringList got = texts(plan.faults);
        QVERIFY2(got.first().startsWith(message), qPrintable(got.join('\n')));
        // The count is compared before the loop, both to catch faults too many and to keep at(i +
        // 1) within the list.
        QCOMPARE(got.size(), 1 + more.size());
        for (int i = 0; i < more.size(); ++i)
            QVERIFY2(got.at(i + 1).startsWith(more.at(i)), qPrintable(got.join('\n')));
    }

    // The checks of a whole plan against the site the first search found: a
    // row is line N of the plan, the readers those of site().
    void planChecks_data()
    {
        // Each expected text is the beginning of one fault, and the list has to be complete: an
        // empty list means that the plan passes without even a warning.
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("faults");
        // All rows share this header, so each has the serial and six cells after it. The commas of
        // empty cells must stay, because a row with fewer fields is refused by parsePlan.
        const QByteArray head("serial,ip,mask,port,gateway,server,device_no\n");
        QTest::newRow("a good plan") << head + "20-00-00-05,10.0.0.15,,,,,15\n20-00-00-06,10.0.0.16,,,,,16\n" << QStringList();
        // The plan gives no mask, so the address is judged with the reader's own, 255.255.255.0.
        QTest::newRow("the network address") << head + "20-00-00-05,10.0.0.0,,,,,\n"
            << QStringList{"plan.csv line 2, column ip '10.0.0.0': 10.0.0.0 is the network address of 10.0.0.0/24"};
        // The mask of the same row counts, not the one the reader has now: under /25 the last part
        // has seven host bits, and 127 sets them all.
        QTest::newRow("a mask that makes it the broadcast address") << head + "20-00-00-05,10.0.0.127,255.255.255.128,,,,\n"
            << QStringList{"plan.csv line 2, column ip '10.0.0.127': 10.0.0.127 is the broadcast address of 10.0.0.0/25"};
        QTest::newRow("a new mask alone is blamed") << head + "20-00-00-07,,255.255.255.252,,,,\n"
            << QStringList{"plan.csv line 2, column mask '255.255.255.252': 10.0.0.7 is the broadcast address of 10.0.0.4/30",
                           "plan.csv line 2, column mask '255.255.255.252': the gateway 10.0.0.1 is outside"};
        // Neither row gives a port, so both readers keep 39169 and would share address and port.
        // The later row is blamed and points back to the earlier.
        QTest::newRow("two rows, one address and port") << head + "20-00-00-05,10.0.0.20,,,,,\n20-00-00-06,10.0.0.20,,,,,\n"
            << QStringList{"plan.csv line 3, column ip '10.0.0.20:39169': plan.csv line 2 leaves another reader at this address"};
        QTest::newRow("one address, two ports: a warning") << head + "20-00-00-05,10.0.0.20,,40000,,,\n20-00-00-06,10.0.0.20,,40001,,,\n"
            << QStringList{"warning: plan.csv line 3, column ip '10.0.0.20:40001': plan.csv line 2 leaves another reader at this address, on another port"};
        // A reader that the plan does not mention stays where it is, so its address counts as
        // taken.
        QTest::newRow("held by a reader the plan leaves") << head + "20-00-00-05,10.0.0.7,,,,,\n"
            << QStringList{"plan.csv line 2, column ip '10.0.0.7:39169': held by the reader 20-00-00-07 (device 00007)"};
        QTest::newRow("free once the plan moves its reader") << head + "20-00-00-05,10.0.0.7,,,,,\n20-00-00-07,10.0.0.17,,,,,\n"
            << QStringList();
        // With gateway and server both outside the subnet the reader could not reach its server,
        // so this is a refusal; the two findings are one fault, on the gateway column.
        QTest::newRow("gateway away, server too") << head + "20-00-00-05,,,,192.168.9.1,192.168.9.9,\n"
            << QStringList{"plan.csv line 2, column gateway '192.168.9.1': the gateway 192.168.9.1 is outside the reader's subnet 10.0.0.0/24, and so is its server"};
        // The server is in the reader's own subnet and needs no gateway to be reached, hence only
        // a warning.
        QTest::newRow("gateway away, server near: a warning") << head + "20-00-00-05,,,,192.168.9.1,10.0.0.1,\n"
            << QStringList{"warning: plan.csv line 2, column gateway '192.168.9.1': the gateway 192.168.9.1 is outside the reader's subnet"};
        QTest::newRow("a move away from the gateway is the address's fault") << head + "20-00-00-05,10.0.1.5,,,,,\n"
            << QStringList{"plan.csv line 2, column ip '10.0.1.5': the gateway 10.0.0.1 is outside the reader's subnet 10.0.1.0/24, and so is its server 10.0.0.1"};
        QTest::newRow("a server elsewhere, through the reader's gateway") << head + "20-00-00-05,,,,,172.16.0.1,\n"
            << QStringList();
        QTest::newRow("no gateway, the server away") << head + "20-00-00-05,,,,0.0.0.0,172.16.0.1,\n"
            << QStringList{"plan.csv line 2, column gateway '0.0.0.0': no gateway (0.0.0.0), and the server 172.16.0.1 is outside"};
        QTest::newRow("no gateway, the server near") << head + "20-00-00-05,,,,0.0.0.0,10.0.0.99,\n" << QStringList();
        QTest::newRow("its own gateway") << head + "20-00-00-05,10.0.0.1,,,,,\n"
            << QStringList{"plan.csv line 2, column ip '10.0.0.1': 10.0.0.1 is the reader's gateway too",
                           "plan.csv line 2, column ip '10.0.0.1': 10.0.0.1 is the reader's server too"};
        QTest::newRow("a new gateway at its own address") << head + "20-00-00-05,,,,10.0.0.5,,\n"
            << QStringList{"plan.csv line 2, column gateway '10.0.0.5': 10.0.0.5 is the reader's gateway too"};
        // The new address is compared with the servers of the other readers as the plan will leave
        // them, also when that server is set on a later line.
        QTest::newRow("another reader's server") << head + "20-00-00-05,10.0.0.50,,,,,\n20-00-00-06,,,,,10.0.0.50,\n"
            << QStringList{"plan.csv line 2, column ip '10.0.0.50': 10.0.0.50 is the server of plan.csv line 3"};
        // Reader 20-00-00-07 is not in the plan; its present address is enough to refuse a server
        // there.
        QTest::newRow("a server at a reader") << head + "20-00-00-05,,,,,10.0.0.7,\n"
            << QStringList{"plan.csv line 2, column server '10.0.0.7': the server 10.0.0.7 is the address of the reader 20-00-00-07"};
        // Under the reader's mask of /24, 255 sets all eight host bits.
        QTest::newRow("a server at the broadcast address: a warning") << head + "20-00-00-05,,,,,10.0.0.255,\n"
            << QStringList{"warning: plan.csv line 2, column server '10.0.0.255': the server 10.0.0.255 is the broadcast address"};
        // A shared device number does not stop the plan. The warning is on the second of the two
        // rows, and planChecks uses this row again to try the check's option.
        QTest::newRow("one device number twice: a warning") << head + "20-00-00-05,,,,,,9\n20-00-00-06,,,,,,9\n"
            << QStringList{"warning: plan.csv line 3, column device_no '9': plan.csv line 2 gives this device number too"};
        // A reader's own values got it answering the search: not judged.
        QTest::newRow("only what changes is judged") << head + "20-00-00-05,,,,,,15\n" << QStringList();
    }
    // Goes through the steps in the order they depend on each other: the plan is read, its rows
    // are matched to the readers found, and only then is the whole judged.
    void planChecks()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, faults);
        const Plan plan = parsePlan(csv, QStringLiteral("plan.csv"));
        QVERIFY2(!plan.refused(), qPrintable(plan.faults.value(0).text()));
        const QList<DeviceInfoReport> found = site();
        const Resolution resolution = resolveReaders(plan, found);
        // A serial that fits no single reader would show here, so a mistake in a data row is not
        // taken for a result of the checks.
        QVERIFY(resolution.faults.isEmpty());
        const QStringList got = texts(checkPlan(plan, found, resolution, CheckOptions{false}));
        QCOMPARE(got.size(), faults.size());
        for (int i = 0; i < faults.size(); ++i)
            QVERIFY2(got.at(i).startsWith(faults.at(i)), qPrintable(got.join('\n')));
        // The row with the doubled device number is checked a second time with the option set,
        // which must silence the warning. The other rows do not mention a device number in their
        // first fault.
        if (!faults.isEmpty() && faults.first().contains(QStringLiteral("device number")))
            QVERIFY(checkPlan(plan, found, resolution, CheckOptions{true}).isEmpty());
    }

    // Every name of a reader leads to it: two rows that name one reader, in
    // any of its names, and a name that fits two readers, are refused.
    void resolution_data()
    {
        // The numbers are positions in the list of site(): 0 is 20-00-00-05, 1 is 20-00-00-06 and
        // 2 is 20-00-00-07.
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QVector<int>>("readers");   // the reader each row names, -1 none
        QTest::addColumn<QString>("fault");
        // Three kinds of name in one plan: the factory serial, a MAC made of 16-88 and the factory
        // serial, and the hardware serial that ends in 07.
        QTest::newRow("each its own") << QByteArray("serial,mac\n20-00-00-05,\n,16-88-20-00-00-06\nA1B2C3D4E5F60707,\n")
                                      << QVector<int>{0, 1, 2} << QString();
        // The first row to name a reader keeps it. The second gets -1 and the fault, so no reader
        // is reached through two rows.
        QTest::newRow("factory and hardware serial") << QByteArray("serial\n20-00-00-05\nA1B2C3D4E5F60705\n")
            << QVector<int>{0, -1} << "plan.csv line 3, column serial 'A1B2C3D4E5F60705': names the reader that plan.csv line 2 names (serial=20-00-00-05), whose factory serial is 20-00-00-05";
        QTest::newRow("a serial and a MAC") << QByteArray("serial,mac\n,16:88:20:00:00:06\n20000006,\n")
            << QVector<int>{1, -1} << "plan.csv line 3, column serial '20000006': names the reader that plan.csv line 2 names";
        // A reader that was not found is no fault at this stage: the row just gets -1, which
        // leaves it to the caller to tell it from a row refused.
        QTest::newRow("no such reader") << QByteArray("serial\n20-00-00-09\n") << QVector<int>{-1} << QString();
    }
    void resolution()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QVector<int>, readers);
        QFETCH(QString, fault);
        const Plan plan = parsePlan(csv, QStringLiteral("plan.csv"));
        QVERIFY2(!plan.refused(), qPrintable(plan.faults.value(0).text()));
        const Resolution r = resolveReaders(plan, site());
        QCOMPARE(r.readerOfRow, readers);
        // One fault at most is expected, and none for a row without a text; comparing the count
        // first makes the call of first() below allowed.
        QCOMPARE(r.faults.size(), fault.isEmpty() ? 0 : 1);
        if (!fault.isEmpty())
            QVERIFY2(r.faults.first().text().startsWith(fault), qPrintable(r.faults.first().text()));
    }

    void aNameOfTwoReaders()
    {
        // Two readers that share a factory serial (a reader replaced by one
        // of the same batch, say): the serial names neither.
        QList<DeviceInfoReport> found = site();
        // Only the factory serial is copied; the hardware serials still differ, so these remain
        // two readers.
        found[1].factorySerial = found[0].factorySerial;
        const Plan plan = parsePlan("serial,device_no\n20-00-00-05,9\n", QStringLiteral("plan.csv"));
        const Resolution r = resolveReaders(plan, found);
        QCOMPARE(r.readerOfRow, QVector<int>{-1});
        // The whole text is compared here, not its beginning: it must list both readers found,
        // even though their factory serials read the same.
        QCOMPARE(texts(r.faults), QStringList{"plan.csv line 2, column serial '20-00-00-05': names 2 readers (factory "
                                              "serials 20-00-00-05, 20-00-00-05): name one by its factory serial"});
    }

    // A value is read whole or refused with what was found and what is
    // allowed; what is read is given in the record's own form.
    void fieldValues_data()
    {
        // In each row either the text or the problem is empty, so a refused value must give no
        // text that a caller could use by mistake.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");      // as read, or empty
        QTest::addColumn<QString>("problem");   // the start of the refusal, or empty
        QTest::newRow("an address") << Column::kIp << "192.168.1.31" << "192.168.1.31" << QString();
        // The zeros do not make the parts octal: 031 is 31, not 25.
        QTest::newRow("leading zeros") << Column::kIp << "192.168.001.031" << "192.168.1.31" << QString();
        QTest::newRow("five parts") << Column::kIp << "127.0.0.15.9" << QString() << "5 parts where an address has four";
        QTest::newRow("an empty part") << Column::kIp << "127.0..9" << QString() << "an empty part";
        QTest::newRow("a blank inside") << Column::kIp << "127.0.0. 9" << QString() << "' 9' is not a number";
        QTest::newRow("a sign") << Column::kIp << "127.0.0.+9" << QString() << "'+9' is not a number";
        QTest::newRow("over 255") << Column::kIp << "127.0.0.256" << QString() << "256 is over 255";
        // The part has twenty digits, more than a 64-bit number holds, and must still be called
        // too large instead of overflowing or being taken for no number.
        QTest::newRow("a huge part") << Column::kIp << "127.0.0.99999999999999999999" << QString() << "99999999999999999999 is over 255";
        QTest::newRow("multicast") << Column::kServer << "239.1.1.1" << QString() << "239.1.1.1 is a multicast address";
        QTest::newRow("everyone's broadcast") << Column::kGateway << "255.255.255.255" << QString() << "255.255.255.255 is reserved";
        QTest::newRow("no gateway") << Column::kGateway << "0.0.0.0" << "0.0.0.0" << QString();
        QTest::newRow("0.0.0.7 as a gateway") << Column::kGateway << "0.0.0.7" << QString() << "0.0.0.7 is in 0.0.0.0/8";
        QTest::newRow("no server") << Column::kServer << "0.0.0.0" << QString() << "0.0.0.0 is no server's address";
        // The rows from here to the /32 mask mark out the range: /8 and /30 are accepted, while /0
        // and /4 are too wide and /31 and /32 too narrow.
        QTest::newRow("a /8 mask") << Column::kMask << "255.0.0.0" << "255.0.0.0" << QString();
        QTest::newRow("a /30 mask") << Column::kMask << "255.255.255.252" << "255.255.255.252" << QString();
        QTest::newRow("a /0 mask") << Column::kMask << "0.0.0.0" << QString() << "0.0.0.0 as a mask";
        QTest::newRow("a /4 mask") << Column::kMask << "240.0.0.0" << QString() << "240.0.0.0 (/4) makes far more addresses look local";
        QTest::newRow("a /31 mask") << Column::kMask << "255.255.255.254" << QString() << "255.255.255.254 (/31) leaves no room";
        QTest::newRow("a /32 mask") << Column::kMask << "255.255.255.255" << QString() << "255.255.255.255 (/32) leaves no room";
        QTest::newRow("a mask with gaps") << Column::kMask << "255.255.0.255" << QString() << "255.255.0.255 is not a mask";
        QTest::newRow("a port") << Column::kPort << "39169" << "39169" << QString();
        QTest::newRow("port 0") << Column::kPort << "0" << QString() << "a reader cannot listen on port 0";
        QTest::newRow("port 65536") << Column::kPort << "65536" << QString() << "65536 is over 65535: a port is 1 to 65535";
        QTest::newRow("a port with a unit") << Column::kPort << "39169/udp" << QString() << "'39169/udp' is not a number: a port";
        // Unlike a port, a device number may be 0, and any number of leading zeros comes down to a
        // single 0.
        QTest::newRow("device number 0") << Column::kDeviceNo << "00000" << "0" << QString();
        QTest::newRow("device number 65535") << Column::kDeviceNo << "65535" << "65535" << QString();
        QTest::newRow("device number 65536") << Column::kDeviceNo << "65536" << QString() << "65536 is over 65535: a device number is 0 to 65535";
        QTest::newRow("a decimal device number") << Column::kDeviceNo << "7.0" << QString() << "'7.0' is not a number";
        // Dashes, colons or no separator at all are read as the same MAC, and each comes out in
        // upper case with dashes.
        QTest::newRow("a MAC with dashes") << Column::kGatewayMac << "aa-bb-cc-dd-ee-ff" << "AA-BB-CC-DD-EE-FF" << QString();
        QTest::newRow("a MAC with colons") << Column::kServerMac << "00:1a:2b:3c:4d:5e" << "00-1A-2B-3C-4D-5E" << QString();
        QTest::newRow("a bare MAC") << Column::kServerMac << "001A2B3C4D5E" << "00-1A-2B-3C-4D-5E" << QString();
        QTest::newRow("seven groups") << Column::kGatewayMac << "00-11-22-33-44-55-66" << QString() << "7 groups where a MAC has six";
        // Split at the dashes this still gives six groups, 00, 11, an empty one, 33, 44 and 55, so
        // the count is right and the empty group is what gets named.
        QTest::newRow("an empty group") << Column::kGatewayMac << "00-11--33-44-55" << QString() << "'' is not a hex pair";
        QTest::newRow("a group of one digit") << Column::kGatewayMac << "0-11-22-33-44-55" << QString() << "'0' is not a hex pair";
        QTest::newRow("eleven bare digits") << Column::kGatewayMac << "001A2B3C4D5" << QString() << "11 characters where a MAC";
        QTest::newRow("a MAC of no hex") << Column::kGatewayMac << "GG-11-22-33-44-55" << QString() << "'GG' is not a hex pair";
        QTest::newRow("flags") << Column::kFlags << "10010110" << "10010110" << QString();
        // An empty value is refused here, though an empty cell of a plan is accepted as no change:
        // that case has to be sorted out before a field is read.
        QTest::newRow("nothing") << Column::kPort << "" << QString() << "empty: give a value";
        QTest::newRow("flags of ten") << Column::kFlags << "1001011000" << QString() << "10 characters where the flags have eight";
        // Seven digits are not filled up with a leading zero, since that would shift every flag by
        // one place.
        QTest::newRow("flags of seven") << Column::kFlags << "0000010" << QString() << "7 characters";
        // Characters are counted from 1, so the 2 in 00000200 is character 6.
        QTest::newRow("a flag of 2") << Column::kFlags << "00000200" << QString() << "'2' (character 6) is neither 0 nor 1";
    }
    void fieldValues()
    {
        QFETCH(int, column);
        QFETCH(QString, value);
        QFETCH(QString, text);
        QFETCH(QString, problem);
        const FieldValue v = readParamField(column, value);
        // Compared for refused values too, where the text has to be empty.
        QCOMPARE(v.text, text);
        QVERIFY2(problem.isEmpty() ? v.ok() : v.problem.english().startsWith(problem), qPrintable(v.problem.english()));
        // What is read is what the window's frame builder takes as it is.
        if (v.ok())
            QVERIFY(netParamsFrame(applied(tableRow(site().first()), {{column, v.text}})).error.isEmpty());
    }

    // Either serial and either MAC form name the same reader; dashes,
    // colons and case do not count.
    void readerNames_data()
    {
        // The value is matched against sample(), and each value here is well formed: a row with
        // false is a name of some other reader, not a faulty one.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("matches");
        QTest::newRow("factory serial") << "serial" << "12-34-56-78" << true;
        QTest::newRow("factory serial bare") << "serial" << "12345678" << true;
        QTest::newRow("hardware serial") << "serial" << "a1b2c3d4e5f60708" << true;
        QTest::newRow("mac, first form") << "mac" << "16:88:12:34:56:78" << true;
        // This form is the first six bytes of the hardware serial, A1B2C3D4E5F6, in reverse order.
        QTest::newRow("mac, second form") << "mac" << "F6-E5-D4-C3-B2-A1" << true;
        QTest::newRow("another reader's mac") << "mac" << "16-88-12-34-56-79" << false;
        QTest::newRow("another reader") << "serial" << "12-34-56-79" << false;
        // Three of the four bytes of the factory serial make a name that can be read but fits
        // nobody; matching a part could pick the wrong reader.
        QTest::newRow("a prefix is not enough") << "serial" << "12-34-56" << false;
    }
    void readerNames()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(bool, matches);
        const ReaderId id{kind, value};
        // Checked apart from the match, so that a name refused outright does not pass for one that
        // merely does not fit.
        QVERIFY2(id.valid(), qPrintable(id.problem().english()));
        QCOMPARE(id.matches(sample()), matches);
    }

    // A change applied to the reader's own record gives the frame the
    // window would send for the row edited the same way.
    void appliedChangesMakeTheWindowsFrame()
    {
        // The two ways start from the same report: here its texts are edited by position, 1 for
        // the address and 8 for the flags, and below the same numbers serve as the keys of the
        // changes.
        QStringList edited = recordTexts(sample());
        edited[1] = QStringLiteral("192.168.1.50");
        edited[8] = QStringLiteral("11111111");
        const DeviceRecord changed =
            applied(tableRow(sample()), {{1, QStringLiteral("192.168.1.50")}, {8, QStringLiteral("11111111")}});
        // The frames are compared rather than the records, because the bytes are what a reader
        // would get.
        QCOMPARE(netParamsFrame(changed).frame, netParamsFrame(DeviceRecord::fromFields(edited)).frame);
    }

    // A reader that differs from its plan: the fields the plan sets that the
    // reader's record does not hold, by what the command would carry.
    void drift()
    {
        // The plan spells the reader's own values differently, 00001 for 1 and colons for dashes,
        // which must not count as drift.
        const Plan plan = parsePlan("serial,ip,device_no,gateway_mac\n12-34-56-78,192.168.1.228,00001,00:11:22:33:44:55\n",
                                    QStringLiteral("plan.csv"));
        QVERIFY(!plan.refused());
        QCOMPARE(differingFields(plan.rows.first(), sample()), QList<int>());
        DeviceInfoReport moved = sample();
        moved.address = *Ipv4::parse(QStringLiteral("192.168.1.229"));
        moved.deviceNo = 2;
        // The fields come in column order, device number before address, and the gateway MAC,
        // which still agrees, is left out. The parentheses keep the comma in the braces from
        // splitting the macro's arguments.
        QCOMPARE(differingFields(plan.rows.first(), moved), (QList<int>{Column::kDeviceNo, Column::kIp}));
    }

    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds") << 45.0 << "45 s";
        // Below an hour the seconds are rounded: 167.8 is 2 minutes and 47.8 seconds, shown as 48.
        QTest::newRow("minutes") << 167.8 << "2 min 48 s";
        // From an hour on the minutes are cut, not rounded: 4194.3 seconds are 1 hour and 9.9
        // minutes, shown as 09.
        QTest::newRow("an hour") << 4194.3 << "1 h 09 min";
        // Hours are the largest unit, so a whole day stays 24 h.
        QTest::newRow("a day") << 86400.0 << "24 h 00 min";
    }
    void durations()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(durationText(seconds), text);
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<quint64>("count");
        // A /20 holds 4096 addresses; without the network and broadcast addresses 4094 are left,
        // beginning at .1.
        QTest::newRow("/20") << "127.1.0.0/20" << "127.1.0.1" << quint64(4094);
        QTest::newRow("/24 from a host address") << "192.168.1.77/24" << "192.168.1.1" << quint64(254);
        QTest::newRow("/30") << "10.0.0.4/30" << "10.0.0.5" << quint64(2);
        // Two addresses leave none to set aside for network and broadcast, so both are swept and
        // the first is the range's own start.
        QTest::newRow("/31: both") << "10.0.0.4/31" << "10.0.0.4" << quint64(2);
        // An address without a prefix is a range of one, the address itself.
        QTest::newRow("/32 and bare") << "10.0.0.9" << "10.0.0.9" << quint64(1);
    }
    void ranges()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(quint64, count);
        const std::optional<Cidr> c = Cidr::parse(text);
        // parse gives an empty optional for what it refuses, so this comes before c is
        // dereferenced.
        QVERIFY(c);
        QCOMPARE(ipv4Text(c->first()), first);
        QCOMPARE(c->count(), count);
    }

    // Each of these must be refused as a whole: a range guessed from a half-read text would send
    // requests to addresses nobody asked for.
    void badRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("prefix 33") << "10.0.0.0/33";
        QTest::newRow("signed prefix") << "10.0.0.0/+8";
        QTest::newRow("three parts") << "10.0.0/24";
        QTest::newRow("a name") << "readers/24";
        // A slash with nothing after it is not the same as no slash, which stands for a single
        // address.
        QTest::newRow("empty prefix") << "10.0.0.0/";
    }
    void badRanges()
    {
        QFETCH(QString, text);
        QVERIFY(!Cidr::parse(text));
    }

    void sweepOrder()
    {
        SearchPlan plan;
        plan.broadcast = true;
        plan.unicast << Destination{QStringLiteral("10.0.0.9"), 39169};
        plan.subnets << *Cidr::parse(QStringLiteral("10.0.1.0/24")) << *Cidr::parse(QStringLiteral("10.0.2.0/30"));
        // Each part adds its own requests: one for the broadcast, one for the single address, 254
        // for the /24 and 2 for the /30, 258 in all.
        QCOMPARE(requestCount(plan), quint64(1 + 1 + 254 + 2));
    }
};

// Runs the slots under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCtlPlan)
#include "tst_ctl_plan.moc"
