// The window's row of a reader: the 14 texts made of a device information
// report, and the network parameters command made of a row, field by field
// in frame order through one table of the cells.
#include "protocol/devicerecord.h"

#include "protocol/format.h"
#include "protocol/parse.h"

namespace {

constexpr int kFlagChars = 8;
constexpr int kHcMacBytes = 6;   // of the hardware serial, reversed: one controller series' MAC

} // namespace

QStringList DeviceRecord::fields() const
{
    return {DevNo, DEvIp, DevMask, DevPort, DevGetway, GetwayMac, ServeIp, ServerMac,
            Search, Beep, FactorySerial, DevMac, SerialNum, HCMac};
}

DeviceRecord DeviceRecord::fromFields(const QStringList &fields)
{
    DeviceRecord rec;
    QString *const slots[kFieldCount] = {&rec.DevNo, &rec.DEvIp, &rec.DevMask, &rec.DevPort, &rec.DevGetway,
                                         &rec.GetwayMac, &rec.ServeIp, &rec.ServerMac, &rec.Search, &rec.Beep,
                                         &rec.FactorySerial, &rec.DevMac, &rec.SerialNum, &rec.HCMac};
    for (int i = 0; i < kFieldCount && i < fields.size(); ++i)
        *slots[i] = fields.at(i);
    return rec;
}

DeviceRecord deviceRecord(const DeviceInfoReport &c)
{
    DeviceRecord rec;
    rec.DEvIp = c.address.text();
    rec.DevMask = c.mask.text();
    rec.DevPort = QString::number(c.port);
    rec.DevNo = deviceNumberText(c.deviceNo);
    rec.DevGetway = c.gateway.text();
    rec.GetwayMac = hexJoined(c.gatewayMac, '-');
    rec.ServeIp = c.server.text();
    rec.ServerMac = hexJoined(c.serverMac, '-');

    const uint flags = c.shownFlags();
    rec.Search = QStringLiteral("%1").arg(flags, 8, 2, QLatin1Char('0'));
    rec.Beep = QString::number(flags);

    rec.DevMac = QStringLiteral("16-88-") + hexJoined(c.factorySerial, '-');
    rec.FactorySerial = rec.DevMac.mid(6);

    // The hardware serial: offset 39 to the end (a 39-byte report has none).
    // Its first six bytes also give the MAC of one controller series, reversed.
    const QByteArray &serial = c.hardwareSerial;
    rec.SerialNum = hexString(serial);
    for (int i = 0; i < serial.size() && i < kHcMacBytes; ++i) {
        rec.HCMac.prepend(hex2(quint8(serial.at(i))));
        if (i < kHcMacBytes - 1)
            rec.HCMac.prepend(QLatin1Char('-'));
    }
    return rec;
}

std::optional<DeviceRecord> deviceRecordOf(const QByteArray &report)
{
    const std::optional<DeviceInfoReport> c = decodeDeviceInfo(report);
    if (!c)
        return std::nullopt;
    return deviceRecord(*c);
}

// ---------------------------------------- the window's F9 from a table row

namespace {

// Split at '.'; the first four parts each a decimal whole number 0..255 (ASCII
// digits only, leading zeros allowed: "010" is 10); later parts are ignored.
std::optional<Ipv4> ipv4Cell(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 4)
        return std::nullopt;
    Ipv4 out;
    for (int i = 0; i < 4; ++i) {
        const auto value = parseWholeNumber(parts.at(i), 255);
        if (!value)
            return std::nullopt;
        out.b[size_t(i)] = quint8(*value);
    }
    return out;
}

// Split at `separator`; the first `count` parts, joined, must be exactly
// 2 * count hex digits (either case); later parts are ignored. Fewer than
// `count` parts is an error.
std::optional<QByteArray> hexGroups(const QString &text, QChar separator, int count)
{
    const QStringList parts = text.split(separator);
    if (parts.size() < count)
        return std::nullopt;
    const QString joined = QStringList(parts.mid(0, count)).join(QString());
    if (joined.size() != 2 * count)
        return std::nullopt;
    return parseHexPairs(joined);
}

