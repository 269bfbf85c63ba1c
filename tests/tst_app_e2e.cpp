// The real window against simulated readers over loopback UDP: simulator
// processes (rfidsim) bound to 127.0.0.5, 127.0.0.6, ... and the window
// bound to 127.0.0.1:39169, all in the isolated network namespace.
#include "testing/apptest.h"
#include "testing/isolation.h"
#include "testing/simprocess.h"
#include "net/socklistenthread.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QTimer>


namespace {

// The commands test expects this exact text back from the reader for the display and the TTS
// buttons, so it has to stay equal to what the window sends by default.
const QString kWelcome = QStringLiteral("欢迎您使用我们的网络读卡器！");
constexpr int kWait = 10000;   // upper bound of every wait; they end when the condition holds

// Every line that ever reached the message log (the list empties itself
// after ten lines, so watching it is not enough).
class LogTap
{
public:
    // The text is copied at insertion, so it outlives the list's own clearing. Lines added before
    // the tap exists are not seen, so create it before the traffic under test. The connection
    // names no receiver object and lasts as long as the model, so no row may arrive once the tap
    // is gone.
    explicit LogTap(QListWidget *list)
    {
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [this, list](const QModelIndex &, int first, int last) {
            // The model gives an inclusive range, hence the <= on last.
            for (int r = first; r <= last; ++r)
                m_lines << list->item(r)->text();
        });
    }
    // Counts lines, not occurrences: a line that holds the part twice still adds one. Tests use it
    // to show that a repeated report was logged a single time.
    int count(const QString &part) const
    {
        int n = 0;
        for (const QString &l : m_lines)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
    bool has(const QString &part) const { return count(part) > 0; }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }

private:
    QStringList m_lines;
};

// Reads column 1, the address. A set drops order and duplicates, so a caller that must exclude
// double rows has to check rowCount() as well.
QSet<QString> tableAddresses(QTableWidget *table)
{
    QSet<QString> out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, 1)->text();
    return out;
}

// visualRect() is in viewport coordinates, so the events go to the viewport and not to the table
// itself. The row has to be scrolled into view for its centre to be hit.
void doubleClickRow(QTableWidget *table, int row)
{
    const QPoint at = table->visualRect(table->model()->index(row, 1)).center();
    // An item view takes a double click only on the index that was pressed before it; without this
    // first click the double click would count as a mere press.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
}

// Expected content of a sector's three data blocks, each filled with its own block number. Sector
// 4 gives blocks 16, 17 and 18: sixteen bytes of 10, sixteen of 11, sixteen of 12 in hex, 48 bytes
// in all. The fourth block of the sector, which holds the keys, is left out.
QByteArray sectorBlocks(int sector)
{
    QByteArray out;
    for (int b = sector * 4; b < sector * 4 + 3; ++b)
        out += QByteArray(16, char(b));
    return out;
}

} // namespace

// Each test builds its own window and simulators as locals, so nothing carries over between tests
// or data rows. The window is declared before the simulators: it is there when a reader's power-on
// report comes, and it is destroyed after them. A slot ending in _data supplies the rows for the
// slot of the same name.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void searchFillsTheTableWithEveryReader();
    void commandsReachTheChosenReader_data();
    void commandsReachTheChosenReader();
    void cardIsAcknowledgedOnceAndAnswered_data();
    void cardIsAcknowledgedOnceAndAnswered();
    void sectorReadWriteAndKeyChange();
    void activeReadMode_data();
    void activeReadMode();
    void networkParametersEdit_data();
    void networkParametersEdit();
    void lossyReaderNeverBreaksTheWindow();

private:
    // Two readers found by a search: 127.0.0.5 and 127.0.0.6.
    void searchTwo(TestWindow &w, Sim &a, Sim &b);
};

// QtTest runs this first and skips the other tests if it fails, so a wrong network setup or a
// missing simulator shows up here and not as a series of timeouts.
void TestEndToEnd::initTestCase()
{
    requireIsolatedNetwork("tst_app_e2e");
    QVERIFY(QFileInfo(QStringLiteral(RFIDSIM_PATH)).isExecutable());
}

