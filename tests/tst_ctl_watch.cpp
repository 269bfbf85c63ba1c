// The watch's state without sockets or clock: what a sequence of answers,
// rounds and card reports makes of a site (events, states, drift, counts),
// its plan with locations, its size after readers come and go, and the
// table and metrics made of it. Each case is a row.
#include "cli/textwidth.h"
#include "ctl/output.h"
#include "ctl/watchmetrics.h"
#include "ctl/watchstate.h"
#include "ctl/watchtable.h"
#include "protocol/cardreports.h"
#include "protocol/format.h"

#include <QtTest>

namespace {

constexpr qint64 kStart = 1800000000000;   // ms since the epoch

DeviceInfoReport readerParams(int n)
{
    DeviceInfoReport r;
    r.address = Ipv4::fromValue(0x7F000000u | quint32(n));
    r.mask = *Ipv4::parse(QStringLiteral("255.255.255.0"));
    r.port = kReaderPort;
    r.deviceNo = quint16(n);
    r.gateway = *Ipv4::parse(QStringLiteral("127.0.0.1"));
    r.gatewayMac = QByteArray::fromHex("020000000001");
    r.server = *Ipv4::parse(QStringLiteral("127.0.0.1"));
    r.serverMac = QByteArray::fromHex("020000000002");
    r.flagsHigh = 0x05;
    r.factorySerial = QByteArray::fromHex("2000") + char(n) + char(1);
    r.hardwareSerial = QByteArray::fromHex("48437F0000") + char(n) + QByteArray::fromHex("0199");
    return r;
}

Destination at(int n)
{
    return Destination{Ipv4::fromValue(0x7F000000u | quint32(n)).text(), kReaderPort};
}

// The card number is fixed, so two reports with the same reader, packet number and kind are the
// same bytes. The C step of run() relies on that to make a repeat.
QByteArray cardReport(int n, int packet, quint8 kind = Kind::IcCard)
{
    CardReport c;
    c.kind = kind;
    c.address = Ipv4::fromValue(0x7F000000u | quint32(n));
    c.deviceNo = quint16(n);
    c.packet = quint16(packet);
    c.cardNumber = 0x12345678;
    return encode(c);
}

// Runs a script of steps, one second apart:
//   aN            reader N answers a probe (round trip 1 ms)
//   aN:FIELD=V    ... with a field of its parameters changed (server, device)
//   r             the round ends
//   cN / dN       reader N sends a new C1 / CF report
//   CN            reader N sends its last report again
// and gives the events as "kind:device[:fields]".
QStringList run(WatchState &state, const QString &script, qint64 *clock = nullptr)
{
    qint64 now = kStart;
    // Last packet number sent, by reader. c and d raise it first, so each is a new report; C sends
    // it unraised.
    QHash<int, int> packets;
    QHash<int, DeviceInfoReport> params;
    QStringList events;
    for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        now += 1000;
        const QChar verb = step.at(0);
        const int n = step.mid(1).section(QLatin1Char(':'), 0, 0).toInt();
        if (verb == QLatin1Char('a')) {
            DeviceInfoReport p = params.value(n, readerParams(n));
            // What follows the first colon. "server=" and "device=" are both 7 characters long,
            // hence mid(7) below.
            const QString change = step.section(QLatin1Char(':'), 1);
            if (change.startsWith(QLatin1String("server=")))
                p.server = *Ipv4::parse(change.mid(7));
            else if (change.startsWith(QLatin1String("device=")))
                p.deviceNo = quint16(change.mid(7).toInt());
            params[n] = p;
            state.answered(p, at(n), 0.001, now);
        } else if (verb == QLatin1Char('r')) {
            state.roundEnded(now);
        } else if (verb == QLatin1Char('c') || verb == QLatin1Char('d')) {
            state.reported(cardReport(n, ++packets[n], verb == QLatin1Char('c') ? Kind::IcCard : Kind::IcCardLeave), at(n),
                           now);
        } else if (verb == QLatin1Char('C')) {
            state.reported(cardReport(n, packets[n]), at(n), now);
        }
        // Taken after each step, so events stand in script order and each is named by the
        // parameters its reader holds right then: a change of device number to 77 reads
        // "changed:77:device_no".
        for (const WatchEvent &e : state.takeEvents()) {
            const WatchedReader &r = state.readers()[size_t(e.reader)];
            // A planned reader that never answered has no parameters; its plan row's identifier
            // names it, as in "down:20-00-06-01".
            QString text = QLatin1String(eventName(e.kind)) + QLatin1Char(':')
                           + (r.params ? QString::number(r.params->deviceNo) : state.plan().rows.at(r.planRow).id.value);
            QStringList fields;
            for (int c : e.columns)
                fields << recordKeys().at(c);
            if (!fields.isEmpty())
                text += QLatin1Char(':') + fields.join(QLatin1Char(','));
            events << text;
        }
    }
    if (clock)
        *clock = now;
    return events;
}

