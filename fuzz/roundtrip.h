// The codec's reverse direction, for both fuzz targets: bytes that decode as
// a frame must encode back to exactly those bytes, and decode again to the
// same value. A layout written twice over in the codec shows up here.
#pragma once

#include "protocol/codec.h"
#include "protocol/format.h"

#include <QString>

// Empty when the bytes do not decode or come back the same; otherwise what differs.
inline QString roundTripDifference(const QByteArray &bytes)
{
    const DecodedFrame decoded = decodeFrame(bytes);
    if (!decoded.ok())
        return faultText(decoded).isEmpty() ? QStringLiteral("a fault without words") : QString();
    const QByteArray again = encodeFrame(decoded.frame);
    if (again != bytes) {
        int at = 0;
        while (at < again.size() && at < bytes.size() && again.at(at) == bytes.at(at))
            ++at;
        return QStringLiteral("%1 (%2) of %3 bytes encodes back to %4 bytes, first different at byte %5: %6 became %7")
            .arg(kindText(decoded.kind->code), QLatin1String(decoded.kind->name))
            .arg(bytes.size())
            .arg(again.size())
            .arg(at)
            .arg(at < bytes.size() ? hex2(quint8(bytes.at(at))) : QStringLiteral("(end)"))
            .arg(at < again.size() ? hex2(quint8(again.at(at))) : QStringLiteral("(end)"));
    }
    if (!(decodeFrame(again).frame == decoded.frame))
        return QStringLiteral("%1 decodes to another value the second time").arg(kindText(decoded.kind->code));
    return QString();
}
