/*
 * Converts dotted text, raw bytes or a 32-bit number into one four-byte array, first part in b[0],
 * and back to text.
 */
#include "protocol/ipv4.h"

#include "protocol/format.h"
#include "protocol/parse.h"

#include <QStringList>

std::optional<Ipv4> Ipv4::parse(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    Ipv4 out;
    for (int i = 0; i < 4; ++i) {
        const QString &part = parts.at(i);
        // The size test refuses "0010", whose value 10 would pass the limit; "010" still reads as
        // 10.
        const std::optional<quint32> v = part.size() <= 3 ? parseWholeNumber(part, 255) : std::nullopt;
        if (!v)
            return std::nullopt;
        out.b[size_t(i)] = quint8(*v);
    }
    return out;
}

Ipv4 Ipv4::fromBytes(const QByteArray &bytes)
{
    Ipv4 out;
    for (int i = 0; i < 4 && i < bytes.size(); ++i)
        out.b[size_t(i)] = quint8(bytes.at(i));
    return out;
}

Ipv4 Ipv4::fromBytes(const char *four)
{
    // No length check here: four must point to at least four readable bytes.
    return Ipv4{{{quint8(four[0]), quint8(four[1]), quint8(four[2]), quint8(four[3])}}};
}

Ipv4 Ipv4::fromValue(quint32 v)
{
    // High byte first, the inverse of value(): 0xC0A80001 becomes 192.168.0.1.
    return Ipv4{{{quint8(v >> 24), quint8(v >> 16), quint8(v >> 8), quint8(v)}}};
}

QString Ipv4::text() const
{
    TextWriter w(15);
    w.dotted(reinterpret_cast<const char *>(b.data()));
    return w.take();
}