// Expects an empty table, since it waits for exactly two rows. A failed check returns from this
// helper alone; the calling test runs on, already marked as failed.
void TestEndToEnd::searchTwo(TestWindow &w, Sim &a, Sim &b)
{
    // The search is a single UDP broadcast, so a reader that is not yet listening would miss it
    // and the row count would never reach two.
    QTRY_VERIFY_WITH_TIMEOUT(a.has(QStringLiteral("listening")) && b.has(QStringLiteral("listening")), kWait);
    QTest::mouseClick(w.ui->PBSearch, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.ui->tableWidget->rowCount(), 2, kWait);
}

void TestEndToEnd::searchFillsTheTableWithEveryReader()
{
    TestWindow w;
    // One process plays both addresses of the range, so its "listening" line is expected twice
    // below.
    Sim pair({"--reader", "127.0.0.5-6", "--no-power-on"});
    Sim single({"--reader", "127.0.0.7", "--no-power-on", "--device", "700"});
    QTRY_VERIFY_WITH_TIMEOUT(pair.count(QStringLiteral("listening")) == 2 && single.has(QStringLiteral("listening")), kWait);
    // With power-on reports switched off the table must still be empty here, which proves that the
    // rows counted later come from the search.
    QCOMPARE(w.ui->tableWidget->rowCount(), 0);

    QTest::mouseClick(w.ui->PBSearch, Qt::LeftButton);
    // Three rows together with three distinct addresses in the set below rule out a reader being
    // listed twice.
    QTRY_COMPARE_WITH_TIMEOUT(w.ui->tableWidget->rowCount(), 3, kWait);
    QCOMPARE(tableAddresses(w.ui->tableWidget),
             (QSet<QString>{QStringLiteral("127.0.0.5"), QStringLiteral("127.0.0.6"), QStringLiteral("127.0.0.7")}));
    QTableWidget *t = w.ui->tableWidget;
    // Device numbers are shown padded to five digits: 700 becomes 00700.
    QCOMPARE(t->item(rowOf(t, QStringLiteral("127.0.0.7")), 0)->text(), QStringLiteral("00700"));
    QCOMPARE(t->item(rowOf(t, QStringLiteral("127.0.0.6")), 3)->text(), QStringLiteral("39169"));
    // Every reader heard the one broadcast.
    QCOMPARE(pair.count(QStringLiteral("recv"), {{"kind", "A6"}, {"via", "broadcast"}}), 2);
    QCOMPARE(single.count(QStringLiteral("recv"), {{"kind", "A6"}, {"via", "broadcast"}}), 1);
}

// Each row names the button to click, the relay index to choose beforehand, and the event with the
// fields the reader must then report. Rows that do not concern relays leave the index at 0.
void TestEndToEnd::commandsReachTheChosenReader_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("relay");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("display and beep")
        << "PBSendDispBeep" << 0 << "display"
        << QVariantMap{{"command", "5A"}, {"text", kWelcome}, {"beep", 0}, {"display_delay", 20}, {"device_no", 6}};
    QTest::newRow("display and voice") << "PBSendDispSpk" << 0 << "voice" << QVariantMap{{"codes", QVariantList{55, 41, 53}}};
    // One click on the TTS button makes the reader report two events, speech and a display with
    // command 5C. This row checks the first and the next row the second.
    QTest::newRow("display and TTS") << "PBSendDispTTS" << 0 << "tts" << QVariantMap{{"volume", 10}, {"text", kWelcome}};
    QTest::newRow("TTS display") << "PBSendDispTTS" << 0 << "display" << QVariantMap{{"command", "5C"}, {"text", kWelcome}};
    QTest::newRow("relay 3 on") << "PBSwitchOn" << 3 << "relay"
                                << QVariantMap{{"command", "78"}, {"relay", 3}, {"state", "on"}, {"delay", 200}};
    // Index 0 stands for all relays together; the other indexes are relay numbers, as in the row
    // above.
    QTest::newRow("all relays off") << "PBSwitchOff" << 0 << "relay"
                                    << QVariantMap{{"command", "78"}, {"relay", 0}, {"state", "off"}};
}