bool flagsValid(const QString &text)
{
    if (text.size() < kFlagChars)
        return false;
    for (int i = 0; i < kFlagChars; ++i) {
        if (text.at(i) != QLatin1Char('0') && text.at(i) != QLatin1Char('1'))
            return false;
    }
    return true;
}

// Each reader takes one cell of the row into its field of the command, or
// refuses it.
template<Ipv4 NetParamsCommand::*field>
bool readAddress(const QString &text, NetParamsCommand &c)
{
    const auto v = ipv4Cell(text);
    if (v)
        c.*field = *v;
    return bool(v);
}

template<QByteArray NetParamsCommand::*field, int count>
bool readHexGroups(const QString &text, NetParamsCommand &c)
{
    const auto v = hexGroups(text, QLatin1Char('-'), count);
    if (v)
        c.*field = *v;
    return bool(v);
}

// A decimal whole number 0..65535 (ASCII digits only, leading zeros allowed).
template<quint16 NetParamsCommand::*field>
bool readNumber(const QString &text, NetParamsCommand &c)
{
    const auto v = parseWholeNumber(text, 65535);
    if (v)
        c.*field = quint16(*v);
    return bool(v);
}

bool readFlags(const QString &text, NetParamsCommand &c)
{
    if (!flagsValid(text))
        return false;
    c.flags = packFlags(text);
    return true;
}

struct Step
{
    QString DeviceRecord::*cell;
    bool (*read)(const QString &, NetParamsCommand &);
    const char *message; // UTF-8
};

// The cells in frame order, each checked in turn. The hardware serial, the
// flags' decimal form and the two MAC forms of the record are not sent.
const Step kSteps[] = {
    { &DeviceRecord::DEvIp, readAddress<&NetParamsCommand::address>, "设备IP地址输入错误！" },
    { &DeviceRecord::DevMask, readAddress<&NetParamsCommand::mask>, "设备子网掩码输入错误！" },
    { &DeviceRecord::ServeIp, readAddress<&NetParamsCommand::server>, "设备远程服务器IP输入错误！" },
    { &DeviceRecord::ServerMac, readHexGroups<&NetParamsCommand::serverMac, kMacSize>, "设备远程服务器MAC输入错误！" },
    { &DeviceRecord::DevGetway, readAddress<&NetParamsCommand::gateway>, "设备网关IP输入错误！" },
    { &DeviceRecord::GetwayMac, readHexGroups<&NetParamsCommand::gatewayMac, kMacSize>, "设备网关MAC输入错误！" },
    { &DeviceRecord::DevNo, readNumber<&NetParamsCommand::deviceNo>, "设备机号输入错误！" },
    { &DeviceRecord::DevPort, readNumber<&NetParamsCommand::port>, "设备端口输入错误！" },
    { &DeviceRecord::FactorySerial, readHexGroups<&NetParamsCommand::factorySerial, kFactorySerialSize>, "设备出厂序号输入错误！" },
    { &DeviceRecord::Search, readFlags, "参数标识输入错误" },
};

} // namespace

quint8 packFlags(const QString &search)
{
    // Bit of the flags byte for each character of Search, characters 0..7.
    static const int kBitOf[kFlagChars] = { 7, 6, 5, 4, 3, 0, 2, 1 };
    quint8 flags = 0;
    for (int i = 0; i < kFlagChars && i < search.size(); ++i) {
        if (search.at(i) == QLatin1Char('1'))
            flags |= quint8(1u << kBitOf[i]);
    }
    return flags;
}

NetParamsResult netParamsFrame(const DeviceRecord &row)
{
    NetParamsResult result;
    NetParamsCommand command;
    for (const Step &step : kSteps) {
        if (!step.read(row.*step.cell, command)) {
            result.error = QString::fromUtf8(step.message);
            return result;
        }
    }
    result.frame = encode(command);
    return result;
}
