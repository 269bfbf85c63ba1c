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
#include "reports/deviceinfo.h"

#include "commands/texts.h"
#include "reports/bytereader.h"
#include "reports/outlet.h"
#include "reports/reportfields.h"

namespace {

// Each byte "%02X", joined by "-".
QString joinedHex(ByteReader &r, int offset, int length)
{
    const QByteArray b = r.bytes(offset, length);
    QStringList parts;
    for (char c : b)
        parts << hex2(quint8(c));
    return parts.join(QLatin1Char('-'));
}

} // namespace

QStringList DeviceRecord::fields() const
{
    return {DevNo, DEvIp, DevMask, DevPort, DevGetway, GetwayMac, ServeIp, ServerMac,
            Search, Beep, FactorySerial, DevMac, SerialNum, HCMac};
}

std::optional<DeviceRecord> decodeDeviceInfo(const QByteArray &report)
{
    ByteReader r(report);
    DeviceRecord rec;
    rec.DEvIp = dotted(r, 1);
    rec.DevMask = dotted(r, 5);
    rec.DevPort = QString::number(r.u16le(9));
    rec.DevNo = fiveDigits(r.u16le(11));
    rec.DevGetway = dotted(r, 13);
    rec.GetwayMac = joinedHex(r, 17, 6);
    rec.ServeIp = dotted(r, 23);
    rec.ServerMac = joinedHex(r, 27, 6);

    const quint8 low = r.u8(33);
    const quint8 high = r.u8(34);
    const uint flags = (uint(high & 0x3F) << 2) | uint(low & 0x03);
    rec.Search = QStringLiteral("%1").arg(flags, 8, 2, QLatin1Char('0'));
    rec.Beep = QString::number(flags);

    rec.DevMac = QStringLiteral("16-88-") + joinedHex(r, 35, 4);
    rec.FactorySerial = rec.DevMac.mid(6);

    if (!r.ok())
        return std::nullopt;

    // Hardware serial: offset 39 to the end (a 39-byte report has none).
    const QByteArray serial = r.rest(39);
    if (!r.ok())
        return std::nullopt;
    for (int i = 0; i < serial.size(); ++i) {
        const QString pair = hex2(quint8(serial.at(i)));
        rec.SerialNum += pair;
        const int offset = 39 + i;
        if (offset <= 44) {
            rec.HCMac.prepend(pair);
            if (offset <= 43)
                rec.HCMac.prepend(QLatin1Char('-'));
        }
    }
    return rec;
}

bool handleDeviceInfo(const QByteArray &report, Outlet &out)
{
    const std::optional<DeviceRecord> rec = decodeDeviceInfo(report);
    if (!rec)
        return false;
    out.emitEvent(kEventDeviceRow, rec->text());
    out.emitEvent(kEventDeviceNumber, rec->DevNo);
    out.emitEvent(kEventLog, Texts::deviceInfoExplained());
    out.emitEvent(kEventLog, Texts::deviceFlagsExplained());
    return true;
}

bool handleAddressReport(const QByteArray &report)
{
    // The address is read and nothing is done with it.
    ByteReader r(report);
    (void)dotted(r, 1);
    return r.ok();
}
