// How the program writes numbers, bytes and addresses into its lines: the
// one place for the hex byte, the hex dump, decimal and zero-padded numbers,
// the dotted address, the device number and the head that every decoded
// report line starts with.
#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>
#include <string>

// Builds a text in place, in one allocation when given its size: the
// listener writes two or three lines for every report it receives, and
// QString::arg() chains allocate at every step.
class TextWriter
{
public:
    explicit TextWriter(int capacity = 0) { if (capacity > 0) m_text.reserve(capacity); }

    TextWriter &text(const QString &s) { m_text.append(s); return *this; }
    TextWriter &ch(char c) { m_text.append(QLatin1Char(c)); return *this; }
    // Upper-case "%02X" of each byte, no separator.
    TextWriter &hex(const char *bytes, int count);
    TextWriter &hex(const QByteArray &bytes) { return hex(bytes.constData(), bytes.size()); }
    // Upper-case "%02X" of each byte, joined by separator.
    TextWriter &hexJoined(const char *bytes, int count, char separator);
    // "%02X " of each byte: the hex dump, which ends in a blank.
    TextWriter &dump(const char *bytes, int count);
    // Decimal, zero-padded to at least `width` digits; a negative number
    // gets its sign in front of the digits, as QString::number() writes it.
    TextWriter &number(qint64 n, int width = 1);
    // Four bytes as "%d.%d.%d.%d".
    TextWriter &dotted(const char *bytes);
    QString take() { return std::move(m_text); }

private:
    QString m_text;
};

// "%02X".
QString hex2(quint8 byte);
// Each byte "%02X", no separator.
QString hexString(const QByteArray &bytes);
// Each byte "%02X", joined by separator: "00-11-22".
QString hexJoined(const QByteArray &bytes, char separator);
// Each byte as "%02X " (two upper-case digits and a blank).
QString hexDump(const QByteArray &bytes);
// "%0*d".
QString zeroPadded(qint64 n, int width);
// A device number as the program shows it: five digits, zero-padded.
QString deviceNumberText(quint16 deviceNo);

// The head of every decoded report line, up to the card number:
// label + kind + "，设备IP：" + address + "，机号：" + device number
// [+ "，数据包号：" + packet] + "，16进制卡号：" + eight hex digits.
// The card leave reports show their packet number after an ASCII colon.
struct LineHead
{
    enum PacketShown { NoPacket, WithPacket, ColonPacket };

    const QString *label = nullptr;
    quint8 kind = 0;
    const char *address = nullptr;   // four bytes
    quint16 deviceNo = 0;
    PacketShown packetShown = NoPacket;
    quint16 packet = 0;
    const char *card = nullptr;      // four bytes, in received order

    // Characters the head takes at most, for a writer's capacity.
    int capacity() const;
    void writeTo(TextWriter &w) const;
};

// A moment as ISO 8601 with milliseconds and the local offset, UTC written
// "+00:00" like any other offset: "2026-12-16T12:24:37.123+08:00". Every
// time the programs write in a file or an output is written here; the
// caller reads the clock. The text of a second is made once (a flood writes
// thousands in one second), so a writer keeps one of these.
class IsoTime
{
public:
    void append(const timespec &t, std::string *out);
    QString text(const timespec &t);

private:
    void update(const timespec &t);

    bool m_valid = false;
    time_t m_second = 0;
    char m_head[32] = {};   // "2026-12-16T12:24:37"
    char m_zone[8] = {};    // "+08:00"
};