// For plans a test expects to be good. A fault does not stop it but shows as a warning, which
// helps to explain a comparison that fails afterwards. planLocations() calls parsePlan() itself
// because faults are its subject.
Plan plan(const QByteArray &csv)
{
    const Plan p = parsePlan(csv, QStringLiteral("plan.csv"));
    for (const PlanFault &f : p.faults)
        qWarning() << f.text();
    return p;
}

} // namespace

class TestCtlWatch : public QObject
{
    Q_OBJECT

private slots:
    void events_data();
    void events();
    void counts_data();
    void counts();
    void planLocations_data();
    void planLocations();
    void readersThatComeAndGoGrowNothing();
    void readersBeyondTheMostAreRefused();
    void troubleFirstAndWideCharactersAligned();
    void metricsNameEveryReader();
    void plannedLabelsStayPut_data();
    void plannedLabelsStayPut();
};

// In these scripts an answer takes effect at once, while silence counts at an r: a reader that has
// not answered since the r before goes down there.
void TestCtlWatch::events_data()
{
    QTest::addColumn<QByteArray>("planCsv");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("states");   // each reader in order: u up, D down, ? unknown

    const QByteArray none;
    QTest::newRow("readers found") << none << "a5 a6 r" << QStringList{"up:5", "up:6"} << "uu";
    QTest::newRow("a reader stops answering") << none << "a5 a6 r a5 r" << QStringList{"up:5", "up:6", "down:6"} << "uD";
    // The first r closes the round the reader answered in, the second a round without an answer,
    // which gives the down. The last two add no event.
    QTest::newRow("down once, not every round") << none << "a5 r r r r" << QStringList{"up:5", "down:5"} << "D";
    QTest::newRow("and back") << none << "a5 r r a5 r" << QStringList{"up:5", "down:5", "back:5"} << "u";
    QTest::newRow("answering twice a round is one answer") << none << "a5 a5 r a5 r" << QStringList{"up:5"} << "u";
    QTest::newRow("parameters changed by hand")
        << none << "a5 r a5:server=127.0.0.9 r" << QStringList{"up:5", "changed:5:server"} << "u";
    // One entry and no second "up": a reader is not told apart by its device number.
    QTest::newRow("a new device number is the same reader")
        << none << "a5 r a5:device=77 r" << QStringList{"up:5", "changed:77:device_no"} << "u";

    const QByteArray planned("serial,ip,server,location\n20-00-05-01,127.0.0.5,127.0.0.1,Gate 12\n"
                             "20-00-06-01,127.0.0.6,127.0.0.1,Gate 13\n");
    QTest::newRow("a plan: all as planned") << planned << "a5 a6 r" << QStringList{"up:5", "up:6"} << "uu";
    // Planned readers are listed from the start, before they answer, and stay unknown until a
    // round ends without them.
    QTest::newRow("a planned reader before the first round ends") << planned << "a5" << QStringList{"up:5"} << "u?";
    QTest::newRow("a planned reader never answers")
        << planned << "a5 r a5 r" << QStringList{"up:5", "down:20-00-06-01"} << "uD";
    QTest::newRow("a reader in no plan") << planned << "a5 a6 a7 r" << QStringList{"up:5", "up:6", "unexpected:7"} << "uuu";
    // Two comparisons, two events: "changed" is against the reader's own last answer, "drifted"
    // against the plan row.
    QTest::newRow("drift from the plan, field by field")
        << planned << "a5 a6 r a5 a6:server=127.0.0.9 r"
        << QStringList{"up:5", "up:6", "changed:6:server", "drifted:6:server"} << "uu";
    // Reader 6's first answer has nothing earlier to differ from, so it drifts without a change.
    // Setting the server right is both a change and the end of the drift.
    QTest::newRow("drift set right again")
        << planned << "a5 a6:server=127.0.0.9 r a5 a6:server=127.0.0.1 r"
        << QStringList{"up:5", "up:6", "drifted:6:server", "changed:6:server", "drift_cleared:6"} << "uu";
    // The plan says 5 where the reader's form is 00005, and the serial is typed without dashes;
    // neither may count as drift.
    QTest::newRow("a plan's device number reads as the reader writes it")
        << QByteArray("serial,device_no\n20000501,5\n") << "a5 r" << QStringList{"up:5"} << "u";
    // The MAC is 16-88 followed by the factory serial 20-00-05-01, so it fits reader 5 although
    // readerParams() sets no MAC. The plan's device number 9 against the reader's 5 is the drift.
    QTest::newRow("named by MAC") << QByteArray("mac,device_no\n16-88-20-00-05-01,9\n") << "a5 r"
                                  << QStringList{"up:5", "drifted:5:device_no"} << "u";
}

