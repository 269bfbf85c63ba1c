// rfidctl decode's reading of hex as people paste it: every form it takes,
// and for what it refuses, the reason it gives (an odd number of digits is
// named, never padded; binary data is never shown).
#include "ctl/pastedhex.h"

#include <QtTest>

class TestCtlPastedHex : public QObject
{
    Q_OBJECT

private slots:
    void pasted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");   // empty: refused
        QTest::addColumn<QString>("problem");    // the start of the reason
        QTest::newRow("pairs and blanks") << " c1 C0\ta8 " << QByteArray("\xC1\xC0\xA8") << QString();
        QTest::newRow("a hex stream") << "c1c0a8" << QByteArray("\xC1\xC0\xA8") << QString();
        QTest::newRow("Wireshark's colons") << "c1:c0:a8" << QByteArray("\xC1\xC0\xA8") << QString();
        QTest::newRow("dashes") << "C1-C0-A8" << QByteArray("\xC1\xC0\xA8") << QString();
        QTest::newRow("a C array") << "0xc1, 0xc0, 0xa8" << QByteArray("\xC1\xC0\xA8") << QString();
        QTest::newRow("0x before a run") << "0XC1C0 A8" << QByteArray("\xC1\xC0\xA8") << QString();
        QTest::newRow("an odd digit at the end") << "C1 C0 A" << QByteArray() << "'A' has an odd number of hex digits (1)";
        QTest::newRow("an odd stream") << "C1C0A" << QByteArray() << "'C1C0A' has an odd number of hex digits (5)";
        QTest::newRow("not hex") << "C1 G0" << QByteArray() << "'G' (character 4) is not a hex digit";
        QTest::newRow("0x alone") << "C1 0x" << QByteArray() << "'0x' holds no hex digit";
        QTest::newRow("separators alone") << " : - " << QByteArray() << "no hex digits";
        QTest::newRow("an escape sequence") << "C1\x1B[2J" << QByteArray() << "binary data";
        QTest::newRow("bytes that were not UTF-8") << QString(QChar(QChar::ReplacementCharacter)) << QByteArray() << "binary data";
    }
    void pasted()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const PastedDatagram d = readPastedHex(text);
        QCOMPARE(d.bytes, problem.isEmpty() ? bytes : QByteArray());
        QVERIFY2(problem.isEmpty() ? d.problem.isEmpty() : d.problem.english().startsWith(problem),
                 qPrintable(d.problem.english()));
        QCOMPARE(d.binary, problem == QLatin1String("binary data"));
    }
};

QTEST_GUILESS_MAIN(TestCtlPastedHex)
#include "tst_ctl_pastedhex.moc"
