// Help fitted to an 80-column terminal by display width: what Qt wraps by
// characters comes out as wide as it looks, in Chinese as in English.
#include "cli/cli.h"

#include <QtTest>

// Checks three functions that count in terminal columns, not in characters: fittedHelp rejoins and
// wraps help text, cutToWidth shortens one line, and displayWidth measures. Text and width go in
// from the data rows, and the exact lines or the exact cut are expected back. fitted() also uses
// displayWidth as its yardstick, so the fixed values in widths() support that check.
class TestCliHelp : public QObject
{
    Q_OBJECT

private slots:
    void fitted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("lines");
        // The last newline leaves an empty string after the split, hence the final "".
        QTest::newRow("short lines stay") << "Usage: x\n  --a    one\n" << 79 << QStringList{"Usage: x", "  --a    one", ""};
        // "Local address" ends at column 27 and " and" would reach 31, so the break comes before
        // it. Later lines start at column 14, under the description.
        QTest::newRow("an English option, joined and wrapped")
            << "  --bind <A>  Local address and\n              port of it all." << 30
            << QStringList{"  --bind <A>  Local address", "              and port of it", "              all."};
        // Qt cut Chinese by characters (no blank in its line): joined without one.
        QTest::newRow("a Chinese option") << "  --to <A>  改为搜索这个地址一台读卡\n            器或一个定向广播地址。" << 30
            << QStringList{"  --to <A>  改为搜索这个地址一", "            台读卡器或一个定向", "            广播地址。"};
        // 七 would still fit, as 18 + 2 = 20, but the comma would then open the next line, so 七
        // moves down with it.
        QTest::newRow("never a closing mark first") << "  -x  一二三四五六七，八" << 20
            << QStringList{"  -x  一二三四五六", "      七，八"};
        QTest::newRow("a blank beside a full-width mark goes") << "说明。 默认：1。" << 79 << QStringList{"说明。 默认：1。"};
        // Two blanks and nine characters of two columns fill exactly 20.
        QTest::newRow("a long line under its indentation") << "  甲乙丙丁戊己庚辛壬癸甲乙丙丁" << 20
            << QStringList{"  甲乙丙丁戊己庚辛壬", "  癸甲乙丙丁"};
        QTest::newRow("Latin words in Chinese keep their blanks") << "  -y  把 FILE 写入 Wireshark 可打开的文件" << 30
            << QStringList{"  -y  把 FILE 写入 Wireshark", "      可打开的文件"};
        // Three characters end at column 8 and a fourth needs 10. Each is two UTF-16 units, so a
        // cut by units could split one.
        QTest::newRow("a long line beyond the BMP, cut between characters") << "  𠀀𠀁𠀂𠀃𠀄𠀅𠀆𠀇" << 9
            << QStringList{"  𠀀𠀁𠀂", "  𠀃𠀄𠀅", "  𠀆𠀇"};
        // The backslash lets the wrapped command still be pasted into a shell as one.
        QTest::newRow("a command continued") << "    $ rfidctl sector key --to 192.168.1.228 --key FFFFFFFFFFFF" << 40
            << QStringList{"    $ rfidctl sector key --to \\", "        192.168.1.228 --key FFFFFFFFFFFF"};
    }
    void fitted()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QStringList, lines);
        const QStringList got = fittedHelp(text, width).split(QLatin1Char('\n'));
        QCOMPARE(got, lines);
        // Holds the limit independently of the expected lines, so a row whose expectation is too
        // wide fails too.
        for (const QString &line : got)
            QVERIFY2(displayWidth(line) <= width, qPrintable(line));
    }

    // A line cut to a terminal's width: whole characters, however many
    // UTF-16 units each takes, and a combining mark with its letter.
    void cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("cut");
        QTest::newRow("fits") << "Gate 12" << 7 << "Gate 12";
        QTest::newRow("Latin") << "Gate 12" << 4 << "Gate";
        QTest::newRow("a wide character that would stick out") << "东门闸机" << 5 << "东门";
        // A takes one column and the next character two; 3 is more than 2, so A stays alone.
        QTest::newRow("beyond the BMP, wide: not cut in two") << "A𠀀B" << 2 << "A";
        QTest::newRow("beyond the BMP, wide: whole") << "A𠀀B" << 3 << "A𠀀";
        QTest::newRow("an emoji") << "门😀x" << 3 << "门";
        QTest::newRow("a mathematical letter, one column") << "𝐀𝐁𝐂" << 2 << "𝐀𝐁";
        // The mark takes no column, so one column holds two UTF-16 units.
        QTest::newRow("a combining mark stays with its letter") << "e\u0301e\u0301" << 1 << "e\u0301";
        QTest::newRow("nothing fits") << "东" << 1 << "";
        QTest::newRow("no columns") << "abc" << 0 << "";
    }
    void cut()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, cut);
        QCOMPARE(cutToWidth(text, width), cut);
    }

    void widths()
    {
        QCOMPARE(displayWidth(QStringLiteral("abc")), 3);
        QCOMPARE(displayWidth(QStringLiteral("读卡器")), 6);
        QCOMPARE(displayWidth(QStringLiteral("（A6）")), 6);
        // 2 + 2 + 1: the mathematical letter is narrow although it also lies beyond the BMP.
        QCOMPARE(displayWidth(QStringLiteral("𠀀😀𝐀")), 5);
    }
};

QTEST_GUILESS_MAIN(TestCliHelp)
#include "tst_cli_help.moc"
