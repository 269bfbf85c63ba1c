// The simulator's card images, fault generator and console lines.
#include "sim/cardimage.h"
#include "sim/console.h"
#include "sim/faults.h"

#include <QTemporaryFile>
#include <QtTest>

// Qt Test runs each private slot as a test; a slot ending in _data fills the table whose rows then
// feed the slot named without that ending.
class TestSimSupport : public QObject
{
    Q_OBJECT

private slots:
    void factoryCard();
    void cardText_data();
    void cardText();
    void cardFileRaw();

    void faultsAreReproducible();
    void faultShares_data();
    void faultShares();

    void console_data();
    void console();
};

void TestSimSupport::factoryCard()
{
    const MifareCard card(QByteArray::fromHex("0A0B0C0D"));
    QCOMPARE(card.uid(), QByteArray::fromHex("0A0B0C0D"));
    // The check byte is the XOR of the four UID bytes: 0A^0B = 01, ^0C = 0D, ^0D = 00, so zero is
    // expected here.
    QCOMPARE(card.image().at(4), char(0x0A ^ 0x0B ^ 0x0C ^ 0x0D));
    for (int s = 0; s < MifareCard::kSectors; ++s)
        QCOMPARE(card.trailer(s), QByteArray::fromHex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));
    QCOMPARE(card.sectorData(5), QByteArray(48, '\0'));
    QVERIFY(card.authenticate(5, false, QByteArray(6, '\xFF')));
    // True picks key B, as cardText() also shows. The factory key B is six FF bytes, so zeros must
    // fail; sector 16 must fail even with the right bytes, since sectors run from 0 to 15.
    QVERIFY(!card.authenticate(5, true, QByteArray(6, '\0')));
    QVERIFY(!card.authenticate(16, false, QByteArray(6, '\xFF')));
}

void TestSimSupport::cardText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QByteArray good = "# a card\n+Sector: 0\n";
    // Blocks 3, 7 and so on up to 63 are trailers. The others repeat one digit character, so block
    // 0 is sixteen bytes 0x30 written as pairs with blanks between.
    for (int b = 0; b < 64; ++b)
        good += (b % 4 == 3 ? QByteArray("A0A1A2A3A4A5 FF078069 B0B1B2B3B4B5")
                            : QByteArray(16, char('0' + b % 10)).toHex(' '))
                + "\n";
    QTest::newRow("64 blocks") << good << true;
    // The search starts before the final newline, finds the end of block 62 and so cuts off block
    // 63.
    QTest::newRow("63 blocks") << good.left(good.lastIndexOf('\n', good.size() - 2) + 1) << false;
    // Takes one digit from the trailers, leaving 31 where 32 are needed.
    QTest::newRow("short block") << QByteArray(good).replace("A0A1A2A3A4A5 FF", "A0A1A2A3A4A5 F") << false;
    QTest::newRow("not hex") << QByteArray(good).replace("A0A1", "G0A1") << false;
}

void TestSimSupport::cardText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QString error;
    const auto card = MifareCard::parseText(text, &error);
    QCOMPARE(bool(card), ok);
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    // Block 0 starts with the characters "0000", which become the UID. Its fifth byte is 0x30 as
    // well, not their XOR 0x00, so the parser is expected to accept a check byte that does not
    // match.
    QCOMPARE(card->uid(), QByteArray("0000"));
    QCOMPARE(card->keyA(3), QByteArray::fromHex("A0A1A2A3A4A5"));
    QCOMPARE(card->keyB(15), QByteArray::fromHex("B0B1B2B3B4B5"));
    QVERIFY(card->authenticate(9, true, QByteArray::fromHex("B0B1B2B3B4B5")));
}

void TestSimSupport::cardFileRaw()
{
    MifareCard card(QByteArray::fromHex("11223344"));
    card.setKeyB(2, QByteArray::fromHex("010203040506"));
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(card.image());
    // Closing flushes the bytes for load() to read; the file stays until the QTemporaryFile is
    // destroyed.
    file.close();
    const auto loaded = MifareCard::load(file.fileName());
    QVERIFY(loaded);
    QCOMPARE(loaded->image(), card.image());
    QVERIFY(!MifareCard::load(QStringLiteral("/nonexistent/card")));
}

void TestSimSupport::faultsAreReproducible()
{
    FaultConfig c;
    c.drop = c.duplicate = c.truncate = c.delay = 0.3;
    c.seed = 42;
    FaultInjector a(c), b(c);
    QStringList first, second;
    for (int i = 0; i < 200; ++i) {
        const QByteArray d(20, char(0xC1));
        // The calls alternate, so drawing from state shared by both injectors would make the
        // sequences differ.
        const FaultDecision x = a.decide(d), y = b.decide(d);
        first << x.describe() + QString::number(x.truncateTo) + QString::number(x.delayMs);
        second << y.describe() + QString::number(y.truncateTo) + QString::number(y.delayMs);
    }
    QCOMPARE(first, second);
    // Two constant sequences would also compare equal, so more than four different decisions are
    // required.
    QVERIFY(QSet<QString>(first.begin(), first.end()).size() > 4);
}

