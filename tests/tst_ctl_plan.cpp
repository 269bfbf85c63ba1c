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
        QString error;
        const QList<PlanRow> plan = parsePlan(csv, QStringLiteral("plan.csv"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(plan.size(), rows);
        QCOMPARE(plan.first().row, 2);
        QCOMPARE(plan.first().id.text(), firstId);
        QStringList changes;
        for (auto it = plan.first().changes.cbegin(); it != plan.first().changes.cend(); ++it)
            changes << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
        QCOMPARE(changes, firstChanges);
    }

    void refusedPlans_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty file") << QByteArray() << "plan.csv row 1: no header row";
        QTest::newRow("no name column") << QByteArray("ip\n192.168.1.5\n") << "plan.csv row 1: a plan names each reader";
        QTest::newRow("column twice") << QByteArray("serial,ip,ip\n") << "plan.csv row 1, column ip: named twice";
        QTest::newRow("header only") << QByteArray("serial,ip\n") << "plan.csv row 2: no reader in the plan";
        QTest::newRow("bad gateway mac") << QByteArray("serial,gateway_mac\n12345678,00-11-22\n")
                                         << "plan.csv row 2, column gateway_mac: '00-11-22': 设备网关MAC输入错误！";
        QTest::newRow("bad device number") << QByteArray("serial,device_no\n12345678,65536\n")
                                           << "plan.csv row 2, column device_no: '65536': 设备机号输入错误！";
        QTest::newRow("both names") << QByteArray("serial,mac,port\n12345678,16-88-12-34-56-78,1\n")
                                    << "plan.csv row 2, column mac: name the reader by serial or by mac, not both";
        QTest::newRow("missing last field") << QByteArray("serial,ip,port\n12345678,1.2.3.4\n")
                                            << "plan.csv row 2, column port: missing (the row has 2 of 3 fields)";
        QTest::newRow("unterminated quote") << QByteArray("serial,port\n\"12345678,1\n") << "plan.csv row 2:";
    }
    void refusedPlans()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        QString error;
        const QList<PlanRow> plan = parsePlan(csv, QStringLiteral("plan.csv"), &error);
        QVERIFY(plan.isEmpty());
        QVERIFY2(error.startsWith(message), qPrintable(error));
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
