/*
 * Converts between values and the bytes or text the readers and the message log use: hex dumps,
 * 16-bit numbers, log lines, GBK text and times. The log lines are built on hexDump(), and both
 * GBK directions share one codec lookup, whose failure each handles in its own way.
 */
#include "commands/wire.h"

#include <QDateTime>
#include <QTextCodec>

// Three characters a byte, the last blank included: bytes 1A 05 give "1A 05 ". The string starts
// uninitialized, so the loop must write exactly that many.
QString hexDump(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out(bytes.size() * 3, Qt::Uninitialized);
    QChar *p = out.data();
    for (char c : bytes) {
        // A plain char may be signed; without the cast, a byte from 0x80 up could give a negative
        // index into `digits`.
        const auto b = quint8(c);
        *p++ = QLatin1Char(digits[b >> 4]);
        *p++ = QLatin1Char(digits[b & 0x0F]);
        *p++ = QLatin1Char(' ');
    }
    return out;
}

// Low byte first: 258 (0x0102) becomes 02 01.
QByteArray uint16Bytes(quint16 value)
{
    QByteArray out(2, Qt::Uninitialized);
    out[0] = char(value & 0xFF);
    out[1] = char(value >> 8);
    return out;
}

QByteArray deviceNumberBytes(quint16 deviceNo)
{
    return uint16Bytes(deviceNo);
}

QString sendLogLine(const Destination &to, const QByteArray &frame)
{
    return QStringLiteral("SendTo： ") + to.text() + QStringLiteral("    Data：") + hexDump(frame);
}

QString receiveLogLine(const Destination &from, const QByteArray &datagram)
{
    return QStringLiteral("FromIP：") + from.text() + QStringLiteral("    Data：") + hexDump(datagram);
}

QString sendFailedLine(const Destination &to)
{
    return QStringLiteral("SendTo： ") + to.text() + QStringLiteral("    发送失败！");
}

// Looked up once and kept; null when Qt has no GBK codec, so callers test it.
static QTextCodec *gbkCodec()
{
    static QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec;
}

std::optional<QByteArray> encodeGbk(const QString &text)
{
    QTextCodec *codec = gbkCodec();
    if (!codec)
        return std::nullopt;
    // GBK has nothing outside the basic plane, and the codec silently drops a
    // lone surrogate at the end instead of reporting it.
    for (const QChar c : text)
        if (c.isSurrogate())
            return std::nullopt;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QByteArray out = codec->fromUnicode(text.constData(), text.size(), &state);
    // The codec puts a substitute for a character GBK lacks and only counts it here, so the count
    // decides whether the text is refused.
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return std::nullopt;
    return out;
}

QString decodeGbk(const QByteArray &bytes)
{
    QTextCodec *codec = gbkCodec();
    // Without the codec, each byte becomes the Latin-1 character of the same value, so there is
    // still text to show.
    return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
}

// Keeps the first 16 characters, "yyyy-MM-dd HH:mm". Seconds are cut, not rounded: 12:34:59 gives
// 12:34.
QString readerTimeText(const QDateTime &localTime)
{
    return localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).left(16);
}

QString get_time()
{
    return readerTimeText(QDateTime::currentDateTime());
}
