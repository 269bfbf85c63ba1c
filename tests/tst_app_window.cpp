// The window's make-up and the message log.
#include "testing/apptest.h"

#include "protocol/devicerecord.h"
#include "ui/devicetable.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

// Checks the window's widgets, start values and message log without a network: each window is
// built with an empty address list. Tables of expected values cover the fixed make-up. The log
// tests append through ListAddItem and look at what the list holds, selects and shows. Two further
// tests compare a fast path with a plain one: events queued in the feed and drained together
// against the same events applied singly, and DeviceTable's column fitting against a full resize
// of a reference table.
class TestWindowMakeup : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each data row as well as each plain test, so every
    // row starts on a fresh window and nothing a row appends or clicks reaches the next.
    void init() { m = std::make_unique<TestWindow>(QStringList{}); }
    void cleanup() { m.reset(); }

    void widget_data();
    void widget();
    void creationOrder();
    void titleAndHeaders();
    void comboItems_data();
    void comboItems();
    void startValues();
    void centring_data();
    void centring();

    void listAddItem_data();
    void listAddItem();
    void listSelectsAndScrolls();
    void clearThenOneLine();
    void batchEqualsOneByOne_data();
    void batchEqualsOneByOne();
    void columnWidthsFollowContents();

private:
    QFrame *frame() const { return m->window->frame(); }
    std::unique_ptr<TestWindow> m;
};