// Two readers are running so that a command sent to the wrong one, or to both, is noticed.
void TestEndToEnd::commandsReachTheChosenReader()
{
    QFETCH(QString, button);
    QFETCH(int, relay);
    QFETCH(QString, event);
    QFETCH(QVariantMap, expected);
    TestWindow w;
    Sim five({"--reader", "127.0.0.5", "--no-power-on"});
    Sim six({"--reader", "127.0.0.6", "--no-power-on"});
    searchTwo(w, five, six);

    // The double click must carry the row's address and device number into the two target fields,
    // which are checked before anything is sent.
    doubleClickRow(w.ui->tableWidget, rowOf(w.ui->tableWidget, QStringLiteral("127.0.0.6")));
    QCOMPARE(w.ui->textEdit_7->toPlainText(), QStringLiteral("127.0.0.6:39169"));
    QCOMPARE(w.ui->textEdit_8->toPlainText(), QStringLiteral("00006"));
    w.ui->CBSwitch->setCurrentIndex(relay);
    QTest::mouseClick(w.window->frame()->findChild<QPushButton *>(button), Qt::LeftButton);

    QTRY_VERIFY2_WITH_TIMEOUT(six.has(event, expected), qPrintable(six.dump()), kWait);
    // The search went out as a broadcast, so the one unicast packet must be the button's command.
    // Its sender has to be the window's own address and port, the one it listens on.
    QCOMPARE(six.events(QStringLiteral("recv"), {{"via", "unicast"}}).size(), 1);
    QCOMPARE(six.events(QStringLiteral("recv"), {{"via", "unicast"}}).first().value("from").toString(),
             QStringLiteral("127.0.0.1:39169"));
    QVERIFY(five.events(QStringLiteral("recv"), {{"via", "unicast"}}).isEmpty());
}

// The command puts a card on the reader; read and leave are the report kinds expected when the
// card comes and when it goes, and label is the log text for that card type.
void TestEndToEnd::cardIsAcknowledgedOnceAndAnswered_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("label");
    QTest::newRow("IC card") << QByteArray("ic 01020304") << "C1" << "CF" << "读IC卡号标识";
    QTest::newRow("ID card") << QByteArray("id 01020304") << "D1" << "DF" << "读ID卡号标识";
}

void TestEndToEnd::cardIsAcknowledgedOnceAndAnswered()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, read);
    QFETCH(QString, leave);
    QFETCH(QString, label);
    TestWindow w;
    LogTap log(w.ui->listWidget);
    // A report without an acknowledgement is repeated after 200 ms, so a missing or late answer
    // would soon show up as a second report.
    Sim sim({"--reader", "127.0.0.5", "--repeat-ms", "200"});
    QTRY_VERIFY_WITH_TIMEOUT(sim.has(QStringLiteral("listening")), kWait);

    sim.send(command);
    QTRY_VERIFY2_WITH_TIMEOUT(sim.has(QStringLiteral("acked"), {{"kind", read}}), qPrintable(sim.dump()), kWait);
    // The reader shows the card number and the time the window sent back.
    const QRegularExpression reply(QStringLiteral("^卡号:0067305985  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"));
    QTRY_VERIFY2_WITH_TIMEOUT(sim.has(QStringLiteral("display"), {{"command", "5A"}}), qPrintable(sim.dump()), kWait);
    const QString shown = sim.events(QStringLiteral("display")).first().value("text").toString();
    // The decimal number reads the card bytes with the lowest first: 01 02 03 04 is 0x04030201,
    // which is 67305985, padded to ten digits as 0067305985.
    QVERIFY2(reply.match(shown).hasMatch(), qPrintable(shown));
    QCOMPARE(sim.events(QStringLiteral("display")).first().value("beep").toInt(), 0);

    // Acknowledged once: nothing is left to repeat, and the window decoded it once.
    QCOMPARE(sim.count(QStringLiteral("acked")), 1);
    QCOMPARE(sim.status(QStringLiteral("127.0.0.5:39169")).value("pending_reports").toInt(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("16进制卡号：01020304 转10进制卡号：0067305985")), kWait);
    QCOMPARE(log.count(label), 1);
    // No search or double click happened in this test, so the device number can only have come
    // from the card report itself.
    QCOMPARE(w.ui->textEdit_8->toPlainText(), QStringLiteral("00005"));

    sim.send("remove");
    QTRY_VERIFY2_WITH_TIMEOUT(sim.has(QStringLiteral("acked"), {{"kind", leave}}), qPrintable(sim.dump()), kWait);
    QCOMPARE(sim.count(QStringLiteral("display")), 1);   // a card leaving gets no reply
}

