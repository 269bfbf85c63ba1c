// Search request A6, device information report F2, address report F3 and
// network parameters command F9. Numbers little-endian.
//
//  A6:  0                                                                 exactly 1 byte
//      kind
//  F2:  0    1..4   5..8   9..10  11..12  13..16   17..22   23..26  27..32   33    34    35..38    39..end
//      kind  dev IP  mask   port  dev no  gateway  gw MAC   server  srv MAC  flags flags factory  hardware serial
//                                  (LE)  (LE)                               lo    hi    serial    (39..44 also HCMac, reversed)
//  F3:  0    1..4   5..end (not read; a report has at least its 9-byte header)
//      kind  dev IP
//  F9:  0    1..4   5..8   9..12   13..18   19..22   23..28   29..30  31..32  33..36   37     38..41
//      kind  ip     mask   server  srv MAC  gateway  gw MAC   dev no  port    factory  flags  guard      exactly 42
//                                                                             serial
//
// Shortest F2 decoded: 39 bytes (the factory serial ends at 38). All 14 fields
// are computed before anything is emitted, so a short report emits nothing.
#include "protocol/discovery.h"

#include "protocol/bytereader.h"
#include "protocol/bytewriter.h"
#include "protocol/format.h"
#include "protocol/parse.h"
#include "protocol/wire.h"

namespace {

constexpr int kHardwareSerial = 39;   // F2: where the hardware serial starts
constexpr int kAddressEnd = 5;   // F3: the address, and then what is not read
constexpr int kNetParamsSize = 42;
constexpr int kMacSize = 6;
constexpr int kSerialSize = 4;
constexpr int kFlagChars = 8;

} // namespace

// ------------------------------------------------------------------ A6

QByteArray encode(const SearchRequest &)
{
    return QByteArray(1, char(Kind::Search));
}

QByteArray searchFrame()
{
    return encode(SearchRequest{});
}

std::optional<SearchRequest> decodeSearchRequest(const QByteArray &frame, FrameFault *fault)
{
    if (!isWhole(frame, Kind::Search, fault))
        return std::nullopt;
    if (frame.size() != 1)
        return faulted<SearchRequest>(fault, FrameFault::WrongLength);
    return SearchRequest{};
}

// ------------------------------------------------------------------ F2

quint8 DeviceInfoReport::shownFlags() const
{
    return quint8(((flagsHigh & 0x3F) << 2) | (flagsLow & 0x03));
}

void unpackFlags(quint8 flags, quint8 *flagsLow, quint8 *flagsHigh)
{
    *flagsHigh = quint8((*flagsHigh & 0xC0) | (((flags >> 3) & 0x1F) << 1) | (flags & 0x01));
    *flagsLow = quint8((*flagsLow & 0xFC) | ((flags >> 1) & 0x03));
}

QByteArray encode(const DeviceInfoReport &c)
{
    ByteWriter w(Kind::DeviceInfo, kHardwareSerial + c.hardwareSerial.size());
    w.bytes(c.address.bytes()).bytes(c.mask.bytes()).u16le(c.port).u16le(c.deviceNo);
    w.bytes(c.gateway.bytes()).fixed(c.gatewayMac, kMacSize);
    w.bytes(c.server.bytes()).fixed(c.serverMac, kMacSize);
    w.u8(c.flagsLow).u8(c.flagsHigh).fixed(c.factorySerial, kSerialSize).bytes(c.hardwareSerial);
    return w.take();
}

