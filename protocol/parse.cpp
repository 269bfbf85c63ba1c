/*
 * Turns typed text into numbers, bytes and a destination, one UTF-16 unit at a time. Every decimal
 * field ends in digitsValue(), which alone accumulates digits and tests for overflow; hex text
 * goes through hexPairValue(). The parsers that return an optional give nothing at the first bad
 * character, so a caller gets no partial result. No state is kept between calls.
 */
#include "protocol/parse.h"

#include <QStringList>
#include <limits>

bool isAsciiSpace(QChar c)
{
    switch (c.unicode()) {
    case ' ': case '\t': case '\n': case '\r': case '\v': case '\f':
        return true;
    default:
        return false;
    }
}

int hexDigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

int hexPairValue(QChar high, QChar low)
{
    const int h = hexDigitValue(high);
    const int l = hexDigitValue(low);
    // Both digits are tested before the shift, since -1 marks a bad one; '3' and 'A' give (3 << 4)
    // | 10 = 58.
    return h < 0 || l < 0 ? -1 : (h << 4) | l;
}

std::optional<QByteArray> parseHexPairs(const QString &text)
{
    // An even length also keeps text.at(i + 1) below in range.
    if (text.size() % 2 != 0)
        return std::nullopt;
    // The bytes may start uninitialized because the loop writes each one before out is returned.
    QByteArray out(text.size() / 2, Qt::Uninitialized);
    for (int i = 0; i < text.size(); i += 2) {
        const int b = hexPairValue(text.at(i), text.at(i + 1));
        if (b < 0)
            return std::nullopt;
        out[i / 2] = char(b);
    }
    return out;
}

static bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Digits text[from..to) as a magnitude no larger than limit; nothing when the
// range is empty, holds anything but ASCII digits, or exceeds limit.
static std::optional<quint64> digitsValue(const QString &text, int from, int to, quint64 limit)
{
    if (from >= to)
        return std::nullopt;
    quint64 value = 0;
    for (int i = from; i < to; ++i) {
        const QChar c = text.at(i);
        if (!isAsciiDigit(c))
            return std::nullopt;
        const quint64 digit = c.unicode() - '0';
        // Tested before multiplying, so value * 10 cannot pass limit or wrap. With limit 65535,
        // 6553 goes on and 6554 is refused.
        if (value > limit / 10)
            return std::nullopt;
        value *= 10;
        // The subtraction cannot wrap, as value is at most limit here. At 65530 with limit 65535,
        // digit 5 fits and 6 is refused.
        if (digit > limit - value)
            return std::nullopt;
        value += digit;
    }
    return value;
}

std::optional<quint32> parseWholeNumber(const QString &text, quint32 max)
{
    const auto value = digitsValue(text, 0, text.size(), max);
    if (!value)
        return std::nullopt;
    return quint32(*value);
}

std::optional<qint64> parseDecimal(const QString &text)
{
    int from = 0;
    int to = text.size();
    while (from < to && isAsciiSpace(text.at(from)))
        ++from;
    // Text of blanks alone leaves from == to, which digitsValue() refuses as empty.
    while (to > from && isAsciiSpace(text.at(to - 1)))
        --to;

    bool negative = false;
    // One sign at most is taken; in "+-5" or "- 5" the next character is no digit, so the text is
    // refused.
    if (from < to && (text.at(from) == QLatin1Char('+') || text.at(from) == QLatin1Char('-'))) {
        negative = text.at(from) == QLatin1Char('-');
        ++from;
    }
    // The magnitude of the most negative qint64 is one more than the largest.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    const auto magnitude = digitsValue(text, from, to, limit);
    if (!magnitude)
        return std::nullopt;
    if (!negative)
        return qint64(*magnitude);
    // Negate in unsigned arithmetic so that the most negative value does not overflow.
    return qint64(quint64(0) - *magnitude);
}

std::optional<Destination> parseTarget(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(':'));
    if (pieces.size() < 2)
        return std::nullopt;
    // Pieces after the second are ignored: "host:80:x" gives port 80.
    const auto port = parseDecimal(pieces.at(1));
    if (!port)
        return std::nullopt;
    Destination to;
    to.address = pieces.at(0);
    to.port = *port;
    return to;
}

std::optional<quint16> parseDeviceNumber(const QString &text)
{
    const auto value = parseDecimal(text);
    // The range is checked before narrowing, or 65536 would become device 0.
    if (!value || *value < 0 || *value > 65535)
        return std::nullopt;
    return quint16(*value);
}

std::optional<QByteArray> parseHexInput(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() / 2);
    const int size = text.size();
    int i = 0;
    while (i < size) {
        if (isAsciiSpace(text.at(i))) {
            ++i;
            continue;
        }
        // A last digit without a partner gives -1, and so does a pair split by a blank: "12 34"
        // passes, "1 234" does not.
        const int b = i + 1 < size ? hexPairValue(text.at(i), text.at(i + 1)) : -1;
        if (b < 0)
            return std::nullopt;
        out.append(char(b));
        i += 2;
    }
    return out;
}
