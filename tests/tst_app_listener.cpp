// The listener on real loopback sockets: what comes back to each sender, what
// reaches the window, and how it ends.
#include "testing/apptest.h"
#include "testing/listenerwatch.h"

#include "protocol/texts.h"
#include "net/records.h"
#include "net/socklistenthread.h"
#include "ui/devicetable.h"
#include "ui/uifeed.h"

#include <QPushButton>
#include <QThread>
#include <atomic>

namespace {

// Records every window event and pending line as the GUI thread applies it.
struct FeedRecorder
{
    struct Item
    {
        int code;
        QString shown;
        QString text() const { return shown; }
    };
    QVector<Item> items;
    explicit FeedRecorder(Ui_Frame *ui)
    {
        ui->feed->setObserver([this](const RecordBuffer &batch) {
            for (const RecordView record : batch)
                for (const Effect &e : record.effects())
                    if (e.windowEvent() >= 0)
                        items << Item{e.windowEvent(), record.text(e)};
        });
    }
    int count(int code, const QString &text) const
    {
        int n = 0;
        for (const auto &i : items)
            n += i.code == code && i.text() == text;
        return n;
    }
    QStringList texts(int code) const
    {
        QStringList out;
        for (const auto &i : items)
            if (i.code == code)
                out << i.text();
        return out;
    }
};

const char kCardA[] = "C1C0A801050100070000010203040A0B";
const char kCardB[] = "C1C0A801050100080000010203040A0B";

} // namespace

class TestListener : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void longDatagramIsCut();
    void linesFromBothThreadsOnceInOrder();
    void rebindingWhileStreaming();
    void deviceTableHoldsItsLimit();
};

// The handling of each sequence is tested row by row without sockets
// (tst_net_datagramhandler); these rows hold it against real sockets: a
// repeat acknowledged to the real sender, another sender's repeat answered
// there, and a failure followed by a report handled in full.
// Each step: "<peer>:<hex>" sends from peer 0 or 1; each reply: "<peer>:<hex
// prefix>" in the order the peer receives them.
void TestListener::sequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<int>("restarts");

    const QString a = QString::fromLatin1(kCardA), b = QString::fromLatin1(kCardB);
    const QString ackA = QStringLiteral("69C0A8010501000700"), ackB = QStringLiteral("69C0A8010501000800");
    QTest::newRow("A A A one dispatch")
        << QStringList{"0:" + a, "0:" + a, "0:" + a} << QStringList{"0:" + ackA, "0:5A0100", "0:" + ackA, "0:" + ackA}
        << 0;
    QTest::newRow("same header from another sender")
        << QStringList{"0:" + a, "1:" + a} << QStringList{"0:" + ackA, "0:5A0100", "1:" + ackA} << 0;
    QTest::newRow("cut card report, then the next one")
        << QStringList{"0:" + a.left(26), "0:" + b} << QStringList{"0:" + ackA, "0:" + ackB, "0:5A0100"} << 1;
}

void TestListener::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, replies);
    QFETCH(int, restarts);

    TestWindow w;
    FeedRecorder rec(w.ui);
    TestPeer peers[2] = {TestPeer(QStringLiteral("127.0.0.5")), TestPeer(QStringLiteral("127.0.0.6"))};
    QStringList expectedLines;
    for (const QString &step : steps) {
        TestPeer &p = peers[step.section(QLatin1Char(':'), 0, 0).toInt()];
        const QByteArray data = QByteArray::fromHex(step.section(QLatin1Char(':'), 1).toLatin1());
        QVERIFY(p.send(data, w.bound()));
        expectedLines << receiveLogLine(p.self(), data);
        // Let the listener finish with one datagram before the next is sent, so
        // that what each peer receives has one possible order.
        QTRY_VERIFY(rec.texts(kEventLog).contains(expectedLines.last()));
    }

    QStringList got;
    for (int i = 0; i < 2; ++i)
        for (const auto &d : peers[i].drain(300))
            got << QString::number(i) + QLatin1Char(':') + QString::fromLatin1(d.data.toHex().toUpper());
    QCOMPARE(got.size(), replies.size());
    for (int i = 0; i < replies.size(); ++i)
        QVERIFY2(got.at(i).startsWith(replies.at(i)), qPrintable(got.at(i) + " vs " + replies.at(i)));

    QTRY_COMPARE(rec.count(kEventLog, Texts::restartLine()), restarts);
    const QStringList targets = rec.texts(kEventTarget);
    QCOMPARE(targets.size(), expectedLines.size());
    for (const QString &line : expectedLines)
        QCOMPARE(rec.count(kEventLog, line), expectedLines.count(line));
}

void TestListener::longDatagramIsCut()
{
    TestWindow w;
    FeedRecorder rec(w.ui);
    TestPeer peer;
    QByteArray big(1500, '\x77');
    QVERIFY(peer.send(big, w.bound()));
    const QString line = receiveLogLine(peer.self(), big.left(1024));
    QTRY_COMPARE(rec.count(kEventLog, line), 1);
    QCOMPARE(w.ui->textEdit_7->toPlainText(), peer.self().text());
}