// name, class, geometry, point size (0: the default font), text or placeholder
void TestWindowMakeup::widget_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("text");
    // Read for spin boxes only; other rows keep the default of -1.
    QTest::addColumn<int>("maximum");

    // The row's name doubles as the object name that widget() looks up, so it must match exactly.
    // The rectangle is x, y, width and height within the frame.
    auto row = [](const char *name, const char *cls, QRect g, int pts, const char *text, int max = -1) {
        QTest::newRow(name) << QString::fromLatin1(cls) << g << pts << QString::fromUtf8(text) << max;
    };
    row("PBSearch", "QPushButton", {10, 10, 140, 31}, 0, "搜索所有在线设备");
    row("label_20", "QLabel", {156, 10, 200, 30}, 0, "选择与设备相连的网卡：");
    row("CBIP", "QComboBox", {310, 10, 160, 31}, 12, "");
    row("label_21", "QLabel", {480, 10, 60, 30}, 0, "端口：");
    row("TEPort", "QTextEdit", {520, 10, 71, 31}, 12, "39169");
    row("PBEditpara", "QPushButton", {890, 10, 181, 31}, 0, "修改选定设备的网络参数");
    // 10 + 1061 puts the right edge at 1071, the same edge that PBEditpara (890 + 181), PBClear
    // (940 + 131) and listWidget reach. Moving one of them breaks that line.
    row("tableWidget", "QTableWidget", {10, 50, 1061, 111}, 0, "");
    row("label_22", "QLabel", {810, 160, 250, 20}, 10, "在线设备参数信息栏，可双击选择在线设备");
    row("label_15", "QLabel", {10, 170, 110, 20}, 12, "设备IP及端口：");
    row("textEdit_7", "QTextEdit", {126, 164, 201, 30}, 12, "192.168.1.228:39169");
    row("label_16", "QLabel", {380, 170, 60, 20}, 12, "机 号：");
    row("textEdit_8", "QTextEdit", {435, 164, 80, 30}, 12, "");
    row("PBSendDispBeep", "QPushButton", {10, 206, 240, 31}, 0, "驱动设备显示文字及蜂鸣响声");
    row("label", "QLabel", {260, 216, 54, 15}, 0, "蜂鸣响声：");
    row("CBbeep", "QComboBox", {320, 206, 111, 31}, 0, "");
    row("label_2", "QLabel", {456, 216, 54, 15}, 0, "组合语音：");
    row("CBspeak", "QComboBox", {517, 206, 160, 31}, 0, "");
    row("label_5", "QLabel", {713, 216, 54, 15}, 0, "TTS语音：");
    row("textEdit_2", "QTextEdit", {771, 206, 300, 30}, 11, "欢迎您使用我们的网络读卡器！");
    row("PBSwitchOn", "QPushButton", {10, 236, 150, 31}, 0, "驱动设备开启继电器");
    row("PBSwitchOff", "QPushButton", {160, 236, 90, 31}, 0, "关闭继电器");
    row("label_6", "QLabel", {260, 251, 54, 15}, 0, "继电器号：");
    row("CBSwitch", "QComboBox", {320, 241, 111, 31}, 0, "");
    row("label_7", "QLabel", {455, 251, 54, 15}, 0, "开启延时：");
    row("spinBox_2", "QSpinBox", {518, 240, 100, 40}, 12, "", 65535);
    row("label_8", "QLabel", {709, 250, 54, 15}, 0, "语音音量：");
    row("spinBox_3", "QSpinBox", {772, 240, 100, 40}, 12, "", 25);
    row("PBSendDispSpk", "QPushButton", {10, 266, 240, 31}, 0, "驱动设备显示文字+组合语音+继电器");
    row("label_4", "QLabel", {260, 286, 54, 12}, 0, "显示延时：");
    row("spinBox", "QSpinBox", {320, 276, 100, 40}, 12, "", 255);
    row("label_3", "QLabel", {456, 295, 54, 15}, 0, "显示文字：");
    row("textEdit", "QTextEdit", {518, 285, 551, 30}, 11, "欢迎您使用我们的网络读卡器！");
    row("PBSendDispTTS", "QPushButton", {10, 296, 240, 31}, 0, "驱动设备显示文字+TTS语音+继电器");
    row("label_9", "QLabel", {260, 333, 54, 15}, 0, "IC卡卡号：");
    row("textEdit_3", "QTextEdit", {320, 323, 111, 31}, 12, "00000000");
    row("label_10", "QLabel", {459, 333, 54, 15}, 0, "选择扇区：");
    row("CBPage", "QComboBox", {520, 323, 111, 31}, 0, "");
    row("label_11", "QLabel", {660, 333, 81, 16}, 0, "密码认证类型：");
    row("CBauth", "QComboBox", {742, 323, 111, 31}, 0, "");
    row("label_12", "QLabel", {880, 333, 54, 15}, 0, "卡片密码：");
    row("textEdit_4", "QTextEdit", {940, 323, 131, 31}, 12, "5C3A96E1D07B");
    row("PBReadCard", "QPushButton", {10, 335, 240, 31}, 0, "驱动读写器读取指定扇区数据");
    row("PBWriteCard", "QPushButton", {10, 365, 240, 31}, 0, "驱动读写器写数据到指定扇区");
    row("label_13", "QLabel", {260, 373, 54, 15}, 0, "扇区数据：");
    row("textEdit_5", "QTextEdit", {320, 355, 750, 50}, 10,
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 00 00 00 00 00");
    row("PBChangeKey", "QPushButton", {10, 395, 240, 31}, 0, "驱动读写器更改指定扇区密码");
    row("label_14", "QLabel", {270, 420, 54, 12}, 0, "新密码：");
    row("textEdit_6", "QTextEdit", {320, 410, 361, 31}, 10, "5C 3A 96 E1 D0 7B BC 59 31 91 5C 3A 96 E1 D0 7B");
    row("comboBox_3", "QComboBox", {690, 410, 120, 31}, 0, "");
    row("PBSetRW", "QPushButton", {810, 410, 131, 31}, 0, "设置主动读写扇区");
    row("PBClear", "QPushButton", {940, 410, 131, 31}, 0, "清除下栏提示信息");
    row("label_23", "QLabel", {10, 440, 250, 20}, 10, "端口通讯数据报文栏");
    row("listWidget", "QListWidget", {10, 460, 1061, 131}, 10, "");
}