std::optional<DeviceInfoReport> decodeDeviceInfoReport(const QByteArray &report, FrameFault *fault)
{
    if (!isWhole(report, Kind::DeviceInfo, fault))
        return std::nullopt;
    ByteReader r(report);
    DeviceInfoReport c;
    c.address = Ipv4::fromBytes(r.bytes(1, 4));
    c.mask = Ipv4::fromBytes(r.bytes(5, 4));
    c.port = r.u16le(9);
    c.deviceNo = r.u16le(11);
    c.gateway = Ipv4::fromBytes(r.bytes(13, 4));
    c.gatewayMac = r.bytes(17, kMacSize);
    c.server = Ipv4::fromBytes(r.bytes(23, 4));
    c.serverMac = r.bytes(27, kMacSize);
    c.flagsLow = r.u8(33);
    c.flagsHigh = r.u8(34);
    c.factorySerial = r.bytes(35, kSerialSize);
    c.hardwareSerial = r.rest(kHardwareSerial);
    return c;
}

// ------------------------------------------------------------------ F3

QByteArray encode(const AddressReport &c)
{
    ByteWriter w(Kind::AddressReport, kAddressEnd + c.rest.size());
    w.bytes(c.address.bytes()).bytes(c.rest);
    return w.take();
}

std::optional<AddressReport> decodeAddressReportFrame(const QByteArray &report, FrameFault *fault)
{
    if (!isWhole(report, Kind::AddressReport, fault))
        return std::nullopt;
    return AddressReport{Ipv4::fromBytes(report.constData() + 1), report.mid(kAddressEnd)};
}

// ------------------------------------------------------------------ F9

QByteArray encode(const NetParamsCommand &c)
{
    ByteWriter w(Kind::NetParams, kNetParamsSize);
    w.bytes(c.address.bytes()).bytes(c.mask.bytes());
    w.bytes(c.server.bytes()).fixed(c.serverMac, kMacSize);
    w.bytes(c.gateway.bytes()).fixed(c.gatewayMac, kMacSize);
    w.u16le(c.deviceNo).u16le(c.port).fixed(c.factorySerial, kSerialSize).u8(c.flags);
    return finished(w.take());
}

std::optional<NetParamsCommand> decodeNetParams(const QByteArray &frame, FrameFault *fault)
{
    if (!isWhole(frame, Kind::NetParams, fault))
        return std::nullopt;
    if (frame.size() != kNetParamsSize)
        return faulted<NetParamsCommand>(fault, FrameFault::WrongLength);
    const std::optional<QByteArray> body = guardedBody(frame, fault);
    if (!body)
        return std::nullopt;
    ByteReader r(*body);
    NetParamsCommand c;
    c.address = Ipv4::fromBytes(r.bytes(1, 4));
    c.mask = Ipv4::fromBytes(r.bytes(5, 4));
    c.server = Ipv4::fromBytes(r.bytes(9, 4));
    c.serverMac = r.bytes(13, kMacSize);
    c.gateway = Ipv4::fromBytes(r.bytes(19, 4));
    c.gatewayMac = r.bytes(23, kMacSize);
    c.deviceNo = r.u16le(29);
    c.port = r.u16le(31);
    c.factorySerial = r.bytes(33, kSerialSize);
    c.flags = r.u8(37);
    return c;
}

// ------------------------------------------------- the window's F2 record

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
    for (int i = 0; i < serial.size() && i < 6; ++i) {
        rec.HCMac.prepend(hex2(quint8(serial.at(i))));
        if (i < 5)
            rec.HCMac.prepend(QLatin1Char('-'));
    }
    return rec;
}

std::optional<DeviceRecord> decodeDeviceInfo(const QByteArray &report)
{
    const std::optional<DeviceInfoReport> c = decodeDeviceInfoReport(report);
    if (!c)
        return std::nullopt;
    return deviceRecord(*c);
}

std::optional<QString> decodeAddressReport(const QByteArray &report)
{
    // The window reads the address alone; the listener hands it no datagram
    // shorter than a report header (see the table of kinds).
    if (kindOf(report) != Kind::AddressReport || report.size() < kAddressEnd)
        return std::nullopt;
    return Ipv4::fromBytes(report.constData() + 1).text();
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
    { &DeviceRecord::FactorySerial, readHexGroups<&NetParamsCommand::factorySerial, kSerialSize>, "设备出厂序号输入错误！" },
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
