// Card reports C1, D1, CF, DF and the acknowledgement 69 that answers them:
// their values, encoders and decoders, the decoded line of the message log,
// and the text of the automatic reply to a card read.
#pragma once

#include "protocol/ipv4.h"
#include "protocol/kinds.h"
#include "protocol/outputs.h"
#include "protocol/wire.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct CardReport
{
    quint8 kind = Kind::IcCard;
    Ipv4 address;             // the reader's own address
    quint16 deviceNo = 0;
    quint16 packet = 0;
    quint32 cardNumber = 0;   // the four card bytes read low byte first
    // The bytes the program skips, low byte first: one for C1 and D1, two
    // for CF and DF.
    quint16 unused = 0;
    // A D1 of 13 bytes: it ends with the card (no unused byte, no serial).
    bool endsAtCard = false;
    QByteArray hardwareSerial;

    // C1 and D1: a card was read (and is answered); CF and DF: it left.
    bool cardRead() const;
    // The four card bytes as they travel, the order the program shows them in.
    QByteArray cardBytes() const;
    // The number four such bytes make (the first four; fewer: the rest zero).
    static quint32 numberOf(const QByteArray &cardBytes);

    friend bool operator==(const CardReport &a, const CardReport &b)
    {
        return a.kind == b.kind && a.address == b.address && a.deviceNo == b.deviceNo && a.packet == b.packet
               && a.cardNumber == b.cardNumber && a.unused == b.unused && a.endsAtCard == b.endsAtCard
               && a.hardwareSerial == b.hardwareSerial;
    }
};

// C1, D1, CF and DF.
bool isCardReportKind(quint8 kind);
// A card read (C1, D1) rather than a card leaving (CF, DF): the reports a
// display reply follows.
bool isCardReadKind(quint8 kind);
// Nothing when the report is no card report or too short for its kind.
std::optional<CardReport> decodeCardReport(const QByteArray &report, FrameFault *fault = nullptr);
// The same into a report that is used again and again: its hardware
// serial keeps its room, so that a listener decoding card after card
// allocates nothing. False (`into` then undefined) when it is none.
bool decodeCardReport(const QByteArray &report, CardReport &into, FrameFault *fault = nullptr);
QByteArray encode(const CardReport &report);
// Its decoded line alone; empty when nothing can be decoded.
QString cardReportLine(const QByteArray &report);

// 69: bytes 1..8 of the report it answers.
struct Acknowledgement
{
    QByteArray echoed;   // eight bytes

    friend bool operator==(const Acknowledgement &a, const Acknowledgement &b) { return a.echoed == b.echoed; }
};
std::optional<Acknowledgement> decodeAcknowledgement(const QByteArray &frame, FrameFault *fault = nullptr);
QByteArray encode(const Acknowledgement &ack);
// The acknowledgement of a report (at least 9 bytes; a shorter report gives
// an empty frame).
QByteArray ackFrame(const QByteArray &report);
// The same written into `out` from the report's first nine bytes, without an
// allocation (the listener's, for every report): encode()'s layout into room
// of the caller's. Its byte count.
constexpr int kAckSize = kReportHeaderSize;
int writeAck(const char *report, char *out);

// For a sender of hundreds of thousands of reports a second (the load
// generator): the report's bytes into `out` (room for at least
// 15 + hardwareSerial.size() bytes), without an allocation; their count.
int encodeInto(const CardReport &report, char *out);

// What a datagram of nine bytes echoes of a report's header, read without an
// allocation: for telling an acknowledgement from what only looks like one.
struct EchoedHeader
{
    quint8 kind = 0;
    Ipv4 address;
    quint16 deviceNo = 0;
    quint16 packet = 0;
};
std::optional<EchoedHeader> readEchoedHeader(const char *data, int size);

// The device number and card number of an automatic reply (a 5A whose text
// starts with "卡号:" and ten digits), read without an allocation; nothing
// for any other datagram.
struct AutoReply
{
    quint16 deviceNo = 0;
    quint32 cardNumber = 0;
};
std::optional<AutoReply> readAutoReply(const char *data, int size);

// "卡号:" + ten digits + two blanks + time + thirty blanks.
QString autoReplyText(quint32 cardNumber, const QString &timeText);
// The display-and-beep frame of the automatic reply: the bytes
// displayBeepFrame() makes of autoReplyText(), made without the text codec
// for a time of sixteen ASCII characters; empty when the text has no GBK form.
QByteArray autoReplyFrame(quint16 deviceNo, quint8 beepPattern, quint8 displayDelay, quint32 cardNumber,
                          const QString &timeText);
// The same bytes written into `out`, which has room for `capacity`: for a
// time of sixteen ASCII characters without an allocation. Their count; 0
// when the text has no GBK form or the frame does not fit. Room for
// kAutoReplyMaxSize always suffices.
constexpr int kAutoReplyMaxSize = kDisplayBeepHeadSize + 2 * kDisplayBeepChars;   // each character two bytes at most
int writeAutoReply(quint16 deviceNo, quint8 beepPattern, quint8 displayDelay, quint32 cardNumber,
                   const QString &timeText, char *out, int capacity);
