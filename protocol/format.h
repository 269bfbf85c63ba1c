// Field texts that the report decoders share. A field read past the end of
// the report clears the reader's ok(); the decoder checks that before it uses
// the text.
#pragma once

#include "reports/bytereader.h"

#include <QString>

// "%02X".
inline QString hex2(quint8 b)
{
    return QStringLiteral("%1").arg(uint(b), 2, 16, QLatin1Char('0')).toUpper();
}

// The four bytes at offset as a dotted address.
inline QString dotted(ByteReader &r, int offset)
{
    const quint8 a = r.u8(offset), b = r.u8(offset + 1), c = r.u8(offset + 2), d = r.u8(offset + 3);
    return QStringLiteral("%1.%2.%3.%4").arg(uint(a)).arg(uint(b)).arg(uint(c)).arg(uint(d));
}

// A device number as the window shows it: five digits, zero-padded.
inline QString fiveDigits(quint16 n)
{
    return QStringLiteral("%1").arg(uint(n), 5, 10, QLatin1Char('0'));
}
