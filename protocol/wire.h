// Values and helpers that every frame, report and log line shares.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QDateTime;

// The readers' default UDP port; also the port of the fixed target text.
constexpr quint16 kReaderPort = 39169;
inline const QString kBroadcastAddress = QStringLiteral("255.255.255.255");

// The first nine bytes of a report: the unit of duplicate suppression.
constexpr int kReportHeaderSize = 9;
// One datagram is received into this many bytes; the rest of a longer one is lost.
constexpr int kReceiveBufferSize = 1024;

// The command guard: the four bytes the reader firmware requires at the end of
// the guarded kinds (see kinds.h), and refuses those frames without. It is a
// fixed protocol trailer, not a secret; it must match the firmware of the
// readers in use, and this is the only place that holds it.
inline const QByteArray kCommandGuard = QByteArray::fromHex("55AA6699");

// Where a frame goes: the address exactly as typed or received, and the port.
// The port is kept wide so that an out-of-range port from the target field
// reaches the send, which then fails, instead of wrapping around.
struct Destination
{
    QString address;
    qint64 port = 0;

    QString text() const { return address + QLatin1Char(':') + QString::number(port); }
    friend bool operator==(const Destination &a, const Destination &b)
    { return a.address == b.address && a.port == b.port; }
};

// Why one of the window's builders made no frame of what it was given.
enum class FrameError { None, DisplayTextNotGbk, TtsTextNotGbk, TtsTextTooLong, BadCardNumber };

struct FrameResult
{
    QByteArray frame;                  // empty when refused
    FrameError error = FrameError::None;
    bool ok() const { return error == FrameError::None; }
};

// Device number on the wire: low byte first.
QByteArray deviceNumberBytes(quint16 deviceNo);
QByteArray uint16Bytes(quint16 value);

// "SendTo： addr:port    Data：" + dump, the line of every successful send.
QString sendLogLine(const Destination &to, const QByteArray &frame);
// "FromIP：addr:port    Data：" + dump, the line of every datagram received.
QString receiveLogLine(const Destination &from, const QByteArray &datagram);
// The line the operator sees when a send was refused by the socket layer.
QString sendFailedLine(const Destination &to);

// GBK form of a text, or nothing when a character has no GBK form (no
// surrogate has one).
std::optional<QByteArray> encodeGbk(const QString &text);
QString decodeGbk(const QByteArray &bytes);

// A moment in local time as "YYYY-MM-DD HH:MM", no seconds: the time the
// readers show in the automatic reply. The caller reads the clock.
QString get_time(const QDateTime &moment);
// Its sixteen characters for the moment `seconds` (since the epoch) into
// `out`, without an allocation: for a clock read at every card read.
constexpr int kTimeTextSize = 16;
void writeTimeText(qint64 seconds, char *out);
