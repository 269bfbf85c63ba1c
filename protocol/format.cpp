/*
 * Turns numbers, raw bytes, addresses and times into text. The TextWriter methods append to one
 * string and return the writer, so calls chain until take() moves the text out; most of the free
 * functions wrap one such chain in a writer sized beforehand. LineHead::writeTo() appends to a
 * writer the caller owns, which capacity() helps to size. IsoTime works on a std::string instead,
 * and append() runs update() first so that the kept texts match the time given.
 */
#include "protocol/format.h"

namespace {

const char kDigits[] = "0123456789ABCDEF";

} // namespace

TextWriter &TextWriter::hex(const char *bytes, int count)
{
    // Written through the buffer rather than appended: a hex dump is the
    // longest text the listener makes, up to 3 072 characters a datagram.
    const int at = m_text.size();
    m_text.resize(at + 2 * count);
    // Taken after the resize, which may move the buffer.
    QChar *p = m_text.data() + at;
    for (int i = 0; i < count; ++i) {
        // Where char is signed, a byte such as 0xF0 would be negative and b >> 4 would index
        // before the table.
        const auto b = quint8(bytes[i]);
        *p++ = QLatin1Char(kDigits[b >> 4]);
        *p++ = QLatin1Char(kDigits[b & 0x0F]);
    }
    return *this;
}

TextWriter &TextWriter::hexJoined(const char *bytes, int count, char separator)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            ch(separator);
        hex(bytes + i, 1);
    }
    return *this;
}

TextWriter &TextWriter::dump(const char *bytes, int count)
{
    const int at = m_text.size();
    m_text.resize(at + 3 * count);
    QChar *p = m_text.data() + at;
    for (int i = 0; i < count; ++i) {
        const auto b = quint8(bytes[i]);
        *p++ = QLatin1Char(kDigits[b >> 4]);
        *p++ = QLatin1Char(kDigits[b & 0x0F]);
        *p++ = QLatin1Char(' ');
    }
    return *this;
}

TextWriter &TextWriter::number(qint64 n, int width)
{
    // The magnitude in unsigned arithmetic, so that the most negative value
    // does not overflow.
    quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
    // A 64-bit magnitude has at most 20 digits, stored lowest first.
    char digits[24];
    int count = 0;
    // Runs at least once, so that zero still gives a digit.
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (n < 0)
        ch('-');
    // The width counts digits without the sign: -5 at width 3 gives "-005".
    for (int i = count; i < width; ++i)
        ch('0');
    while (count)
        ch(digits[--count]);
    return *this;
}

TextWriter &TextWriter::dotted(const char *bytes)
{
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            ch('.');
        number(quint8(bytes[i]));
    }
    return *this;
}

QString hex2(quint8 byte)
{
    const char b = char(byte);
    return TextWriter(2).hex(&b, 1).take();
}

QString hexString(const QByteArray &bytes)
{
    return TextWriter(bytes.size() * 2).hex(bytes).take();
}

QString hexJoined(const QByteArray &bytes, char separator)
{
    return TextWriter(bytes.size() * 3).hexJoined(bytes.constData(), bytes.size(), separator).take();
}

QString hexDump(const QByteArray &bytes)
{
    return TextWriter(bytes.size() * 3).dump(bytes.constData(), bytes.size()).take();
}

QString zeroPadded(qint64 n, int width)
{
    return TextWriter(qMax(width, 20)).number(n, width).take();
}

QString deviceNumberText(quint16 deviceNo)
{
    return TextWriter(5).number(deviceNo, 5).take();
}

namespace {

const QString &ipTag()
{
    static const QString tag = QStringLiteral("，设备IP：");
    return tag;
}
const QString &deviceTag()
{
    static const QString tag = QStringLiteral("，机号：");
    return tag;
}
const QString &packetTag()
{
    static const QString tag = QStringLiteral("，数据包号：");
    return tag;
}
const QString &cardTag()
{
    static const QString tag = QStringLiteral("，16进制卡号：");
    return tag;
}

} // namespace

int LineHead::capacity() const
{
    return label->size() + 2 + ipTag().size() + 15 + deviceTag().size() + 5 + packetTag().size() + 6
           + cardTag().size() + 8;
}

void LineHead::writeTo(TextWriter &w) const
{
    const char k = char(kind);
    w.text(*label).hex(&k, 1);
    w.text(ipTag()).dotted(address);
    w.text(deviceTag()).number(deviceNo, 5);
    if (packetShown != NoPacket) {
        w.text(packetTag());
        if (packetShown == ColonPacket)
            w.ch(':');
        w.number(packet);
    }
    w.text(cardTag()).hex(card, 4);
}

void IsoTime::update(const timespec &t)
{
    // m_valid is needed because second 0 is a real time and also the initial m_second.
    if (m_valid && t.tv_sec == m_second)
        return;
    tm local = {};
    localtime_r(&t.tv_sec, &local);
    std::strftime(m_head, sizeof m_head, "%Y-%m-%dT%H:%M:%S", &local);
    char zone[8] = {};
    std::strftime(zone, sizeof zone, "%z", &local);   // +0800
    // The colon goes between hours and minutes: "+0800" becomes "+08:00".
    m_zone[0] = zone[0];
    m_zone[1] = zone[1];
    m_zone[2] = zone[2];
    m_zone[3] = ':';
    m_zone[4] = zone[3];
    m_zone[5] = zone[4];
    m_zone[6] = '\0';
    m_second = t.tv_sec;
    m_valid = true;
}

void IsoTime::append(const timespec &t, std::string *out)
{
    update(t);
    // Cut, not rounded: 999 999 999 ns gives 999, so the three digits suffice and the second never
    // has to carry.
    const int ms = int(t.tv_nsec / 1000000);
    out->append(m_head);
    out->push_back('.');
    out->push_back(char('0' + ms / 100));
    out->push_back(char('0' + ms / 10 % 10));
    out->push_back(char('0' + ms % 10));
    out->append(m_zone);
}

QString IsoTime::text(const timespec &t)
{
    std::string s;
    s.reserve(32);
    append(t, &s);
    return QString::fromLatin1(s.data(), int(s.size()));
}

