// The window's fixed layout and captions: every widget under its object name,
// at its place and size, wired to its handler, and the texts it shows.
#include "ui/ui_frame.h"

#include "net/edituithread.h"
#include "protocol/devicerecord.h"
#include "ui/devicetable.h"
#include "ui/uifeed.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>

namespace {

// Sets the size alone; family and style stay those of the application's default font.
QFont pointSizeFont(int points)
{
    QFont font;
    font.setPointSize(points);
    return font;
}

// Makes a child of the parent, which then owns and deletes it, so the returned pointer must not be
// deleted. A size of 0 points leaves the inherited font in place. The type needs a constructor
// that takes only the parent.
template<typename W>
W *place(QFrame *parent, const char *name, int x, int y, int w, int h, int points = 0)
{
    auto *widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(QRect(x, y, w, h));
    if (points > 0)
        widget->setFont(pointSizeFont(points));
    return widget;
}

QComboBox *comboWithItems(QFrame *parent, const char *name, int x, int y, int w, int h, int items,
                          int points = 0)
{
    // The entries are created empty and get their captions in retranslateUi(). The count matters,
    // because setItemText() does nothing for an index that does not exist.
    auto *combo = place<QComboBox>(parent, name, x, y, w, h, points);
    for (int i = 0; i < items; ++i)
        combo->addItem(QString());
    return combo;
}

QSpinBox *spinWithMaximum(QFrame *parent, const char *name, int x, int y, int w, int h, int maximum)
{
    // A QSpinBox starts at minimum 0, so the accepted range is 0 up to the given maximum.
    auto *spin = place<QSpinBox>(parent, name, x, y, w, h, 12);
    spin->setMaximum(maximum);
    return spin;
}

} // namespace