void TestWindowMakeup::widget()
{
    QFETCH(QString, cls);
    QFETCH(QRect, geometry);
    QFETCH(int, points);
    QFETCH(QString, text);
    QFETCH(int, maximum);

    // The lookup searches all descendants, so the parent is checked separately below; the geometry
    // means what the table says only for a direct child of the frame.
    auto *w = frame()->findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    QCOMPARE(w->parentWidget(), frame());
    // The exact class name is compared, so even a subclass of the listed widget fails here.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), cls);
    QCOMPARE(w->geometry(), geometry);
    // A size of 0 does not mean "unchecked": WA_SetFont must then be unset, which shows that the
    // widget was given no font of its own and follows the default.
    if (points > 0)
        QCOMPARE(w->font().pointSize(), points);
    else
        QVERIFY(!w->testAttribute(Qt::WA_SetFont));
    // The text is compared with whatever the widget type offers. Combo boxes, the table, the list
    // and the spin boxes match no branch, so their empty text entry is not checked here;
    // comboItems() covers the combo boxes.
    if (auto *b = qobject_cast<QPushButton *>(w))
        QCOMPARE(b->text(), text);
    else if (auto *l = qobject_cast<QLabel *>(w))
        QCOMPARE(l->text(), text);
    else if (auto *e = qobject_cast<QTextEdit *>(w))
        QCOMPARE(e->placeholderText(), text);
    if (auto *s = qobject_cast<QSpinBox *>(w)) {
        QCOMPARE(s->minimum(), 0);
        QCOMPARE(s->maximum(), maximum);
    }
}

void TestWindowMakeup::creationOrder()
{
    // Qt lists children in the order they were created, and the default tab order and the stacking
    // of overlapping siblings follow from it. Creating the same widgets in another order would
    // therefore change how the window behaves, though every geometry still matched.
    const QStringList expected = QStringLiteral(
        "PBSearch label_20 CBIP label_21 TEPort tableWidget PBEditpara PBSendDispBeep PBSendDispTTS CBbeep "
        "textEdit PBSendDispSpk CBspeak label label_2 label_3 PBReadCard PBWriteCard PBChangeKey PBSwitchOn "
        "PBSwitchOff PBClear PBSetRW label_4 spinBox label_5 textEdit_2 CBSwitch label_6 label_7 spinBox_2 "
        "spinBox_3 label_8 label_9 textEdit_3 label_10 CBPage CBauth label_11 label_12 textEdit_4 label_13 "
        "textEdit_5 label_14 textEdit_6 comboBox_3 label_15 label_16 textEdit_7 label_22 label_23 textEdit_8 "
        "listWidget").split(QLatin1Char(' '));
    QStringList actual;
    // Children that are not widgets are skipped, so a timer or another helper object owned by the
    // frame does not upset the list.
    for (QObject *child : frame()->children())
        if (child->isWidgetType())
            actual << child->objectName();
    QCOMPARE(actual, expected);
    // widget_data() has 53 rows too; a widget added to the frame needs an entry in both places.
    QCOMPARE(actual.size(), 53);
}

void TestWindowMakeup::titleAndHeaders()
{
    QCOMPARE(frame()->objectName(), QStringLiteral("Frame"));
    QCOMPARE(frame()->windowTitle(), QStringLiteral("RFID网络读卡器测试工具"));
    QCOMPARE(frame()->size(), QSize(1082, 600));
    // The adjacent literals join into one string before the split. The first ends with a comma,
    // which keeps the eleventh and twelfth headers apart; no header may contain a comma itself.
    const QStringList headers = QStringLiteral(
        "设备编号,设备IP,子网掩码,通讯端口,设备网关,网关MAC,目标服务器IP,服务器MAC,参数标识,参数,出厂序号,"
        "STC系列 设备MAC,唯一硬件序号,CH系列 设备MAC").split(QLatin1Char(','));
    // Checked before the loop because horizontalHeaderItem() returns null for a column the table
    // does not have.
    QCOMPARE(m->ui->tableWidget->columnCount(), 14);
    QCOMPARE(m->ui->tableWidget->rowCount(), 0);
    for (int c = 0; c < 14; ++c)
        QCOMPARE(m->ui->tableWidget->horizontalHeaderItem(c)->text(), headers.at(c));
}

