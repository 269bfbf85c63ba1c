// Device information report F2 and address report F3.
//
//  F2:  0    1..4   5..8   9..10  11..12  13..16   17..22   23..26  27..32   33    34    35..38    39..end
//      kind  dev IP  mask   port  dev no  gateway  gw MAC   server  srv MAC  flags flags factory  hardware serial
//                                  (LE)  (LE)                               lo    hi    serial    (39..44 also HCMac, reversed)
//  F3:  0    1..4   (rest not read)
//      kind  dev IP
//
// Shortest F2 decoded: 39 bytes (the factory serial ends at 38). All 14 fields
// are computed before anything is emitted, so a short report emits nothing.
#include "protocol/deviceinfo.h"

#include "protocol/bytereader.h"
#include "protocol/format.h"

namespace {

// The four bytes at offset as a dotted address.
QString dotted(ByteReader &r, int offset)
{
    return dottedText(r.bytes(offset, 4));
}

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

std::optional<DeviceRecord> decodeDeviceInfo(const QByteArray &report)
{
    ByteReader r(report);
    DeviceRecord rec;
    rec.DEvIp = dotted(r, 1);
    rec.DevMask = dotted(r, 5);
    rec.DevPort = QString::number(r.u16le(9));
    rec.DevNo = deviceNumberText(r.u16le(11));
    rec.DevGetway = dotted(r, 13);
    rec.GetwayMac = hexJoined(r.bytes(17, 6), '-');
    rec.ServeIp = dotted(r, 23);
    rec.ServerMac = hexJoined(r.bytes(27, 6), '-');

    const quint8 low = r.u8(33);
    const quint8 high = r.u8(34);
    const uint flags = (uint(high & 0x3F) << 2) | uint(low & 0x03);
    rec.Search = QStringLiteral("%1").arg(flags, 8, 2, QLatin1Char('0'));
    rec.Beep = QString::number(flags);

    rec.DevMac = QStringLiteral("16-88-") + hexJoined(r.bytes(35, 4), '-');
    rec.FactorySerial = rec.DevMac.mid(6);

    if (!r.ok())
        return std::nullopt;

    // Hardware serial: offset 39 to the end (a 39-byte report has none). The
    // bytes at 39..44 also give the MAC of one controller series, reversed.
    const QByteArray serial = r.rest(39);
    if (!r.ok())
        return std::nullopt;
    rec.SerialNum = hexString(serial);
    for (int i = 0; i < serial.size() && i < 6; ++i) {
        rec.HCMac.prepend(hex2(quint8(serial.at(i))));
        if (i < 5)
            rec.HCMac.prepend(QLatin1Char('-'));
    }
    return rec;
}

std::optional<QString> decodeAddressReport(const QByteArray &report)
{
    ByteReader r(report);
    const QString address = dotted(r, 1);
    if (!r.ok())
        return std::nullopt;
    return address;
}