void TestCtlWatch::events()
{
    QFETCH(QByteArray, planCsv);
    QFETCH(QString, script);
    QFETCH(QStringList, events);
    QFETCH(QString, states);

    // The rows with `none` hold a null array: they run without a plan, and nothing is parsed for
    // them.
    WatchState state(planCsv.isNull() ? Plan() : plan(planCsv));
    const QStringList said = run(state, script);
    QVERIFY2(said == events, qPrintable(said.join(QLatin1Char(' '))));
    QString got;
    for (const WatchedReader &r : state.readers())
        got += r.state == WatchedReader::State::Up ? QLatin1Char('u') : r.state == WatchedReader::State::Down ? QLatin1Char('D') : QLatin1Char('?');
    QCOMPARE(got, states);
    // What the head, the metrics and the summary count.
    const WatchCounts n = state.counts();
    QCOMPARE(QList<int>({n.up, n.down, n.unknown}),
             QList<int>({int(states.count(QLatin1Char('u'))), int(states.count(QLatin1Char('D'))), int(states.count(QLatin1Char('?')))}));
}

void TestCtlWatch::counts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<int>>("reports");   // reader 5's C1, D1, CF, DF
    QTest::addColumn<int>("repeats");
    QTest::addColumn<int>("unattributed");

    QTest::newRow("a card comes and goes") << "a5 c5 d5" << QList<int>{1, 0, 1, 0} << 0 << 0;
    // Packet number 1 goes out three times: the first counts as a report, the other two as
    // repeats.
    QTest::newRow("an acknowledgement lost twice") << "a5 c5 C5 C5" << QList<int>{1, 0, 0, 0} << 2 << 0;
    // Reader 5 sends packets 1 and 2, so its second c is new, with reader 6's report in between.
    QTest::newRow("another reader's report between is no repeat") << "a5 a6 c5 c6 c5" << QList<int>{2, 0, 0, 0} << 0 << 0;
    // Reader 7 is not known, so its two reports go to the health figures and leave reader 5's
    // counts at zero.
    QTest::newRow("a reader that never answered a probe") << "a5 c7 c7" << QList<int>{0, 0, 0, 0} << 0 << 2;
}

void TestCtlWatch::counts()
{
    QFETCH(QString, script);
    QFETCH(QList<int>, reports);
    QFETCH(int, repeats);
    QFETCH(int, unattributed);

    WatchState state;
    qint64 now = 0;
    run(state, script, &now);
    // Each script starts with a5 and there is no plan, so the first reader is reader 5.
    const WatchedReader &r = state.readers().front();
    for (int k = 0; k < kCardKinds; ++k)
        QCOMPARE(int(r.reports[size_t(k)]), reports.at(k));
    QCOMPARE(int(r.repeats), repeats);
    QCOMPARE(int(r.reportsLastMinute(now)), reports.at(0) + reports.at(1) + reports.at(2) + reports.at(3));
    QCOMPARE(int(r.repeatsLastMinute(now)), repeats);
    // 61 s after the last step puts even the newest report outside the minute.
    QCOMPARE(int(r.reportsLastMinute(now + 61000)), 0);   // a minute later the rate is gone, the counts stay
    QCOMPARE(int(state.health().reportsUnattributed), unattributed);
}

