// Plain restatements of the log line rules, written for clarity rather than
// speed: the fuzz targets hold the program's fast builders against them.
#pragma once

#include "protocol/wire.h"

#include <QByteArray>
#include <QString>

inline QString refHexDump(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        out += QLatin1Char(digits[quint8(c) >> 4]);
        out += QLatin1Char(digits[quint8(c) & 0x0F]);
        out += QLatin1Char(' ');
    }
    return out;
}

// For any port a destination can hold (out of range and negative ones included).
inline QString refEndpointLine(const char *head, const Destination &at, const QByteArray &bytes)
{
    return QString::fromUtf8(head) + at.address + QLatin1Char(':') + QString::number(at.port)
           + QString::fromUtf8("    Data：") + refHexDump(bytes);
}