void TestEndToEnd::sectorReadWriteAndKeyChange()
{
    TestWindow w;
    LogTap log(w.ui->listWidget);
    Sim sim({"--reader", "127.0.0.5", "--no-power-on"});
    QTRY_VERIFY_WITH_TIMEOUT(sim.has(QStringLiteral("listening")), kWait);
    // The card has to be on the reader before any sector command. Waiting for the acknowledgement
    // makes sure that the simulator has taken it.
    sim.send("ic 01020304");
    QTRY_VERIFY_WITH_TIMEOUT(sim.has(QStringLiteral("acked")), kWait);

    Ui_Frame *ui = w.ui;
    // Without a search the target is typed in by hand: reader address, device number and card
    // number.
    ui->textEdit_7->setPlainText(QStringLiteral("127.0.0.5:39169"));
    ui->textEdit_8->setPlainText(QStringLiteral("00005"));
    ui->textEdit_3->setPlainText(QStringLiteral("01020304"));
    // The index is the sector number itself, here 2.
    ui->CBPage->setCurrentIndex(2);
    // Index 1 authenticates with key A and index 0 with key B, as the second read after the key
    // change shows.
    ui->CBauth->setCurrentIndex(1);
    ui->textEdit_4->setPlainText(QStringLiteral("FFFFFFFFFFFF"));
    QByteArray pattern;
    // The 48 bytes run from A0 to CF and are all different, so a swapped or shifted block cannot
    // pass the comparison.
    for (int i = 0; i < 48; ++i)
        pattern += char(0xA0 + i);

    // Write, then read it back through the window.
    ui->textEdit_5->setPlainText(hexDump(pattern));
    QTest::mouseClick(ui->PBWriteCard, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(sim.has(QStringLiteral("sector_written"), {{"sector", 2}, {"result", 0}}),
                              qPrintable(sim.dump()), kWait);
    QCOMPARE(sim.events(QStringLiteral("sector_written")).first().value("data").toString(),
             QString::fromLatin1(pattern.toHex().toUpper()));
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("，写卡成功！")), kWait);

    QTest::mouseClick(ui->PBReadCard, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui->textEdit_5->toPlainText(), hexDump(pattern), kWait);
    QVERIFY(log.has(QStringLiteral("，读取 2 扇区数据成功！")));

    // New keys A and B and access bytes (key A, mode 2: authentication byte 3).
    ui->textEdit_6->setPlainText(QStringLiteral("A0 A1 A2 A3 A4 A5 7F 07 88 69 B0 B1 B2 B3 B4 B5"));
    // The sixteen bytes typed above are key A (A0 to A5), four access bytes (7F 07 88 69) and key
    // B (B0 to B5), in the order the trailer is compared below.
    ui->comboBox_3->setCurrentIndex(2);
    // The answer must be arranged before the click, because the question comes up while the click
    // is being handled.
    answerNextQuestion(QMessageBox::Yes);
    QTest::mouseClick(ui->PBChangeKey, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(sim.has(QStringLiteral("keys_changed"), {{"result", 0}, {"mode", 2}}),
                              qPrintable(sim.dump()), kWait);
    QCOMPARE(sim.events(QStringLiteral("keys_changed")).first().value("trailer").toString(),
             QStringLiteral("A0A1A2A3A4A57F078869B0B1B2B3B4B5"));
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("，更改卡密码成功！")), kWait);

    // The old key no longer opens the sector; the new key B does.
    QTest::mouseClick(ui->PBReadCard, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("，卡密码认证失败！本次读卡失败！")), kWait);
    // A refused read must leave the data field empty; the content of the earlier read would
    // otherwise look like a fresh result.
    QVERIFY(ui->textEdit_5->toPlainText().isEmpty());
    ui->CBauth->setCurrentIndex(0);
    ui->textEdit_4->setPlainText(QStringLiteral("B0B1B2B3B4B5"));
    QTest::mouseClick(ui->PBReadCard, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui->textEdit_5->toPlainText(), hexDump(pattern), kWait);
    // The window shows the reply as soon as it arrives; the reader's own
    // account of the read comes through its standard output, maybe later.
    QTRY_COMPARE_WITH_TIMEOUT(sim.count(QStringLiteral("sector_read"), {{"result", 12}}), 1, kWait);
    // The first successful read used key A, so the key type is needed to count just the one made
    // with the new key B.
    QTRY_COMPARE_WITH_TIMEOUT(sim.count(QStringLiteral("sector_read"), {{"result", 0}, {"key_type", "B"}}), 1, kWait);

    // Without a card the reader answers with an error code.
    sim.send("remove");
    // Wait until the removal has been reported, or the read below could still find the card.
    QTRY_VERIFY_WITH_TIMEOUT(sim.has(QStringLiteral("acked"), {{"kind", "CF"}}), kWait);
    QTest::mouseClick(ui->PBReadCard, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("，读卡失败，错误代码：01")), kWait);
}