void TestWindowMakeup::comboItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    // Only the count and these samples are compared; an item that is not sampled can change its
    // text unnoticed.
    QTest::addColumn<QStringList>("samples");   // "index=text"
    QTest::newRow("CBbeep") << "CBbeep" << 12 << QStringList{"0=短滴一声", "6=一长一短", "11=两长三短"};
    QTest::newRow("CBspeak") << "CBspeak" << 58
                             << QStringList{"0=0  零", "9=9  玖", "10=10 拾", "18=18 设备故障，请看屏幕提示",
                                            "41=41 成功", "53=53 谢谢", "55=55 刷卡", "57=57 次"};
    QTest::newRow("CBSwitch") << "CBSwitch" << 9 << QStringList{"0=全部继电器", "1=1 号继电器", "8=8 号继电器"};
    QTest::newRow("CBPage") << "CBPage" << 16 << QStringList{"0=第  0 扇区", "9=第  9 扇区", "15=第 15 扇区"};
    QTest::newRow("CBauth") << "CBauth" << 2 << QStringList{"0=B 密码", "1=A 密码"};
    QTest::newRow("comboBox_3") << "comboBox_3" << 3
                                << QStringList{"0=只修改A密码", "1=修改A密码及控制位", "2=修改AB密码及控制位"};
    // With no address given to the window the box has to stay empty, so there are no samples to
    // compare.
    QTest::newRow("CBIP empty") << "CBIP" << 0 << QStringList{};
}

void TestWindowMakeup::comboItems()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(QStringList, samples);
    auto *combo = frame()->findChild<QComboBox *>(name);
    QVERIFY(combo);
    QCOMPARE(combo->count(), count);
    QVERIFY(!combo->isEditable());
    for (const QString &s : samples) {
        const int index = s.section(QLatin1Char('='), 0, 0).toInt();
        // "10=10 拾" gives index 10 from the part before the sign and the text "10 拾" from the
        // rest. Taking everything after the first sign would keep a further "=" inside an item's
        // text.
        QCOMPARE(combo->itemText(index), s.section(QLatin1Char('='), 1));
    }
}

void TestWindowMakeup::startValues()
{
    Ui_Frame *ui = m->ui;
    QCOMPARE(ui->TEPort->toPlainText(), QStringLiteral("39169"));
    QCOMPARE(ui->textEdit_7->toPlainText(), QStringLiteral("255.255.255.255:39169"));
    QCOMPARE(ui->textEdit_8->toPlainText(), QStringLiteral("00000"));
    QCOMPARE(ui->textEdit->toPlainText(), QStringLiteral("欢迎您使用我们的网络读卡器！"));
    QCOMPARE(ui->textEdit_2->toPlainText(), QStringLiteral("欢迎您使用我们的网络读卡器！"));
    QCOMPARE(ui->textEdit_3->toPlainText(), QStringLiteral("00000000"));
    QCOMPARE(ui->textEdit_4->toPlainText(), QStringLiteral("5C3A96E1D07B"));
    QCOMPARE(ui->textEdit_5->toPlainText(), ui->textEdit_5->placeholderText());
    // 48 bytes of two digits with 47 blanks between them: 96 + 47 = 143.
    QCOMPARE(ui->textEdit_5->toPlainText().size(), 143);
    QCOMPARE(ui->textEdit_6->toPlainText(), QStringLiteral("5C 3A 96 E1 D0 7B BC 59 31 91 5C 3A 96 E1 D0 7B"));
    QCOMPARE(ui->spinBox->value(), 20);
    QCOMPARE(ui->spinBox_2->value(), 200);
    QCOMPARE(ui->spinBox_3->value(), 10);
    // Index 1 is "A 密码" in comboItems_data(); the other boxes checked here start on their first
    // entry.
    QCOMPARE(ui->CBauth->currentIndex(), 1);
    QCOMPARE(ui->CBbeep->currentIndex(), 0);
    QCOMPARE(ui->CBPage->currentIndex(), 0);
    QCOMPARE(ui->comboBox_3->currentIndex(), 0);
    // No address: nothing bound, nothing written, rebinding disabled.
    QCOMPARE(ui->listWidget->count(), 0);
    QCOMPARE(m->state.changip, 0);
    // -1 stands for no socket, which is why the start-up tests take a value of 0 or more as an
    // open one.
    QCOMPARE(m->state.s.load(), -1);
}

