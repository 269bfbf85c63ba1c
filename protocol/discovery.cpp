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
#include "protocol/wire.h"

namespace {

constexpr int kHardwareSerial = 39;   // F2: where the hardware serial starts
constexpr int kAddressEnd = 5;   // F3: the address, and then what is not read
constexpr int kNetParamsSize = 42;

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
    w.ipv4(c.address).ipv4(c.mask).u16le(c.port).u16le(c.deviceNo);
    w.ipv4(c.gateway).fixed(c.gatewayMac, kMacSize);
    w.ipv4(c.server).fixed(c.serverMac, kMacSize);
    w.u8(c.flagsLow).u8(c.flagsHigh).fixed(c.factorySerial, kFactorySerialSize).bytes(c.hardwareSerial);
    return w.take();
}

std::optional<DeviceInfoReport> decodeDeviceInfo(const QByteArray &report, FrameFault *fault)
{
    if (!isWhole(report, Kind::DeviceInfo, fault))
        return std::nullopt;
    ByteReader r = ByteReader::afterKind(report);
    DeviceInfoReport c;
    c.address = r.ipv4();
    c.mask = r.ipv4();
    c.port = r.u16le();
    c.deviceNo = r.u16le();
    c.gateway = r.ipv4();
    c.gatewayMac = r.bytes(kMacSize);
    c.server = r.ipv4();
    c.serverMac = r.bytes(kMacSize);
    c.flagsLow = r.u8();
    c.flagsHigh = r.u8();
    c.factorySerial = r.bytes(kFactorySerialSize);
    c.hardwareSerial = r.rest();
    return readValue(r, std::move(c), fault);
}

// ------------------------------------------------------------------ F3

QByteArray encode(const AddressReport &c)
{
    ByteWriter w(Kind::AddressReport, kAddressEnd + c.rest.size());
    w.ipv4(c.address).bytes(c.rest);
    return w.take();
}

std::optional<AddressReport> decodeAddressReport(const QByteArray &report, FrameFault *fault)
{
    if (!isWhole(report, Kind::AddressReport, fault))
        return std::nullopt;
    ByteReader r = ByteReader::afterKind(report);
    AddressReport c;
    c.address = r.ipv4();
    c.rest = r.rest();
    return readValue(r, std::move(c), fault);
}

std::optional<Ipv4> readReportedAddress(const QByteArray &report)
{
    // The window reads the address alone; the listener hands it no datagram
    // shorter than a report header (see the table of kinds).
    if (kindOf(report) != Kind::AddressReport)
        return std::nullopt;
    ByteReader r = ByteReader::afterKind(report);
    const Ipv4 address = r.ipv4();
    return r.ok() ? std::optional<Ipv4>(address) : std::nullopt;
}

// ------------------------------------------------------------------ F9

QByteArray encode(const NetParamsCommand &c)
{
    ByteWriter w(Kind::NetParams, kNetParamsSize);
    w.ipv4(c.address).ipv4(c.mask);
    w.ipv4(c.server).fixed(c.serverMac, kMacSize);
    w.ipv4(c.gateway).fixed(c.gatewayMac, kMacSize);
    w.u16le(c.deviceNo).u16le(c.port).fixed(c.factorySerial, kFactorySerialSize).u8(c.flags);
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
    ByteReader r = ByteReader::afterKind(*body);
    NetParamsCommand c;
    c.address = r.ipv4();
    c.mask = r.ipv4();
    c.server = r.ipv4();
    c.serverMac = r.bytes(kMacSize);
    c.gateway = r.ipv4();
    c.gatewayMac = r.bytes(kMacSize);
    c.deviceNo = r.u16le();
    c.port = r.u16le();
    c.factorySerial = r.bytes(kFactorySerialSize);
    c.flags = r.u8();
    return readValue(r, std::move(c), fault);
}
