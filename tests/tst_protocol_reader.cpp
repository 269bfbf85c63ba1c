// The pieces every decoder and every line is made of: the reader that walks a
// datagram field by field as the encoders write it, and the time texts,
// which take their moment from the caller.
#include "protocol/bytereader.h"
#include "protocol/format.h"
#include "protocol/wire.h"

#include <QtTest>

#include <time.h>

class TestReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cursor_data();
    void cursor();
    void timeTexts_data();
    void timeTexts();
};

void TestReader::initTestCase()
{
    // A zone that needs no zone files: eight hours east of UTC all year.
    qputenv("TZ", "CST-8");
    tzset();
}

// A script of reads in order, and what each gave: u8, u16, u32 and ip at
// the cursor, bN N bytes, sN a skip, rest, and @N the byte at offset N
// (the cursor untouched). Numbers in hex, bytes in hex ("-" none).
void TestReader::cursor_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("values");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("pos");

    const QByteArray frame = QByteArray::fromHex("5A0102C0A801E40304050611AABB");
    QTest::newRow("in the encoder's order") << frame << "u8 u16 ip u32 b1 rest"
                                            << "5A 0201 192.168.1.228 06050403 11 AABB" << true << 14;
    QTest::newRow("past the kind byte") << frame.left(3) << "s1 u16 rest" << "0201 -" << true << 3;
    QTest::newRow("a field one byte short") << frame.left(2) << "u8 u16" << "5A 0000" << false << 2;
    QTest::newRow("the failure sticks, at the end")
        << frame.left(3) << "u32 u8 rest" << "00000000 00 -" << false << 3;
    QTest::newRow("bytes beyond the end: none") << frame.left(3) << "b4 rest" << "- -" << false << 3;
    QTest::newRow("an address cut short") << frame.left(4) << "u8 ip" << "5A 0.0.0.0" << false << 4;
    QTest::newRow("a skip past the end") << frame.left(3) << "s4 u8" << "00" << false << 3;
    QTest::newRow("an offset read leaves the cursor") << frame << "u8 @2 u8" << "5A 02 01" << true << 2;
    QTest::newRow("an offset past the end fails") << frame.left(3) << "@3 u8" << "00 5A" << false << 1;
    QTest::newRow("empty: rest is none") << QByteArray() << "rest" << "-" << true << 0;
    QTest::newRow("empty: a byte is not there") << QByteArray() << "u8" << "00" << false << 0;
}

void TestReader::cursor()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, script);
    QFETCH(QString, values);
    QFETCH(bool, ok);
    QFETCH(int, pos);

    const auto hexOr = [](const QByteArray &b) { return b.isEmpty() ? QStringLiteral("-") : hexString(b); };
    ByteReader r(data);
    QStringList got;
    for (const QString &step : script.split(QLatin1Char(' '))) {
        const int n = step.mid(1).toInt();
        if (step == QLatin1String("u8"))
            got << hex2(r.u8());
        else if (step == QLatin1String("u16"))
            got << QStringLiteral("%1").arg(r.u16le(), 4, 16, QLatin1Char('0')).toUpper();
        else if (step == QLatin1String("u32"))
            got << QStringLiteral("%1").arg(r.u32le(), 8, 16, QLatin1Char('0')).toUpper();
        else if (step == QLatin1String("ip"))
            got << r.ipv4().text();
        else if (step == QLatin1String("rest"))
            got << hexOr(r.rest());
        else if (step.startsWith(QLatin1Char('b')))
            got << hexOr(r.bytes(n));
        else if (step.startsWith(QLatin1Char('s')))
            r.skip(n);
        else if (step.startsWith(QLatin1Char('@')))
            got << hex2(r.u8(n));
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    QCOMPARE(got.join(QLatin1Char(' ')), values);
    QCOMPARE(r.ok(), ok);
    QCOMPARE(r.pos(), pos);
    QCOMPARE(r.remaining(), data.size() - pos);
}

// The same moment always gives the same texts: nothing here reads a clock.
void TestReader::timeTexts_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("iso");

    QTest::newRow("an afternoon") << qint64(1797395077) << 123 << "2026-12-16 12:24"
                                  << "2026-12-16T12:24:37.123+08:00";
    QTest::newRow("the last second of a year") << qint64(1798732799) << 999 << "2026-12-31 23:59"
                                               << "2026-12-31T23:59:59.999+08:00";
    QTest::newRow("the epoch") << qint64(0) << 0 << "1970-01-01 08:00" << "1970-01-01T08:00:00.000+08:00";
}

void TestReader::timeTexts()
{
    QFETCH(qint64, seconds);
    QFETCH(int, ms);
    QFETCH(QString, reply);
    QFETCH(QString, iso);

    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(seconds * 1000 + ms, Qt::UTC);
    QCOMPARE(get_time(moment), reply);
    QCOMPARE(get_time(moment.toLocalTime()), reply);
    IsoTime writer;
    timespec t{};
    t.tv_sec = time_t(seconds);
    t.tv_nsec = long(ms) * 1000000;
    QCOMPARE(writer.text(t), iso);
    QCOMPARE(writer.text(t), iso);   // the second's text kept, the same again
}

QTEST_GUILESS_MAIN(TestReader)
#include "tst_protocol_reader.moc"