void TestWindowMakeup::centring_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("offset");
    QTest::newRow("even") << 1280 << 1082 << 99;
    // (1281 - 1082) / 2 is 99.5 and becomes 99.
    QTest::newRow("odd") << 1281 << 1082 << 99;
    // (1023 - 1082) / 2 is -29.5 and must become -30. Halves round down, not towards zero, so a
    // plain C++ integer division, which gives -29, would fail this row.
    QTest::newRow("negative odd") << 1023 << 1082 << -30;
    QTest::newRow("negative even") << 1024 << 1082 << -29;
    QTest::newRow("equal") << 600 << 600 << 0;
}

void TestWindowMakeup::centring()
{
    QFETCH(int, screen);
    QFETCH(int, frame);
    QFETCH(int, offset);
    QCOMPARE(centreOffset(screen, frame), offset);
}

// Lines already in the log, lines appended, what the log holds then.
void TestWindowMakeup::listAddItem_data()
{
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("first");   // number of the first line left
    QTest::addColumn<int>("count");
    // The log holds at most 11 lines. The twelfth does not push out the oldest one: it empties the
    // list and becomes its first line. So 22 lines leave numbers 12 to 22, and the 23rd empties
    // the list again.
    QTest::newRow("10 lines") << 10 << 1 << 10;
    QTest::newRow("11 lines") << 11 << 1 << 11;
    QTest::newRow("12th starts afresh") << 12 << 12 << 1;
    QTest::newRow("22 lines") << 22 << 12 << 11;
    QTest::newRow("23 lines") << 23 << 23 << 1;
}

void TestWindowMakeup::listAddItem()
{
    QFETCH(int, appended);
    QFETCH(int, first);
    QFETCH(int, count);
    for (int i = 1; i <= appended; ++i)
        m->ui->ListAddItem(i == 5 ? QString() : QString::number(i));   // an empty line counts too
    QCOMPARE(m->ui->listWidget->count(), count);
    QCOMPARE(m->ui->listWidget->item(0)->text(), first == 5 ? QString() : QString::number(first));
    QCOMPARE(m->ui->listWidget->item(count - 1)->text(), QString::number(appended));
}

void TestWindowMakeup::listSelectsAndScrolls()
{
    QListWidget *list = m->ui->listWidget;
    for (int i = 0; i < 11; ++i)
        m->ui->ListAddItem(QStringLiteral("line %1").arg(i));
    // Moves selection and view away from the end, so that the checks below can pass only if
    // appending sets both again.
    list->setCurrentRow(0);
    list->scrollToTop();
    // This is the twelfth line: it empties the list and lands in row 0, so "newer" lands in row 1.
    m->ui->ListAddItem(QStringLiteral("new"));
    m->ui->ListAddItem(QStringLiteral("newer"));
    QCOMPARE(list->currentRow(), 1);
    QVERIFY(list->item(1)->isSelected());
    // Two lines and these eight make ten. "last" is then the eleventh, in row 10, the longest the
    // log gets without starting afresh and so the best case for testing the scrolling.
    for (int i = 0; i < 8; ++i)
        m->ui->ListAddItem(QStringLiteral("more %1").arg(i));
    list->scrollToTop();
    m->ui->ListAddItem(QStringLiteral("last"));
    QCOMPARE(list->currentRow(), 10);
    QVERIFY(list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum());
}

void TestWindowMakeup::clearThenOneLine()
{
    m->ui->PBClear_click();   // on an empty log: nothing changes
    QCOMPARE(m->ui->listWidget->count(), 0);
    // Seven lines stay well below the twelfth that empties the list by itself, so the empty list
    // after the click is the button's doing.
    for (int i = 0; i < 7; ++i)
        m->ui->ListAddItem(QStringLiteral("x"));
    QTest::mouseClick(m->ui->PBClear, Qt::LeftButton);
    QCOMPARE(m->ui->listWidget->count(), 0);
    m->ui->ListAddItem(QStringLiteral("only"));
    QCOMPARE(m->ui->listWidget->count(), 1);
}

