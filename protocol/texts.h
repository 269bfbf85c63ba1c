// The program's own fixed texts, other than the window's captions (those live
// in Ui_Frame::retranslateUi so that they pass through translation).
#pragma once

#include <QString>

namespace Texts {

// What the reader's display and voice say unless the operator types otherwise.
inline QString welcome() { return QStringLiteral("欢迎您使用我们的网络读卡器！"); }

inline QString restartLine() { return QStringLiteral("Socket端口侦听线程正在重启..."); }
inline QString bindLine(const QString &address, const QString &port, bool ok)
{
    return QStringLiteral("Socket is bind to :") + address + QLatin1Char(':') + port
           + (ok ? QString() : QStringLiteral(" failure!"));
}

// Search request: its own line format (no blank after the colon, three before Data).
inline QString searchLine(int port)
{
    return QStringLiteral("SendTo：255.255.255.255:") + QString::number(port) + QStringLiteral("   Data：A6");
}

inline QString deviceInfoExplained()
{
    return QStringLiteral("数据解析：设备响应搜索指令、开机标识：F2，设备信息已在表格内显示，如需修改设备网络参数，先在表格内更改参数后再点击 \"修改选定设备的网络参数\" 键！");
}
inline QString deviceFlagsExplained()
{
    return QStringLiteral("参数标识说明  bit7:卡在隔10秒重发，bit6:卡在隔2秒重发，bit5:卡在隔1秒重发，bit4:卡离开发信息，bit3:DHCP，bit2:刷卡响声，bit1:网关MAC自动获取，bit0:远程服务器MAC自动获取");
}

// The device table holds at most `rows` rows; a search empties it.
inline QString deviceTableFull(int rows)
{
    return QStringLiteral("在线设备参数信息栏已满（") + QString::number(rows)
           + QStringLiteral("行），其后的设备信息不再加入表格，重新搜索所有在线设备将清空表格！");
}

// Operator input messages.
inline QString cardKeyError() { return QStringLiteral("卡密码输入错误！"); }
inline QString sectorDataError() { return QStringLiteral("写卡数据不足48字节！"); }
inline QString newTrailerError() { return QStringLiteral("新卡密码输入错误！"); }
// Our own, for inputs the readers' protocol gives no message for.
inline QString targetError() { return QStringLiteral("设备IP及端口输入错误！"); }
inline QString deviceNumberError() { return QStringLiteral("设备机号输入错误！"); }
inline QString cardNumberError() { return QStringLiteral("IC卡卡号输入错误！"); }
inline QString displayTextGbkError() { return QStringLiteral("显示文字含有无法用GBK编码的字符，未发送！"); }
inline QString ttsTextGbkError() { return QStringLiteral("TTS语音文字含有无法用GBK编码的字符，未发送！"); }
inline QString ttsTextTooLong() { return QStringLiteral("TTS语音文字超过255字节，未发送！"); }

// Question boxes.
inline QString warningTitle() { return QStringLiteral("警告"); }
inline QString keyChangeWarning()
{
    return QStringLiteral("     您确定要继续执行修改卡密码及控制位的操作吗？如确定修改请务必记住卡的新密码，否则卡片将报废！");
}
inline QString questionTitle() { return QStringLiteral("提示"); }
inline QString activeReadQuestion(int sector)
{
    return QStringLiteral("     按 Yes 键把读写器设为主动读取第 ") + QString::number(sector)
           + QStringLiteral(" 扇区数据，按 No 键将读写器设为只读卡号不读扇区数据。");
}

} // namespace Texts
