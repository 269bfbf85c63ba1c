#include "protocol/wire.h"

#include "protocol/format.h"

#include <QDateTime>
#include <QTextCodec>

#include <cstring>
#include <ctime>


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
    TextWriter line(head.size() + at.address.size() + 21 + dataTag.size() + bytes.size() * 3);
    line.text(head).text(at.address).ch(':').number(at.port).text(dataTag).dump(bytes.constData(), bytes.size());
    return line.take();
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

QString get_time(const QDateTime &moment)
{
    char text[kTimeTextSize];
    writeTimeText(moment.toSecsSinceEpoch(), text);
    return QString::fromLatin1(text, kTimeTextSize);
}

void writeTimeText(qint64 seconds, char *out)
{
    // "%Y-%m-%d %H:%M:%S" cut after its sixteenth character: the seconds never show.
    const time_t t = time_t(seconds);
    tm local = {};
    localtime_r(&t, &local);
    char text[64];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) < size_t(kTimeTextSize))
        std::memset(text, ' ', kTimeTextSize);
    std::memcpy(out, text, kTimeTextSize);
}