void TestCtlWatch::planLocations_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("locations");   // by row
    QTest::addColumn<QStringList>("faults");      // the plan reader's, with their lines

    QTest::newRow("no location column") << QByteArray("serial,ip\n20-00-05-01,127.0.0.5\n") << QStringList{""} << QStringList();
    QTest::newRow("Chinese locations") << QByteArray("serial,location,ip\n20-00-05-01,东门 闸机 12,127.0.0.5\n20-00-06-01,,127.0.0.6\n")
                                       << QStringList{"东门 闸机 12", ""} << QStringList();
    QTest::newRow("a location with a comma, quoted")
        << QByteArray("location,serial\n\"Hall, east door\",20-00-05-01\n20-00-06-01x,20-00-06-01\n")
        << QStringList{"Hall, east door", "20-00-06-01x"} << QStringList();
    // A table row, a metric label and a JSON value each hold one line.
    QTest::newRow("a location of two lines is refused, on the line it starts")
        << QByteArray("location,serial\n\"Hall,\ndoor\",20-00-05-01\n") << QStringList()
        << QStringList{"plan.csv line 2, column location", "one line of text"};
    QTest::newRow("faults keep their lines")
        << QByteArray("serial,location,port\n\n20-00-05-01,A,0\n20-00-06-01,B,99999\n") << QStringList()
        << QStringList{"line 3, column port '0'", "line 4, column port '99999'"};
    // Left in, the mark would become part of the first column's name, and location would not be
    // recognised.
    QTest::newRow("a byte order mark") << QByteArray("\xEF\xBB\xBFlocation,serial\nGate,20-00-05-01\n") << QStringList{"Gate"}
                                       << QStringList();
    QTest::newRow("an unknown column is still named")
        << QByteArray("serial,location,colour\n20-00-05-01,A,red\n") << QStringList() << QStringList{"column colour"};
}

void TestCtlWatch::planLocations()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, locations);
    QFETCH(QStringList, faults);

    const Plan p = parsePlan(csv, QStringLiteral("plan.csv"));
    QStringList said;
    for (const PlanFault &f : p.faults)
        said << f.text();
    for (const QString &f : faults)
        QVERIFY2(said.join(QLatin1Char('\n')).contains(f), qPrintable(said.join(QLatin1Char('\n'))));
    // A plan with expected faults ends here; its locations are not compared, which is why those
    // rows list none.
    if (!faults.isEmpty())
        return;
    QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
    QStringList got;
    for (const PlanRow &r : p.rows)
        got << r.location;
    QCOMPARE(got, locations);
}

void TestCtlWatch::readersThatComeAndGoGrowNothing()
{
    WatchState state;
    qint64 now = kStart;
    for (int n = 1; n <= 50; ++n)
        state.answered(readerParams(n), at(n), 0.001, now);
    state.roundEnded(now);
    // Drops the 50 "up" events, so the first cycle's count starts from nothing.
    state.takeEvents();
    // Each reader vanishes and returns 200 times, at another address and
    // with other parameters each time, and reports cards meanwhile.
    for (int cycle = 0; cycle < 200; ++cycle) {
        now += 1000;
        // No answer has come since the last round ended, so this one takes all 50 readers down.
        state.roundEnded(now);
        for (int n = 1; n <= 50; ++n) {
            DeviceInfoReport p = readerParams(n);
            p.address = Ipv4::fromValue(0x7F000000u | quint32(n + 100 * (cycle % 2)));
            // Makes cycle 0 a change too, where the address is still the first one: the device
            // number goes from n to 0.
            p.deviceNo = quint16(cycle);
            state.answered(p, at(n + 100 * (cycle % 2)), 0.001, now);
            state.reported(cardReport(n, cycle), at(n + 100 * (cycle % 2)), now);
        }
        // Closes the round with the answers in it, so that the next cycle's first round end finds
        // silence.
        state.roundEnded(now);
        QCOMPARE(state.takeEvents().size(), size_t(150));   // down, back and changed for each
    }
    QCOMPARE(state.readers().size(), size_t(50));
    for (const WatchedReader &r : state.readers()) {
        // One for each cycle: two rounds end in a cycle, but just one of them without answers.
        QCOMPARE(int(r.failures), 200);
        // Nine bytes after 200 reports: each header takes the place of the one before.
        QCOMPARE(r.lastHeader.size(), 9);
    }
}