// The sectors column is the number of C3 data packets the reader must send. The third row
// separates the two outcomes: the mode is switched on, but the key does not open the sector, so no
// data follows.
void TestEndToEnd::activeReadMode_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("dataShown");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("sectors");
    QTest::newRow("yes, key A opens the sector") << int(QMessageBox::Yes) << "FFFFFFFFFFFF" << true << true
                                                 << QStringList() << 1;
    QTest::newRow("yes, three sectors in three packets")
        << int(QMessageBox::Yes) << "FFFFFFFFFFFF" << true << true << QStringList{"--active-sectors", "3"} << 3;
    QTest::newRow("yes, a key that does not open it") << int(QMessageBox::Yes) << "010203040506" << true << false
                                                      << QStringList() << 0;
    QTest::newRow("no: card numbers only") << int(QMessageBox::No) << "FFFFFFFFFFFF" << false << false
                                           << QStringList() << 0;
}

void TestEndToEnd::activeReadMode()
{
    QFETCH(int, answer);
    QFETCH(QString, key);
    QFETCH(bool, enabled);
    QFETCH(bool, dataShown);
    QFETCH(QStringList, simArgs);
    QFETCH(int, sectors);
    // Declared before the simulator, so the file is removed only after the process that uses it
    // has gone.
    QTemporaryFile cardFile;
    TestWindow w;
    LogTap log(w.ui->listWidget);
    Sim sim(QStringList{"--reader", "127.0.0.5", "--card-file", writeCardFile(cardFile)} + simArgs);
    QTRY_VERIFY_WITH_TIMEOUT(sim.has(QStringLiteral("listening")), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(w.ui->textEdit_7->toPlainText(), QStringLiteral("127.0.0.5:39169"), kWait);   // power-on report

    // Reading starts at sector 4; the row with three sectors therefore covers 4, 5 and 6.
    w.ui->CBPage->setCurrentIndex(4);
    w.ui->CBauth->setCurrentIndex(1);
    w.ui->textEdit_4->setPlainText(key);
    answerNextQuestion(QMessageBox::StandardButton(answer));
    QTest::mouseClick(w.ui->PBSetRW, Qt::LeftButton);
    // The reader reports this event for both answers. With No it still receives the setting, with
    // the mode disabled.
    QTRY_VERIFY2_WITH_TIMEOUT(sim.has(QStringLiteral("active_read"), {{"enabled", enabled}}), qPrintable(sim.dump()), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("写IC卡扇区标识：CD")), kWait);

    // Emptied so that whatever stands in the field later was put there by the card report.
    w.ui->textEdit_5->clear();
    sim.send("ic");
    QTRY_VERIFY_WITH_TIMEOUT(sim.has(QStringLiteral("acked"), {{"kind", "C1"}}), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(sim.has(QStringLiteral("display")), kWait);   // the reply comes after the report
    if (dataShown) {
        QByteArray expected;
        for (int s = 4; s < 4 + sectors; ++s)
            expected += sectorBlocks(s);
        // Data from several packets must end up joined in sector order: three sectors give 144
        // bytes, from blocks 16 to 18, 20 to 22 and 24 to 26.
        QTRY_COMPARE_WITH_TIMEOUT(w.ui->textEdit_5->toPlainText(), hexDump(expected), kWait);
        QCOMPARE(log.count(QStringLiteral("，读卡信息已在扇区数据栏显示！")), 1);
        QTRY_COMPARE_WITH_TIMEOUT(sim.count(QStringLiteral("send"), {{"kind", "C3"}}), sectors, kWait);
    } else {
        // An absence cannot be waited for. The display event awaited above marks the point at
        // which the card report has been handled, so the zero counts mean something here.
        QCOMPARE(sim.count(QStringLiteral("active_read_data"), {{"result", 0}}), 0);
        QCOMPARE(sim.status(QStringLiteral("127.0.0.5:39169")).value("pending_reports").toInt(), 0);
        QCOMPARE(sim.count(QStringLiteral("send"), {{"kind", "C3"}}), 0);
        QVERIFY(w.ui->textEdit_5->toPlainText().isEmpty());
    }
}

void TestEndToEnd::networkParametersEdit_data()
{
    QTest::addColumn<QStringList>("edits");   // column=text
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("newRowAddress");   // empty: no new row expected
    QTest::addColumn<QString>("readerAfter");
    QTest::newRow("device number and mask")
        << QStringList{"0=00042", "2=255.255.0.0"} << "params_changed" << "127.0.0.6" << "127.0.0.6:39169";
    // The simulator can move to another loopback address but cannot bind the foreign one in the
    // next row. There it must report that and stay reachable at its old address.
    QTest::newRow("address on this machine") << QStringList{"1=127.0.0.16"} << "address_changed" << "127.0.0.16"
                                             << "127.0.0.16:39169";
    QTest::newRow("address elsewhere") << QStringList{"1=10.9.8.7"} << "address_not_taken" << "" << "127.0.0.6:39169";
}

void TestEndToEnd::networkParametersEdit()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, event);
    QFETCH(QString, newRowAddress);
    QFETCH(QString, readerAfter);
    TestWindow w;
    LogTap log(w.ui->listWidget);
    Sim five({"--reader", "127.0.0.5", "--no-power-on"});
    Sim six({"--reader", "127.0.0.6", "--no-power-on"});
    searchTwo(w, five, six);

    // Edit the cells as an operator does: open the editor, type, Return.
    QTableWidget *t = w.ui->tableWidget;
    const int row = rowOf(t, QStringLiteral("127.0.0.6"));
    for (const QString &edit : edits) {
        const int column = edit.section(QLatin1Char('='), 0, 0).toInt();
        const QString text = edit.section(QLatin1Char('='), 1);
        t->setCurrentCell(row, column);
        t->editItem(t->item(row, column));
        auto *editor = t->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        // The editor opens with the old text; selecting it makes the typed text replace it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Return commits the text through the event loop, not within the key event, so the cell
        // has to be polled.
        QTRY_COMPARE(t->item(row, column)->text(), text);
    }
    // The row must still be the current one after the edits, so that the button is pressed with
    // the edited reader selected.
    QCOMPARE(t->currentRow(), row);
    QTest::mouseClick(w.ui->PBEditpara, Qt::LeftButton);

    QTRY_VERIFY2_WITH_TIMEOUT(six.has(event), qPrintable(six.dump()), kWait);
    // The new settings go out as a broadcast that reaches both readers; the one not addressed must
    // see the packet and leave its own settings alone.
    QTRY_VERIFY_WITH_TIMEOUT(five.has(QStringLiteral("ignored"), {{"kind", "F9"}}), kWait);
    QVERIFY(six.has(QStringLiteral("recv"), {{"kind", "F9"}, {"via", "broadcast"}}));
    QCOMPARE(six.status(readerAfter).value("params").toObject().value("address").toString(),
             readerAfter.section(QLatin1Char(':'), 0, 0));
    if (edits.first().startsWith(QLatin1String("0="))) {
        QCOMPARE(six.events(QStringLiteral("params_changed")).first().value("params").toObject().value("device_no").toInt(), 42);
    }
    if (!newRowAddress.isEmpty()) {
        // Restarted with its new settings, the reader reported them.
        QTRY_COMPARE_WITH_TIMEOUT(t->rowCount(), 3, kWait);
        QCOMPARE(t->item(2, 1)->text(), newRowAddress);
        QCOMPARE(t->item(2, 10)->text(), t->item(row, 10)->text());
        if (edits.first().startsWith(QLatin1String("0=")))
            QCOMPARE(t->item(2, 0)->text(), QStringLiteral("00042"));
    }
    // The reader still answers where it now is.
    const int unicastBefore = six.count(QStringLiteral("recv"), {{"via", "unicast"}});
    w.ui->textEdit_7->setPlainText(readerAfter);
    QTest::mouseClick(w.ui->PBSwitchOn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(six.count(QStringLiteral("recv"), {{"via", "unicast"}}) > unicastBefore, kWait);
    QVERIFY(!log.has(QStringLiteral("输入错误")));
}