// The window applies a batch of events at once; the result must be what
// applying them one at a time gives.
void TestWindowMakeup::batchEqualsOneByOne_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("codes");   // one digit per item, 0 = pending line
    QTest::addColumn<int>("rows");        // rows already in the table
    // The starting lengths put the batch at different distances from the point where the log
    // starts afresh. After 11 lines the very next line empties it, after 10 the second one does,
    // and the longer batches pass that point more than once.
    for (int before : {0, 5, 10, 11}) {
        for (const char *codes : {"22", "2222222222", "22222222222", "222222222222", "2020202020202020202020202",
                                  "1242412424", "3332", "5255", "2929", "22222222222222222222222",
                                  "2222222222222222222222222222222222", "20202020202020202020202020202020202"}) {
            // Both values go into the row's name, which keeps the names distinct and lets a
            // failing combination be run alone.
            QTest::addRow("%d lines, %s", before, codes) << before << QString::fromLatin1(codes) << 0;
        }
    }
    // A window so far behind that its queue is compacted on the way.
    for (int before : {0, 5})
        QTest::addRow("%d lines, compacted queue", before)
            << before << QStringLiteral("21245020").repeated(UiFeed::kCompactAt / 8 + 3) << 0;
    // A table that fills up: the first row it cannot take says so in the
    // log, in that row's place, once.
    for (int before : {0, 9}) {
        // The table starts one row short of full, so the first 3 in each string takes the last
        // free row and the second 3 is the first to be refused. In "23232" that is the fourth
        // item. The strings place the refusal early, late and with many lines after it, so that
        // its message falls at different distances from a restart of the log.
        for (const char *codes : {"23232", "22222222222323", "3322222222222222222222222",
                                  "2222222222222222222222332", "22222222222222222222223322222222222"})
            QTest::addRow("%d lines, full table, %s", before, codes)
                << before << QString::fromLatin1(codes) << DeviceTable::kMaxRows - 1;
    }
}

void TestWindowMakeup::batchEqualsOneByOne()
{
    QFETCH(int, before);
    QFETCH(QString, codes);
    QFETCH(int, rows);
    TestWindow other(QStringList{});
    // Both windows go through the same preparation, so a difference at the end can only come from
    // how the batch was applied.
    for (Ui_Frame *ui : {m->ui, other.ui}) {
        for (int i = 0; i < rows; ++i)
            ui->feed->post(kEventDeviceRow, QStringLiteral("old row %1").arg(i));
        // The old rows are applied before any old line is appended; left in the queue, they would
        // take effect after those lines or together with the batch.
        ui->feed->drain();
        for (int i = 0; i < before; ++i)
            ui->ListAddItem(QStringLiteral("old %1").arg(i));
    }
    // Code 0 stands for a pending line, so one is posted to each window beforehand. It is drained
    // at once to keep it out of the batch being compared.
    for (Ui_Frame *ui : {m->ui, other.ui}) {
        ui->postPendingLine(QStringLiteral("enables pending lines"));
        ui->feed->drain();
    }

    for (int i = 0; i < codes.size(); ++i) {
        // One character is one event: '2' becomes code 2. Codes above 9 cannot be written this
        // way.
        const int code = codes.at(i).digitValue();
        // The position goes into the text, so a line that is lost, doubled or out of order shows
        // up. "3332" gives "0,a,b", "1,a,b", "2,a,b" and "item 3": code 3 gets fields separated by
        // commas, as for a table row.
        const QString text = code == 3 ? QStringLiteral("%1,a,b").arg(i) : QStringLiteral("item %1").arg(i);
        // The tested window only queues the event here, while the other one applies the same event
        // at once through EditUI or SockGetData.
        m->ui->feed->post(code, text);
        if (code == 0)
            other.ui->EditUI(text);
        else
            other.ui->SockGetData(code, text);
    }
    // Applies the whole batch in one call. In the rows with a compacted queue, eight codes
    // repeated kCompactAt / 8 + 3 times make at least 17 events more than kCompactAt, whatever the
    // division drops, so the threshold is passed before this drain.
    m->ui->feed->drain();

    auto state = [](Ui_Frame *ui) {
        QStringList out;
        for (int i = 0; i < ui->listWidget->count(); ++i)
            out << ui->listWidget->item(i)->text();
        // The current row belongs to the state because each append selects its line; a batch that
        // left the right lines but selected another one would differ here.
        out << QString::number(ui->listWidget->currentRow()) << ui->textEdit_7->toPlainText()
            << ui->textEdit_8->toPlainText() << ui->textEdit_5->toPlainText();
        out << QString::number(ui->tableWidget->rowCount());
        // Only the last five rows are read, which keeps the comparison short when the table is
        // full. The new rows are at the end, and the row count above covers the rest. With three
        // rows the start would be -2, so qMax() lifts it to 0.
        for (int r = qMax(0, ui->tableWidget->rowCount() - 5); r < ui->tableWidget->rowCount(); ++r)
            out << ui->tableWidget->item(r, 0)->text();
        return out;
    };
    QCOMPARE(state(m->ui), state(other.ui));
}