void TestCtlWatch::readersBeyondTheMostAreRefused()
{
    WatchState state(Plan(), 100);
    for (int n = 1; n <= 250; ++n) {
        // n % 250 turns reader 250's number into 0. The factory serial is then set from n itself,
        // so that the 250 readers are distinct: 30-00-00-01 to 30-00-00-FA.
        DeviceInfoReport p = readerParams(n % 250);
        p.factorySerial = QByteArray::fromHex("30000000");
        p.factorySerial[3] = char(n);
        p.factorySerial[2] = char(n >> 8);
        state.answered(p, at(n), 0.001, kStart);
    }
    QCOMPARE(state.readers().size(), size_t(100));
    QCOMPARE(int(state.health().readersRefused), 150);
}

void TestCtlWatch::troubleFirstAndWideCharactersAligned()
{
    // The plan's order is 5, 6, 7 and its middle row goes down, so finding that row first shows
    // that the table reorders. Two locations are Chinese, whose characters take two columns each
    // on a terminal.
    WatchState state(plan("serial,location\n20-00-05-01,东门闸机\n20-00-06-01,Gate 13\n20-00-07-01,西门 7 号\n"));
    qint64 now = 0;
    run(state, "a5 a6 a7 r a5 a7 r", &now);   // 6 went down
    WatchHead head;
    head.nowMs = now;
    const QList<TableLine> lines = watchTable(state, head);
    int title = 0;
    while (!lines.at(title).text.contains(QLatin1String("LOCATION")))
        ++title;
    QVERIFY(lines.at(title + 1).text.contains(QLatin1String("Gate 13")));
    QCOMPARE(lines.at(title + 1).style, TableLine::Trouble);
    // The device column starts at one display column on every row.
    const auto deviceColumn = [](const QString &line, const QString &device) {
        // Measures the text before the device in display columns; counting characters would be off
        // by one for each Chinese character in the location.
        return displayWidth(line.left(line.indexOf(device)));
    };
    const int column = deviceColumn(lines.at(title).text, QStringLiteral("DEVICE"));
    for (int i = title + 1; i < lines.size(); ++i) {
        // Reads the row's own device number, "0000" and the digit after it, such as "00005", so
        // the loop need not know the order of the rows.
        const QString device = QStringLiteral("0000") + lines.at(i).text.mid(lines.at(i).text.indexOf(QLatin1String("0000")) + 4, 1);
        QCOMPARE(deviceColumn(lines.at(i).text, device), column);
    }
}

void TestCtlWatch::metricsNameEveryReader()
{
    // Unquoted, the location is Gate "12"\east, with two characters that a metric label has to
    // escape. Reader 9 is planned but does not answer; reader 6 answers but is not planned.
    WatchState state(plan("serial,server,location\n20-00-05-01,127.0.0.1,\"Gate \"\"12\"\"\\east\"\n20-00-09-01,,Hall\n"));
    // Reader 5 drifts in its server, then sends one new report and one repeat; the r leaves reader
    // 9 down.
    run(state, "a5:server=127.0.0.9 a6 r c5 C5");
    MetricsContext context;
    context.listening = true;
    const QString text = QString::fromStdString(metricsText(state, context));
    // Device and address are empty although the reader answered: the labels come from the plan
    // row, which gives neither.
    const QString id5 = QStringLiteral(R"(serial="20-00-05-01",device="",address="",location="Gate \"12\"\\east")");
    for (const QString &line : {
             QStringLiteral("rfid_reader_up{%1} 1").arg(id5),
             QStringLiteral("rfid_reader_drift{%1,field=\"server\"} 1").arg(id5),
             QStringLiteral("rfid_reader_card_reports_total{%1,kind=\"C1\"} 1").arg(id5),
             QStringLiteral("rfid_reader_repeated_reports_total{%1} 1").arg(id5),
             QStringLiteral("rfid_reader_planned{%1} 1").arg(id5),
             QStringLiteral(R"(rfid_reader_info{%1,device_no="00005",ip="127.0.0.5",port="39169",factory_serial="20-00-05-01",mask="255.255.255.0",gateway="127.0.0.1",server="127.0.0.9",mac="16-88-20-00-05-01",hardware_serial="48437F0000050199",flags="00010100"} 1)").arg(id5),
             QStringLiteral(R"(rfid_reader_up{serial="20-00-09-01",device="",address="",location="Hall"} 0)"),
             QStringLiteral(R"(rfid_reader_planned{serial="20-00-06-01",device="00006",address="127.0.0.6:39169",location=""} 0)"),
             QStringLiteral(R"(rfid_watch_readers{state="down"} 1)"),
             QStringLiteral("rfid_watch_unexpected_readers 1"),
         })
        QVERIFY2(text.contains(line + QLatin1Char('\n')), qPrintable(line + QStringLiteral("\nnot in:\n") + text));
}