// Meant to run once per object, in this order: widgets, then the feed, then captions, then
// handlers. Later steps use the pointers that earlier ones set.
void Ui_Frame::setupUi(QFrame *Frame)
{
    // Kept because startDeferred() later uses the frame as the receiver of its queued call.
    m_frame = Frame;
    if (Frame->objectName().isEmpty())
        Frame->setObjectName(QStringLiteral("Frame"));
    Frame->resize(1082, 600);

    // Creation order is stacking order where widgets overlap.
    PBSearch = place<QPushButton>(Frame, "PBSearch", 10, 10, 140, 31);
    label_20 = place<QLabel>(Frame, "label_20", 156, 10, 200, 30);
    CBIP = place<QComboBox>(Frame, "CBIP", 310, 10, 160, 31, 12);
    label_21 = place<QLabel>(Frame, "label_21", 480, 10, 60, 30);
    TEPort = place<QTextEdit>(Frame, "TEPort", 520, 10, 71, 31, 12);
    tableWidget = place<QTableWidget>(Frame, "tableWidget", 10, 50, 1061, 111);
    tableWidget->setColumnCount(DeviceRecord::kFieldCount);
    // The header items must exist before retranslateUi(), which sets their text without checking
    // for null.
    for (int c = 0; c < DeviceRecord::kFieldCount; ++c)
        tableWidget->setHorizontalHeaderItem(c, new QTableWidgetItem());
    tableWidget->setRowCount(0);
    // Made once the table has its columns, because append() fills cells 0 to kFieldCount - 1 and
    // fitColumns() resizes the same header sections.
    m_devices = std::make_unique<DeviceTable>(tableWidget);
    PBEditpara = place<QPushButton>(Frame, "PBEditpara", 890, 10, 181, 31);
    PBSendDispBeep = place<QPushButton>(Frame, "PBSendDispBeep", 10, 206, 240, 31);
    PBSendDispTTS = place<QPushButton>(Frame, "PBSendDispTTS", 10, 296, 240, 31);
    // The item counts have to agree with the caption arrays and loops in retranslateUi(): 12
    // beeps, 58 voices, 9 relays, 16 sectors, 2 key types and 3 change modes.
    CBbeep = comboWithItems(Frame, "CBbeep", 320, 206, 111, 31, 12);
    textEdit = place<QTextEdit>(Frame, "textEdit", 518, 285, 551, 30, 11);
    PBSendDispSpk = place<QPushButton>(Frame, "PBSendDispSpk", 10, 266, 240, 31);
    CBspeak = comboWithItems(Frame, "CBspeak", 517, 206, 160, 31, 58);
    label = place<QLabel>(Frame, "label", 260, 216, 54, 15);
    label_2 = place<QLabel>(Frame, "label_2", 456, 216, 54, 15);
    label_3 = place<QLabel>(Frame, "label_3", 456, 295, 54, 15);
    PBReadCard = place<QPushButton>(Frame, "PBReadCard", 10, 335, 240, 31);
    PBWriteCard = place<QPushButton>(Frame, "PBWriteCard", 10, 365, 240, 31);
    PBChangeKey = place<QPushButton>(Frame, "PBChangeKey", 10, 395, 240, 31);
    // An example of such an overlap: PBSendDispBeep covers the pixel rows 206 to 236, and this
    // button starts at 236, so it is drawn over the shared row.
    PBSwitchOn = place<QPushButton>(Frame, "PBSwitchOn", 10, 236, 150, 31);
    PBSwitchOff = place<QPushButton>(Frame, "PBSwitchOff", 160, 236, 90, 31);
    PBClear = place<QPushButton>(Frame, "PBClear", 940, 410, 131, 31);
    PBSetRW = place<QPushButton>(Frame, "PBSetRW", 810, 410, 131, 31);
    label_4 = place<QLabel>(Frame, "label_4", 260, 286, 54, 12);
    // The limit of 255 keeps the display delay within the one byte that outputSettings() casts it
    // to.
    spinBox = spinWithMaximum(Frame, "spinBox", 320, 276, 100, 40, 255);
    label_5 = place<QLabel>(Frame, "label_5", 713, 216, 54, 15);
    textEdit_2 = place<QTextEdit>(Frame, "textEdit_2", 771, 206, 300, 30, 11);
    // The index is used directly as the relay number: 0 stands for all relays, 1 to 8 for a single
    // one.
    CBSwitch = comboWithItems(Frame, "CBSwitch", 320, 241, 111, 31, 9);
    label_6 = place<QLabel>(Frame, "label_6", 260, 251, 54, 15);
    label_7 = place<QLabel>(Frame, "label_7", 455, 251, 54, 15);
    // The largest value a quint16 can hold, the type of the relay delay in the settings.
    spinBox_2 = spinWithMaximum(Frame, "spinBox_2", 518, 240, 100, 40, 65535);
    spinBox_3 = spinWithMaximum(Frame, "spinBox_3", 772, 240, 100, 40, 25);
    label_8 = place<QLabel>(Frame, "label_8", 709, 250, 54, 15);
    label_9 = place<QLabel>(Frame, "label_9", 260, 333, 54, 15);
    textEdit_3 = place<QTextEdit>(Frame, "textEdit_3", 320, 323, 111, 31, 12);
    label_10 = place<QLabel>(Frame, "label_10", 459, 333, 54, 15);
    // The index is the sector number, 0 to 15.
    CBPage = comboWithItems(Frame, "CBPage", 520, 323, 111, 31, 16);
    // Index 0 is key B and index 1 key A; sectorInputs() passes the index on as the key type.
    CBauth = comboWithItems(Frame, "CBauth", 742, 323, 111, 31, 2);
    label_11 = place<QLabel>(Frame, "label_11", 660, 333, 81, 16);
    label_12 = place<QLabel>(Frame, "label_12", 880, 333, 54, 15);
    textEdit_4 = place<QTextEdit>(Frame, "textEdit_4", 940, 323, 131, 31, 12);
    label_13 = place<QLabel>(Frame, "label_13", 260, 373, 54, 15);
    textEdit_5 = place<QTextEdit>(Frame, "textEdit_5", 320, 355, 750, 50, 10);
    label_14 = place<QLabel>(Frame, "label_14", 270, 420, 54, 12);
    textEdit_6 = place<QTextEdit>(Frame, "textEdit_6", 320, 410, 361, 31, 10);
    comboBox_3 = comboWithItems(Frame, "comboBox_3", 690, 410, 120, 31, 3);
    label_15 = place<QLabel>(Frame, "label_15", 10, 170, 110, 20, 12);
    label_16 = place<QLabel>(Frame, "label_16", 380, 170, 60, 20, 12);
    textEdit_7 = place<QTextEdit>(Frame, "textEdit_7", 126, 164, 201, 30, 12);
    label_22 = place<QLabel>(Frame, "label_22", 810, 160, 250, 20, 10);
    label_23 = place<QLabel>(Frame, "label_23", 10, 440, 250, 20, 10);
    textEdit_8 = place<QTextEdit>(Frame, "textEdit_8", 435, 164, 80, 30, 12);
    listWidget = place<QListWidget>(Frame, "listWidget", 10, 460, 1061, 131, 10);

    subThread = new EditUIThread(Frame);
    feed = new UiFeed(Frame);
    // The feed gets the same limit as the table, so the two must be changed together, which the
    // shared constant ensures.
    feed->setRowLimit(DeviceTable::kMaxRows);
    // A log chosen before the window was built reaches the feed here; without one the pointer is
    // null.
    feed->setLineLog(m_lineLog);
    // The lambda holds this object's address, so the object must still exist whenever the feed
    // delivers a batch.
    feed->setApply([this](const RecordBuffer &batch) { applyBatch(batch); });
    // The feed is the queue: delivery into the GUI thread stays ordered and
    // exactly-once even when the poster is the GUI thread itself.
    QObject::connect(subThread, &EditUIThread::update_data, feed,
                     [this](const QString &line) { feed->post(UiFeed::kPendingLine, line); },
                     Qt::DirectConnection);

    retranslateUi(Frame);

    // Handlers are connected last, so changes made while building, such as a combo box's first
    // item becoming current, call none of them. Frame as context ends the connections with the
    // frame, while the captured this requires the object to live as long as the signals can come.
    QObject::connect(PBSearch, &QPushButton::clicked, Frame, [this] { PBSearch_click(); });
    QObject::connect(PBClear, &QPushButton::clicked, Frame, [this] { PBClear_click(); });
    QObject::connect(PBSetRW, &QPushButton::clicked, Frame, [this] { PBSetRW_click(); });
    // QOverload picks the version with an int, as Qt 5 also has one with a string. The signal
    // comes for changes made by code as well as by the user, so filling the address list can reach
    // the handler.
    QObject::connect(CBIP, QOverload<int>::of(&QComboBox::currentIndexChanged), Frame,
                     [this](int) { CBIP_selectionchange(); });
    QObject::connect(PBSendDispBeep, &QPushButton::clicked, Frame, [this] { PBSendDispBeep_click(); });
    QObject::connect(PBEditpara, &QPushButton::clicked, Frame, [this] { PBEditpara_click(); });
    // The clicked index is dropped; the handler asks the table for its current row instead.
    QObject::connect(tableWidget, &QTableWidget::doubleClicked, Frame, [this] { table_doubleClick(); });
    QObject::connect(PBSwitchOn, &QPushButton::clicked, Frame, [this] { PBSwitchOn_click(); });
    QObject::connect(PBSwitchOff, &QPushButton::clicked, Frame, [this] { PBSwitchOff_click(); });
    QObject::connect(PBSendDispSpk, &QPushButton::clicked, Frame, [this] { PBSendDispSpk_click(); });
    QObject::connect(PBSendDispTTS, &QPushButton::clicked, Frame, [this] { PBSendDispTTS_click(); });
    QObject::connect(PBReadCard, &QPushButton::clicked, Frame, [this] { PBReadCard_click(); });
    QObject::connect(PBWriteCard, &QPushButton::clicked, Frame, [this] { PBWriteCard_click(); });
    QObject::connect(PBChangeKey, &QPushButton::clicked, Frame, [this] { PBChangeKey_click(); });

    // The listener's automatic reply uses the beep pattern and display delay
    // shown at that moment; it never reads widgets, so the GUI thread keeps a copy.
    QObject::connect(CBbeep, QOverload<int>::of(&QComboBox::currentIndexChanged), Frame,
                     [this] { keepReplySettingsCurrent(); });
    QObject::connect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), Frame,
                     [this] { keepReplySettingsCurrent(); });
    // The signals come only when a value changes, so this first call gives the copies the values
    // shown before any change.
    keepReplySettingsCurrent();
}

