// rfidctl's plan file and search ranges, without sockets: what a plan row
// changes, how a reader is named, and which addresses a range sweeps.
#include "ctl/plan.h"
#include "ctl/search.h"
#include "protocol/discovery.h"

#include <QtTest>

namespace {

DeviceRecord sample()
{
    // The worked example of a device information report, decoded.
    return *decodeDeviceInfo(QByteArray::fromHex(
        "F2C0A801E4FFFFFF0001990100C0A80101001122334455C0A8016466778899AABB022512345678A1B2C3D4E5F60708"));
}

} // namespace

class TestCtlPlan : public QObject
{
    Q_OBJECT

private slots:
    void acceptedPlans_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstId");
        QTest::addColumn<QStringList>("firstChanges");   // "column=value"
        QTest::newRow("plain") << QByteArray("serial,ip,device_no\n12-34-56-78,192.168.1.50,7\n") << 1
                               << "serial=12-34-56-78" << QStringList{"0=7", "1=192.168.1.50"};
        QTest::newRow("empty cell keeps") << QByteArray("serial,ip,device_no\n12-34-56-78,,7\n") << 1
                                          << "serial=12-34-56-78" << QStringList{"0=7"};
        QTest::newRow("quoted, CRLF, BOM") << QByteArray("\xEF\xBB\xBF" "mac,\"gateway\"\r\n\"16-88-12-34-56-78\",\"192.168.1.1\"\r\n") << 1
                                           << "mac=16-88-12-34-56-78" << QStringList{"4=192.168.1.1"};
        QTest::newRow("header case and blanks") << QByteArray(" Serial , Flags \n12345678,10010110\n") << 1
                                                << "serial=12345678" << QStringList{"8=10010110"};
        QTest::newRow("mixed names") << QByteArray("serial,mac,port\n12-34-56-78,,40000\n,F6-E5-D4-C3-B2-A1,40001\n") << 2
                                     << "serial=12-34-56-78" << QStringList{"3=40000"};
        QTest::newRow("no trailing newline") << QByteArray("serial,mask\n12-34-56-78,255.255.0.0") << 1
                                             << "serial=12-34-56-78" << QStringList{"2=255.255.0.0"};
    }
    void acceptedPlans()
    {
        QFETCH(QByteArray, csv);
        QFETCH(int, rows);
        QFETCH(QString, firstId);
        QFETCH(QStringList, firstChanges);
        const Plan plan = parsePlan(csv, QStringLiteral("plan.csv"));
        QVERIFY2(plan.faults.isEmpty(), qPrintable(plan.faults.value(0).text()));
        QCOMPARE(plan.rows.size(), rows);
        QCOMPARE(plan.rows.first().line, 2);
        QCOMPARE(plan.rows.first().id.text(), firstId);
        QStringList changes;
        for (auto it = plan.rows.first().changes.cbegin(); it != plan.rows.first().changes.cend(); ++it)
            changes << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
        QCOMPARE(changes, firstChanges);
    }

    void refusedPlans_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("more");   // the faults after the first, in order
        QTest::newRow("empty file") << QByteArray() << "plan.csv line 1: no header row" << QStringList();
        QTest::newRow("no name column") << QByteArray("ip\n192.168.1.5\n") << "plan.csv line 1: a plan names each reader"
                                        << QStringList();
        QTest::newRow("column twice") << QByteArray("serial,ip,ip\n") << "plan.csv line 1, column ip: named twice"
                                      << QStringList();
        QTest::newRow("header only") << QByteArray("serial,ip\n") << "plan.csv line 2: no reader in the plan"
                                     << QStringList();
        QTest::newRow("bad gateway mac") << QByteArray("serial,gateway_mac\n12345678,00-11-22\n")
                                         << "plan.csv line 2, column gateway_mac '00-11-22': 设备网关MAC输入错误！" << QStringList();
        QTest::newRow("bad device number") << QByteArray("serial,device_no\n12345678,65536\n")
                                           << "plan.csv line 2, column device_no '65536': 设备机号输入错误！" << QStringList();
        QTest::newRow("both names") << QByteArray("serial,mac,port\n12345678,16-88-12-34-56-78,1\n")
                                    << "plan.csv line 2, column mac '16-88-12-34-56-78': name the reader by serial or by mac, not both"
                                    << QStringList();
        QTest::newRow("missing last field") << QByteArray("serial,ip,port\n12345678,1.2.3.4\n")
                                            << "plan.csv line 2, column port: missing (the row has 2 of 3 fields)"
                                            << QStringList();
        QTest::newRow("unterminated quote") << QByteArray("serial,port\n\"12345678,1\n")
                                            << "plan.csv line 2: not CSV: a double quote where CSV allows none"
                                            << QStringList();
        QTest::newRow("a quote inside a field") << QByteArray("serial,port\n1234\"5678,1\n")
                                                << "plan.csv line 2: not CSV" << QStringList();
        QTest::newRow("not UTF-8") << QByteArray("serial,device_no\n12345678,7\n\xB1\xE0\xBA\xC5,8\n")
                                   << "plan.csv line 3: not UTF-8 text" << QStringList();
        QTest::newRow("not text") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)
                                  << "plan.csv line 3: not a text file" << QStringList();
        QTest::newRow("port 0") << QByteArray("serial,port\n12345678,0\n")
                                << "plan.csv line 2, column port '0': a reader cannot listen on port 0" << QStringList();
        QTest::newRow("mask with a gap") << QByteArray("serial,mask\n12345678,255.0.255.0\n")
                                         << "plan.csv line 2, column mask '255.0.255.0': not a subnet mask" << QStringList();
        // Every fault, each on its own line of the file: blank lines count.
        QTest::newRow("every fault listed") << QByteArray("serial,port,mask\n\n12345678,0,\n\n12345679,,255.0.255.0\n12-34-56-78,7,\n")
                                            << "plan.csv line 3, column port '0': a reader cannot listen on port 0"
                                            << QStringList{"plan.csv line 5, column mask '255.0.255.0': not a subnet mask",
                                                           "plan.csv line 6, column serial '12-34-56-78': names the reader of line 3 again"};
    }
    void refusedPlans()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        QFETCH(QStringList, more);
        const Plan plan = parsePlan(csv, QStringLiteral("plan.csv"));
        QVERIFY(plan.refused());
        QStringList texts;
        for (const PlanFault &f : plan.faults)
            texts << f.text();
        QVERIFY2(texts.first().startsWith(message), qPrintable(texts.join('\n')));
        QCOMPARE(texts.size(), 1 + more.size());
        for (int i = 0; i < more.size(); ++i)
            QVERIFY2(texts.at(i + 1).startsWith(more.at(i)), qPrintable(texts.join('\n')));
    }

    // The checks of a whole plan against the site the first search found: a
    // row is line N of the plan, the readers at 10.0.0.5-7 of a /24.
    void planChecks_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("faults");
        const QByteArray head("serial,ip,mask,port,gateway,server,device_no\n");
        QTest::newRow("a good plan") << head + "20-00-00-05,10.0.0.15,,,,,15\n20-00-00-06,10.0.0.16,,,,,16\n" << QStringList();
        QTest::newRow("the network address") << head + "20-00-00-05,10.0.0.0,,,,,\n"
            << QStringList{"plan.csv line 2, column ip '10.0.0.0': 10.0.0.0 is the network address of 10.0.0.0/24"};
        QTest::newRow("a mask that makes it the broadcast address") << head + "20-00-00-05,10.0.0.127,255.255.255.128,,,,\n"
            << QStringList{"plan.csv line 2, column ip '10.0.0.127': 10.0.0.127 is the broadcast address of 10.0.0.0/25"};
        QTest::newRow("two rows, one address and port") << head + "20-00-00-05,10.0.0.20,,,,,\n20-00-00-06,10.0.0.20,,,,,\n"
            << QStringList{"plan.csv line 3, column ip '10.0.0.20:39169': plan.csv line 2 leaves another reader at this address"};
        QTest::newRow("one address, two ports") << head + "20-00-00-05,10.0.0.20,,40000,,,\n20-00-00-06,10.0.0.20,,40001,,,\n"
            << QStringList();
        QTest::newRow("held by a reader the plan leaves") << head + "20-00-00-05,10.0.0.7,,,,,\n"
            << QStringList{"plan.csv line 2, column ip '10.0.0.7:39169': held by the reader 20-00-00-07 (device 00007)"};
        QTest::newRow("free once the plan moves its reader") << head + "20-00-00-05,10.0.0.7,,,,,\n20-00-00-07,10.0.0.17,,,,,\n"
            << QStringList();
        QTest::newRow("gateway away, server too") << head + "20-00-00-05,,,,192.168.9.1,192.168.9.9,\n"
            << QStringList{"plan.csv line 2, column gateway '192.168.9.1': outside the reader's subnet 10.0.0.0/24, and so is its server"};
        QTest::newRow("gateway away, server near: a warning") << head + "20-00-00-05,,,,192.168.9.1,10.0.0.1,\n"
            << QStringList{"warning: plan.csv line 2, column gateway '192.168.9.1': outside the reader's subnet"};
        QTest::newRow("one device number twice: a warning") << head + "20-00-00-05,,,,,,9\n20-00-00-06,,,,,,9\n"
            << QStringList{"warning: plan.csv line 3, column device_no '9': plan.csv line 2 gives this device number too"};
    }
    void planChecks()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, faults);
        Plan plan = parsePlan(csv, QStringLiteral("plan.csv"));
        QVERIFY2(!plan.refused(), qPrintable(plan.faults.value(0).text()));
        // Three readers at 10.0.0.5-7, device numbers 5-7, factory serials 20-00-00-05...
        QList<DeviceRecord> found;
        for (int n = 5; n <= 7; ++n) {
            QStringList f = sample().fields();
            f[0] = QStringLiteral("0000%1").arg(n);
            f[1] = QStringLiteral("10.0.0.%1").arg(n);
            f[2] = QStringLiteral("255.255.255.0");
            f[4] = QStringLiteral("10.0.0.1");
            f[6] = QStringLiteral("10.0.0.1");
            f[10] = QStringLiteral("20-00-00-0%1").arg(n);
            found << DeviceRecord::fromFields(f);
        }
        QList<FoundAddress> site;
        for (const DeviceRecord &r : found)
            site << FoundAddress{r, false};
        QList<PlannedReader> planned;
        for (const PlanRow &row : plan.rows) {
            for (int i = 0; i < found.size(); ++i) {
                if (row.id.matches(found.at(i))) {
                    site[i].inPlan = true;
                    planned << PlannedReader{&row, found.at(i), applied(found.at(i), row.changes)};
                }
            }
        }
        QStringList texts;
        for (const PlanFault &f : checkPlan(plan, planned, site, false))
            texts << f.text();
        QCOMPARE(texts.size(), faults.size());
        for (int i = 0; i < faults.size(); ++i)
            QVERIFY2(texts.at(i).startsWith(faults.at(i)), qPrintable(texts.join('\n')));
        if (!faults.isEmpty() && faults.first().contains(QStringLiteral("device number")))
            QVERIFY(checkPlan(plan, planned, site, true).isEmpty());
    }

    // Either serial and either MAC form name the same reader; dashes,
    // colons and case do not count.
    void readerNames_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("matches");
        QTest::newRow("factory serial") << "serial" << "12-34-56-78" << true;
        QTest::newRow("factory serial bare") << "serial" << "12345678" << true;
        QTest::newRow("hardware serial") << "serial" << "a1b2c3d4e5f60708" << true;
        QTest::newRow("mac, first form") << "mac" << "16:88:12:34:56:78" << true;
        QTest::newRow("mac, second form") << "mac" << "F6-E5-D4-C3-B2-A1" << true;
        QTest::newRow("a serial is no mac") << "mac" << "12-34-56-78" << false;
        QTest::newRow("another reader") << "serial" << "12-34-56-79" << false;
        QTest::newRow("a prefix is not enough") << "serial" << "12-34-56" << false;
    }
    void readerNames()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(bool, matches);
        const ReaderId id{kind, value};
        QVERIFY(id.valid());
        QCOMPARE(id.matches(sample()), matches);
    }

    // A change applied to the reader's own record gives the frame the
    // window would send for the row edited the same way.
    void appliedChangesMakeTheWindowsFrame()
    {
        QStringList edited = sample().fields();
        edited[1] = QStringLiteral("192.168.1.50");
        edited[8] = QStringLiteral("11111111");
        const DeviceRecord changed = applied(sample(), {{1, QStringLiteral("192.168.1.50")}, {8, QStringLiteral("11111111")}});
        QCOMPARE(netParamsFrame(changed).frame, netParamsFrame(DeviceRecord::fromFields(edited)).frame);
        QVERIFY(paramFieldError(1, QStringLiteral("192.168.1.50")).isEmpty());
        QCOMPARE(paramFieldError(3, QStringLiteral("70000")), QStringLiteral("设备端口输入错误！"));
        QVERIFY(paramFieldError(3, QStringLiteral("0")).contains(QStringLiteral("port 0")));
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<quint64>("count");
        QTest::newRow("/20") << "127.1.0.0/20" << "127.1.0.1" << quint64(4094);
        QTest::newRow("/24 from a host address") << "192.168.1.77/24" << "192.168.1.1" << quint64(254);
        QTest::newRow("/30") << "10.0.0.4/30" << "10.0.0.5" << quint64(2);
        QTest::newRow("/31: both") << "10.0.0.4/31" << "10.0.0.4" << quint64(2);
        QTest::newRow("/32 and bare") << "10.0.0.9" << "10.0.0.9" << quint64(1);
    }
    void ranges()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(quint64, count);
        const std::optional<Cidr> c = Cidr::parse(text);
        QVERIFY(c);
        QCOMPARE(ipv4Text(c->first()), first);
        QCOMPARE(c->count(), count);
    }

    void badRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("prefix 33") << "10.0.0.0/33";
        QTest::newRow("signed prefix") << "10.0.0.0/+8";
        QTest::newRow("three parts") << "10.0.0/24";
        QTest::newRow("a name") << "readers/24";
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
        QCOMPARE(requestCount(plan), quint64(1 + 1 + 254 + 2));
    }
};

QTEST_GUILESS_MAIN(TestCtlPlan)
#include "tst_ctl_plan.moc"