void TestEndToEnd::lossyReaderNeverBreaksTheWindow()
{
    TestWindow w;
    LogTap log(w.ui->listWidget);
    Sim clean({"--reader", "127.0.0.5", "--no-power-on"});
    // The fixed seed belongs to the fault settings; changing it or the rates changes which packets
    // are hit and may call for more search attempts below.
    Sim lossy({"--reader", "127.0.0.9", "--repeat-ms", "50", "--drop", "0.3", "--duplicate", "0.3", "--truncate",
               "0.15", "--delay", "0.2", "--delay-ms", "40", "--seed", "7"});
    QTRY_VERIFY_WITH_TIMEOUT(clean.has(QStringLiteral("listening")) && lossy.has(QStringLiteral("listening")), kWait);

    // Searching until the lossy reader's answer gets through.
    bool found = false;
    for (int attempt = 0; attempt < 30 && !found; ++attempt) {
        QTest::mouseClick(w.ui->PBSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(w.ui->tableWidget, QStringLiteral("127.0.0.5")) >= 0, kWait);
        // qWaitFor returns false on timeout where the QTRY macros would fail the test, and this
        // allows another attempt. Thirty attempts of 300 ms give the lossy reader about nine
        // seconds.
        found = QTest::qWaitFor([&] { return rowOf(w.ui->tableWidget, QStringLiteral("127.0.0.9")) >= 0; }, 300);
    }
    QVERIFY(found);

    // Card reports are repeated until acknowledged, whatever the faults.
    for (int i = 1; i <= 6; ++i) {
        lossy.send(QByteArray("ic 0102030") + QByteArray::number(i));
        // The count must be exactly i: one acknowledged report per card, even when packets were
        // duplicated or repeated on the way. Removing the card before the next one gives each
        // round its own C1 and CF.
        QTRY_COMPARE_WITH_TIMEOUT(lossy.count(QStringLiteral("acked"), {{"kind", "C1"}}), i, kWait);
        lossy.send("remove");
        QTRY_COMPARE_WITH_TIMEOUT(lossy.count(QStringLiteral("acked"), {{"kind", "CF"}}), i, kWait);
    }
    w.ui->textEdit_7->setPlainText(QStringLiteral("127.0.0.9:39169"));
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(w.ui->PBReadCard, Qt::LeftButton);
    // Counted at the reader, so replies lost on the way back do not matter; what is checked is
    // that all five requests arrived.
    QTRY_COMPARE_WITH_TIMEOUT(lossy.count(QStringLiteral("sector_read")), 5, kWait);
    // Without these two checks the test could pass on a run in which no fault was injected.
    QVERIFY2(lossy.count(QStringLiteral("send"), {{"fault", "drop"}}) > 0, "the faults did happen");
    QVERIFY(lossy.count(QStringLiteral("send"), {{"fault", "duplicate"}}) > 0);
    QCOMPARE(lossy.status(QStringLiteral("127.0.0.9:39169")).value("pending_reports").toInt(), 0);

    // The window still works: a clean reader is found and served as before.
    QVERIFY(w.window->listener() && w.window->listener()->isRunning());
    QTest::mouseClick(w.ui->PBSearch, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(w.ui->tableWidget, QStringLiteral("127.0.0.5")) >= 0, kWait);
    clean.send("ic 0A0B0C0D");
    QTRY_VERIFY_WITH_TIMEOUT(clean.has(QStringLiteral("acked")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(clean.has(QStringLiteral("display"), {{"command", "5A"}}), kWait);
    QVERIFY(log.has(QStringLiteral("16进制卡号：0A0B0C0D")));
}

// Creates the QApplication that the window needs before the slots run. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestEndToEnd)
#include "tst_app_e2e.moc"