// The labels must be the same before and after the answer, or a series would break off and another
// start when a reader is first heard.
void TestCtlWatch::plannedLabelsStayPut_data()
{
    QTest::addColumn<QByteArray>("planCsv");
    QTest::addColumn<int>("readerPort");
    QTest::addColumn<QString>("labels");   // the planned reader's, before it answers and after

    QTest::newRow("a factory serial as typed, in the reader's form")
        << QByteArray("serial,location\n20000501,Gate\n") << int(kReaderPort)
        << R"(serial="20-00-05-01",device="",address="",location="Gate")";
    QTest::newRow("the row's device number and address, though the reader holds others")
        << QByteArray("serial,device_no,ip\n20-00-05-01,7,127.0.0.15\n") << int(kReaderPort)
        << R"(serial="20-00-05-01",device="00007",address="127.0.0.15:39169",location="")";
    QTest::newRow("named by MAC: no MAC in serial")
        << QByteArray("mac,location\n16:88:20:00:05:01,Hall\n") << int(kReaderPort)
        << R"(serial="",device="",address="",location="Hall",plan_id="mac=16-88-20-00-05-01")";
    // The serial label holds a factory serial; a row named by another identifier leaves it empty
    // and carries that identifier in plan_id.
    QTest::newRow("named by hardware serial")
        << QByteArray("serial,ip\n48437f0000050199,127.0.0.5\n") << int(kReaderPort)
        << R"(serial="",device="",address="127.0.0.5:39169",location="",plan_id="serial=48-43-7F-00-00-05-01-99")";
    QTest::newRow("a row without a port: at --reader-port")
        << QByteArray("serial,ip\n20-00-05-01,127.0.0.5\n") << 40000
        << R"(serial="20-00-05-01",device="",address="127.0.0.5:40000",location="")";
    // The row's 4000 wins over the 40000 passed as the reader port.
    QTest::newRow("a row's own port") << QByteArray("serial,ip,port\n20-00-05-01,127.0.0.5,4000\n") << 40000
                                      << R"(serial="20-00-05-01",device="",address="127.0.0.5:4000",location="")";
}

void TestCtlWatch::plannedLabelsStayPut()
{
    QFETCH(QByteArray, planCsv);
    QFETCH(int, readerPort);
    QFETCH(QString, labels);

    WatchState state(plan(planCsv), kMostWatchedReaders, quint16(readerPort));
    // Every series of the one reader, each of them named by `labels`.
    const auto series = [&] {
        const QString text = QString::fromStdString(metricsText(state, MetricsContext()));
        QStringList out;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            // Leaves out the rfid_watch_ totals and other lines that do not belong to one reader.
            if (!line.startsWith(QLatin1String("rfid_reader_")))
                continue;
            // Cuts off the value, which may change when the reader answers. It has to be the last
            // space, since a label may hold spaces itself.
            out << line.left(line.lastIndexOf(QLatin1Char(' ')));
        }
        return out;
    };
    const QStringList before = series();
    QVERIFY2(before.contains(QStringLiteral("rfid_reader_up{%1}").arg(labels)), qPrintable(before.join(QLatin1Char('\n'))));
    run(state, "a5 r a5 r");
    QCOMPARE(state.readers().size(), size_t(1));   // the row's reader answered, and is that row's
    QVERIFY(state.readers().front().up());
    const QStringList after = series();
    // Answering may add series but must not remove one.
    for (const QString &s : before)
        QVERIFY2(after.contains(s), qPrintable(s + QStringLiteral("\nis gone:\n") + after.join(QLatin1Char('\n'))));
    for (const QString &s : before + after)
        QVERIFY2(s.contains(QLatin1Char('{') + labels), qPrintable(s + QStringLiteral("\nnamed otherwise than ") + labels));
}

QTEST_GUILESS_MAIN(TestCtlWatch)
#include "tst_ctl_watch.moc"