// Rows as they arrive, one at a time or several at once, an edit and a
// search that empties the table: after each step the columns are as wide as
// resizing them to the contents of every row makes them.
void TestWindowMakeup::columnWidthsFollowContents()
{
    // Both tables get the same headers and size and are both shown, so their widths can differ
    // only through the way they are worked out.
    auto newTable = [] {
        auto *table = new QTableWidget(0, DeviceRecord::kFieldCount);
        for (int c = 0; c < DeviceRecord::kFieldCount; ++c)
            table->setHorizontalHeaderItem(c, new QTableWidgetItem(QStringLiteral("h%1").arg(c)));
        table->resize(1061, 111);
        table->show();
        return std::unique_ptr<QTableWidget>(table);
    };
    auto incremental = newTable(), reference = newTable();
    // Works on the table that incremental owns. Declared after it, so it is destroyed first and
    // does not outlive the table.
    DeviceTable devices(incremental.get());
    auto record = [](int width, int i) {
        QStringList fields;
        // Lengths run from 1 to 23 characters, so no field is empty. record(3, 1) starts with 4, 5
        // and 6 characters. Odd rows use the wide 'W' and even rows the narrow 'i', so the longest
        // text in a column need not be the widest.
        for (int c = 0; c < DeviceRecord::kFieldCount; ++c)
            fields << QString((width + c * i) % 23 + 1, QLatin1Char(i % 2 ? 'W' : 'i'));
        return DeviceRecord::fromFields(fields);
    };
    // Each record goes into both tables, through DeviceTable in one and cell by cell in the other.
    // The rows must stay in step, because the edit below addresses the same cell in both.
    auto append = [&](const DeviceRecord &rec) {
        QVERIFY(devices.append(rec));
        const int row = reference->rowCount();
        reference->insertRow(row);
        for (int c = 0; c < DeviceRecord::kFieldCount; ++c)
            reference->setItem(row, c, new QTableWidgetItem(rec.fields().at(c)));
    };
    // fitColumns() is called once per step, after the appends, so it has to account for all that
    // changed since the step before; the reference is measured afresh each time.
    auto compareWidths = [&](const char *step) {
        devices.fitColumns();
        reference->resizeColumnsToContents();
        for (int c = 0; c < DeviceRecord::kFieldCount; ++c)
            QVERIFY2(incremental->columnWidth(c) == reference->columnWidth(c),
                     qPrintable(QStringLiteral("%1, column %2: %3 vs %4").arg(step).arg(c)
                                    .arg(incremental->columnWidth(c)).arg(reference->columnWidth(c))));
    };

    append(record(3, 1));
    compareWidths("one row");
    // i runs from 2 to 8: seven rows with no fitting in between.
    for (int i = 2; i < 9; ++i)
        append(record(i * 5, i));
    compareWidths("seven rows at once");
    // One 'i' in each column: the new row needs less room than the old ones, and the columns must
    // not shrink to it.
    append(record(0, 0));
    compareWidths("a narrow row");
    const QString wide(40, QLatin1Char('W'));
    // The text changes directly in the item, not through DeviceTable. With 40 characters it is
    // longer than the 23 a record can have, so column 4 must widen for a row that was measured
    // before.
    incremental->item(2, 4)->setText(wide);
    reference->item(2, 4)->setText(wide);
    append(record(1, 1));
    compareWidths("after an edit");
    // Widths remembered from the old rows must go as well: the single narrow row that follows has
    // to bring the columns back down.
    devices.clear();
    reference->setRowCount(0);
    append(record(0, 0));
    compareWidths("after a search");
}

QTEST_MAIN(TestWindowMakeup)
#include "tst_app_window.moc"