// Changes the texts of existing widgets and items and adds none, so it can run again after a
// language change, but not before setupUi() has created them.
void Ui_Frame::retranslateUi(QFrame *Frame)
{
    // Looks the text up in the context "Frame"; with no translation installed, the source text
    // itself comes back, read as UTF-8.
    auto tr = [](const char *text) { return QCoreApplication::translate("Frame", text); };
    Frame->setWindowTitle(tr("RFID网络读卡器测试工具"));
    PBSearch->setText(tr("搜索所有在线设备"));
    label_20->setText(tr("选择与设备相连的网卡："));
    label_21->setText(tr("端口："));
    // A placeholder shows only while the field is empty and is not part of its content, so a
    // command reading such a field gets an empty text.
    TEPort->setPlaceholderText(tr("39169"));
    PBEditpara->setText(tr("修改选定设备的网络参数"));

    // The captions must stand in the order of DeviceRecord::fields(), whose entry c fills column
    // c. A caption too many would not compile; one too few would leave a null pointer and an empty
    // heading.
    const char *headers[DeviceRecord::kFieldCount] = {
        "设备编号", "设备IP", "子网掩码", "通讯端口", "设备网关", "网关MAC", "目标服务器IP",
        "服务器MAC", "参数标识", "参数", "出厂序号", "STC系列 设备MAC", "唯一硬件序号", "CH系列 设备MAC"};
    for (int c = 0; c < DeviceRecord::kFieldCount; ++c)
        tableWidget->horizontalHeaderItem(c)->setText(tr(headers[c]));
    label_22->setText(tr("在线设备参数信息栏，可双击选择在线设备"));

    label_15->setText(tr("设备IP及端口："));
    textEdit_7->setPlaceholderText(tr("192.168.1.228:39169"));
    label_16->setText(tr("机 号："));

    PBSendDispBeep->setText(tr("驱动设备显示文字及蜂鸣响声"));
    label->setText(tr("蜂鸣响声："));
    // The position in this list is the beep pattern that is sent, so reordering the captions would
    // change what the user's choice does.
    const char *beeps[] = {"短滴一声", "短滴两声", "短滴三声", "长鸣一声", "长鸣两声", "长鸣三声",
                           "一长一短", "一长两短", "一长三短", "两长一短", "两长两短", "两长三短"};
    for (int i = 0; i < 12; ++i)
        CBbeep->setItemText(i, tr(beeps[i]));
    label_2->setText(tr("组合语音："));
    // The number at the start of each caption equals its index, for example 53 at position 53,
    // which makes a missing or doubled entry easy to find.
    const char *voices[] = {
        "0  零", "1  壹", "2  贰", "3  叁", "4  肆", "5  伍", "6  陆", "7  柒", "8  捌", "9  玖",
        "10 拾", "11 佰", "12 仟", "13 万", "14 点", "15 分", "16 角", "17 元",
        "18 设备故障，请看屏幕提示", "19 无效卡", "20 非本单位卡", "21 此卡类型不许可", "22 此卡已挂失",
        "23 卡已过期", "24 剩余次数", "25 余额不足", "26 次数不足", "27 密码错误", "28 记录已满",
        "29 本餐", "30 当天", "31 累计消费已超出", "32 累计次数已超出", "33 卡号", "34 机号", "35 余额",
        "36 本次消费", "37 本次加款", "38 不允许在此时段刷卡", "39 消费", "40 充值", "41 成功",
        "42 失败", "43 请输入密码", "44 请重新刷卡", "45 取餐", "46 没有订餐", "47 早上好",
        "48 中午好", "49 下午好", "50 晚上好", "51 已充值", "52 已取餐", "53 谢谢", "54 已消费",
        "55 刷卡", "56 订餐", "57 次"};
    for (int i = 0; i < 58; ++i)
        CBspeak->setItemText(i, tr(voices[i]));
    label_5->setText(tr("TTS语音："));
    textEdit_2->setPlaceholderText(tr("欢迎您使用我们的网络读卡器！"));
    PBSwitchOn->setText(tr("驱动设备开启继电器"));
    PBSwitchOff->setText(tr("关闭继电器"));
    label_6->setText(tr("继电器号："));
    const char *relays[] = {"全部继电器", "1 号继电器", "2 号继电器", "3 号继电器", "4 号继电器",
                            "5 号继电器", "6 号继电器", "7 号继电器", "8 号继电器"};
    // The bound is the array's length and the item count at once; a larger one would read past the
    // array.
    for (int i = 0; i < 9; ++i)
        CBSwitch->setItemText(i, tr(relays[i]));
    label_7->setText(tr("开启延时："));
    label_8->setText(tr("语音音量："));
    PBSendDispSpk->setText(tr("驱动设备显示文字+组合语音+继电器"));
    label_4->setText(tr("显示延时："));
    label_3->setText(tr("显示文字："));
    textEdit->setPlaceholderText(tr("欢迎您使用我们的网络读卡器！"));
    PBSendDispTTS->setText(tr("驱动设备显示文字+TTS语音+继电器"));

    label_9->setText(tr("IC卡卡号："));
    textEdit_3->setPlaceholderText(tr("00000000"));
    label_10->setText(tr("选择扇区："));
    const char *sectors[] = {"第  0 扇区", "第  1 扇区", "第  2 扇区", "第  3 扇区", "第  4 扇区", "第  5 扇区",
                             "第  6 扇区", "第  7 扇区", "第  8 扇区", "第  9 扇区", "第 10 扇区", "第 11 扇区",
                             "第 12 扇区", "第 13 扇区", "第 14 扇区", "第 15 扇区"};
    for (int i = 0; i < 16; ++i)
        CBPage->setItemText(i, tr(sectors[i]));
    label_11->setText(tr("密码认证类型："));
    // The order is B before A, matching key type 0 for key B; swapping the captions would make
    // users authenticate with the other key.
    CBauth->setItemText(0, tr("B 密码"));
    CBauth->setItemText(1, tr("A 密码"));
    label_12->setText(tr("卡片密码："));
    textEdit_4->setPlaceholderText(tr("5C3A96E1D07B"));
    PBReadCard->setText(tr("驱动读写器读取指定扇区数据"));
    PBWriteCard->setText(tr("驱动读写器写数据到指定扇区"));
    label_13->setText(tr("扇区数据："));
    // Shows the expected form of a sector: 48 bytes, three blocks of 16, as hex pairs separated by
    // blanks.
    textEdit_5->setPlaceholderText(tr("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    PBChangeKey->setText(tr("驱动读写器更改指定扇区密码"));
    label_14->setText(tr("新密码："));
    // Sixteen bytes in trailer order: six of key A, four access bytes, six of key B.
    textEdit_6->setPlaceholderText(tr("5C 3A 96 E1 D0 7B BC 59 31 91 5C 3A 96 E1 D0 7B"));
    // The position, 0 to 2, is what Changekey() adds to the key type, so these captions must keep
    // their order.
    comboBox_3->setItemText(0, tr("只修改A密码"));
    comboBox_3->setItemText(1, tr("修改A密码及控制位"));
    comboBox_3->setItemText(2, tr("修改AB密码及控制位"));
    PBSetRW->setText(tr("设置主动读写扇区"));

    PBClear->setText(tr("清除下栏提示信息"));
    label_23->setText(tr("端口通讯数据报文栏"));
}
