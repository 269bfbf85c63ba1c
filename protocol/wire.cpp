#include "commands/wire.h"

#include <QDateTime>
#include <QTextCodec>

#include <cstring>

// Writes the dump of bytes at p (3 characters a byte); returns the end.
static QChar *writeHexDump(QChar *p, const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto b = quint8(c);
        *p++ = QLatin1Char(digits[b >> 4]);
        *p++ = QLatin1Char(digits[b & 0x0F]);
        *p++ = QLatin1Char(' ');
    }
    return p;
}

QString hexDump(const QByteArray &bytes)
{
    QString out(bytes.size() * 3, Qt::Uninitialized);
    writeHexDump(out.data(), bytes);
    return out;
}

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

// head + "addr:port" + "    Data：" + dump, built in one allocation: the
// listener makes two or three of these for every report it receives.
static QString endpointLine(const QString &head, const Destination &at, const QByteArray &bytes)
{
    static const QString dataTag = QStringLiteral("    Data：");
    // The port as QString::number() writes it (it is kept wide, so it may be
    // out of range or negative), without the formatting machinery.
    char port[24];
    int portLength = 0;
    {
        char digits[24];
        int count = 0;
        quint64 magnitude = at.port < 0 ? 0 - quint64(at.port) : quint64(at.port);
        do {
            digits[count++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (at.port < 0)
            port[portLength++] = '-';
        while (count)
            port[portLength++] = digits[--count];
    }
    QString out(head.size() + at.address.size() + 1 + portLength + dataTag.size() + bytes.size() * 3,
                Qt::Uninitialized);
    QChar *p = out.data();
    auto put = [&p](const QString &text) {
        std::memcpy(static_cast<void *>(p), text.constData(), size_t(text.size()) * sizeof(QChar));
        p += text.size();
    };
    put(head);
    put(at.address);
    *p++ = QLatin1Char(':');
    for (int i = 0; i < portLength; ++i)
        *p++ = QLatin1Char(port[i]);
    put(dataTag);
    writeHexDump(p, bytes);
    return out;
}

QString sendLogLine(const Destination &to, const QByteArray &frame)
{
    static const QString head = QStringLiteral("SendTo： ");
    return endpointLine(head, to, frame);
}

QString receiveLogLine(const Destination &from, const QByteArray &datagram)
{
    static const QString head = QStringLiteral("FromIP：");
    return endpointLine(head, from, datagram);
}

QString sendFailedLine(const Destination &to)
{
    return QStringLiteral("SendTo： ") + to.text() + QStringLiteral("    发送失败！");
}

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
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return std::nullopt;
    return out;
}

QString decodeGbk(const QByteArray &bytes)
{
    QTextCodec *codec = gbkCodec();
    return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
}

QString readerTimeText(const QDateTime &localTime)
{
    return localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).left(16);
}

QString get_time()
{
    return readerTimeText(QDateTime::currentDateTime());
}