// A card report handled on the listener thread while the GUI thread sends
// relay commands: every line arrives exactly once, each thread's in its order.
void TestListener::linesFromBothThreadsOnceInOrder()
{
    TestWindow w;
    FeedRecorder rec(w.ui);
    TestPeer peer;
    TestPeer reader(QStringLiteral("127.0.0.7"));
    w.ui->textEdit_7->setPlainText(reader.self().text());
    QVERIFY(peer.send(QByteArray::fromHex(kCardA), w.bound()));
    for (int i = 0; i < 50; ++i)
        w.ui->PBSwitchOn_click();
    QTRY_COMPARE(rec.texts(UiFeed::kPendingLine).size(), 52);   // ack, reply, 50 relay commands

    const QStringList lines = rec.texts(UiFeed::kPendingLine);
    const QString relayLine = sendLogLine(reader.self(), QByteArray::fromHex("780000F0C800"));
    QCOMPARE(lines.count(relayLine), 50);
    QStringList listenerOrder;
    for (const auto &i : rec.items)
        if ((i.code == kEventLog || i.code == UiFeed::kPendingLine) && i.text() != relayLine)
            listenerOrder << i.text();
    QCOMPARE(listenerOrder.size(), 4);
    QVERIFY(listenerOrder.at(0).startsWith(QStringLiteral("FromIP：")));
    QVERIFY(listenerOrder.at(1).startsWith(QStringLiteral("SendTo： 127.0.0.5:")));
    QVERIFY(listenerOrder.at(1).contains(QStringLiteral("Data：69 ")));
    QVERIFY(listenerOrder.at(2).startsWith(QStringLiteral("数据解析：读IC卡号标识：C1")));
    QVERIFY(listenerOrder.at(3).contains(QStringLiteral("Data：5A ")));
}

// The GUI thread rebinds between two addresses, again and again, while a
// peer streams reports to both: a listener that was stopped must never
// receive, send or show anything again.
void TestListener::rebindingWhileStreaming()
{
    ListenerWatch watch;
    auto w = std::make_unique<TestWindow>(QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")});
    watch.watch(*w);
    std::atomic<bool> running{true};
    QThread *flood = QThread::create([&] {
        TestPeer peer;
        quint16 packet = 0;
        while (running) {
            QByteArray card = QByteArray::fromHex(kCardA);
            card[7] = char(packet & 0xFF);
            card[8] = char(packet++ >> 8);
            peer.send(card, {QStringLiteral("127.0.0.1"), 39169});
            peer.send(card, {QStringLiteral("127.0.0.2"), 39169});
        }
    });
    flood->start();
    // The stream has reached the window before the first rebinding and
    // reaches the last listener after the last one, however long the
    // machine keeps the flood's thread waiting: the listeners are seen at
    // work, in every run.
    QTRY_VERIFY_WITH_TIMEOUT(watch.seenBy(w->window->listener()) > 0, 30000);
    for (int i = 0; i < 200; ++i) {
        const qint64 before = watch.threadOf(w->window->listener());
        w->ui->CBIP->setCurrentIndex(i % 2 ? 0 : 1);
        watch.stopped(before);
        QVERIFY(w->window->listener());
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(watch.seenBy(w->window->listener()) > 0, 30000);
    running = false;
    flood->wait();
    delete flood;
    QVERIFY(watch.seen > 0);
    QCOMPARE(watch.late.load(), 0);
    QCOMPARE(w->log().filter(QStringLiteral("failure")).size(), 0);
}

// A flood of device information reports from distinct readers: the table
// takes its limit of rows and says once that it is full; every report is
// still shown and a repeat still acknowledged; a search starts it again.
void TestListener::deviceTableHoldsItsLimit()
{
    TestWindow w;
    TestPeer peer;
    auto f2 = [](int i) {
        QByteArray r = QByteArray::fromHex("F2C0A801E4FFFFFF00019901" "00C0A80101001122334455C0A801646677"
                                           "8899AABB02251234567" "8A1B2C3D4E5F60708");
        r[3] = char(i >> 8);   // a reader address of its own: no report repeats another
        r[4] = char(i & 0xFF);
        return r;
    };
    const int limit = DeviceTable::kMaxRows;
    // In steps, so that loopback's receive buffer never overflows.
    for (int i = 0; i < limit; i += 64) {
        for (int j = i; j < i + 64; ++j)
            QVERIFY(peer.send(f2(j), w.bound()));
        QTRY_COMPARE_WITH_TIMEOUT(w.ui->tableWidget->rowCount(), i + 64, 10000);
    }
    QTRY_COMPARE(w.ui->feed->pending(), 0);
    w.ui->PBClear_click();

    for (int i = limit; i < limit + 3; ++i)
        QVERIFY(peer.send(f2(i), w.bound()));
    const QString explained = Texts::deviceInfoExplained(), flags = Texts::deviceFlagsExplained();
    auto received = [&](int i) { return receiveLogLine(peer.self(), f2(i)); };
    const QStringList expected = {received(limit), Texts::deviceTableFull(limit), explained, flags,
                                  received(limit + 1), explained, flags,
                                  received(limit + 2), explained, flags};
    QTRY_COMPARE(w.log(), expected);
    QCOMPARE(w.ui->tableWidget->rowCount(), limit);
    QCOMPARE(w.ui->textEdit_8->toPlainText(), QStringLiteral("00001"));

    // The last report again: a repeat, acknowledged as ever.
    QVERIFY(peer.send(f2(limit + 2), w.bound()));
    const auto ack = peer.receive();
    QVERIFY(ack);
    QCOMPARE(ack->data, QByteArray(1, char(0x69)) + f2(limit + 2).mid(1, 8));

    w.ui->PBSearch_click();
    QCOMPARE(w.ui->tableWidget->rowCount(), 0);
    QVERIFY(peer.send(f2(1), w.bound()));
    QTRY_COMPARE(w.ui->tableWidget->rowCount(), 1);
    QCOMPARE(w.log().count(Texts::deviceTableFull(limit)), 0);
}

QTEST_MAIN(TestListener)
#include "tst_app_listener.moc"