void TestSimSupport::faultShares_data()
{
    QTest::addColumn<double>("drop");
    QTest::addColumn<double>("duplicate");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("expected");   // every decision for a C1
    QTest::newRow("none") << 0.0 << 0.0 << "" << "none";
    // Both faults are certain here and the drop alone is expected, so it takes precedence.
    QTest::newRow("all dropped") << 1.0 << 1.0 << "" << "drop";
    QTest::newRow("all duplicated") << 0.0 << 1.0 << "" << "duplicate";
    // The filter names F2 but the frames start with C1, so even a certain drop leaves them alone.
    QTest::newRow("other kinds only") << 1.0 << 0.0 << "F2" << "none";
}

void TestSimSupport::faultShares()
{
    QFETCH(double, drop);
    QFETCH(double, duplicate);
    QFETCH(QString, kinds);
    QFETCH(QString, expected);
    FaultConfig c;
    c.drop = drop;
    c.duplicate = duplicate;
    // An empty set puts no limit on the kinds; the check also keeps at(0) off an empty array.
    if (!kinds.isEmpty())
        c.kinds.insert(quint8(QByteArray::fromHex(kinds.toLatin1()).at(0)));
    FaultInjector f(c);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(f.decide(QByteArray(9, char(0xC1))).describe(), expected);
}

void TestSimSupport::console_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("verb");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<int>("value");
    using C = ConsoleCommand;
    // In these rows -1 means that the line gives no value, and an empty array that it gives no
    // number.
    QTest::newRow("blank") << "   " << int(C::Empty) << "" << QByteArray() << -1;
    QTest::newRow("comment") << "# hello" << int(C::Empty) << "" << QByteArray() << -1;
    QTest::newRow("ic") << "ic" << int(C::Ic) << "" << QByteArray() << -1;
    QTest::newRow("ic number") << "IC 0a0B0c0D" << int(C::Ic) << "" << QByteArray::fromHex("0A0B0C0D") << -1;
    QTest::newRow("id at reader 2") << "@2 id 01-02-03-04" << int(C::Id) << "2" << QByteArray::fromHex("01020304") << -1;
    QTest::newRow("remove at address") << "@127.0.0.6:39169 remove" << int(C::Remove) << "127.0.0.6:39169"
                                       << QByteArray() << -1;
    QTest::newRow("away") << "away" << int(C::Remove) << "" << QByteArray() << -1;
    QTest::newRow("dump sector") << "dump 15" << int(C::Dump) << "" << QByteArray() << 15;
    QTest::newRow("wait") << "wait 250" << int(C::Wait) << "" << QByteArray() << 250;
    QTest::newRow("status all") << "@all status" << int(C::Status) << "all" << QByteArray() << -1;
    QTest::newRow("quit") << "quit" << int(C::Quit) << "" << QByteArray() << -1;
    QTest::newRow("short number") << "ic 010203" << int(C::Invalid) << "" << QByteArray() << -1;
    QTest::newRow("bad hex") << "ic 0102030G" << int(C::Invalid) << "" << QByteArray() << -1;
    // Sector 15 above is the highest accepted, 16 the first refused.
    QTest::newRow("bad sector") << "dump 16" << int(C::Invalid) << "" << QByteArray() << -1;
    QTest::newRow("selector alone") << "@2" << int(C::Invalid) << "" << QByteArray() << -1;
    QTest::newRow("unknown") << "swipe" << int(C::Invalid) << "" << QByteArray() << -1;
    QTest::newRow("extra word") << "remove now" << int(C::Invalid) << "" << QByteArray() << -1;
}

void TestSimSupport::console()
{
    QFETCH(QString, line);
    QFETCH(int, verb);
    QFETCH(QString, selector);
    QFETCH(QByteArray, number);
    QFETCH(int, value);
    const ConsoleCommand c = parseConsoleLine(line);
    QCOMPARE(int(c.verb), verb);
    // A refused line must carry an error text; its other expected columns are fillers and are not
    // compared.
    if (verb == ConsoleCommand::Invalid) {
        QVERIFY(!c.error.isEmpty());
        return;
    }
    QCOMPARE(c.selector, selector);
    QCOMPARE(c.number, number);
    QCOMPARE(c.value, value);
}

QTEST_GUILESS_MAIN(TestSimSupport)
#include "tst_sim_support.moc"
