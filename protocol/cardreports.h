// Card reports C1, D1, CF, DF: their decoded line, and the text of the
// automatic reply to a card read.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct CardReport
{
    quint8 kind = 0;
    quint16 deviceNo = 0;
    quint32 cardNumber = 0;   // the four card bytes read low byte first
    quint16 packet = 0;
    QByteArray hardwareSerial;
    QString line;             // the decoded line of the message log

    // C1 and D1: a card was read (and is answered); CF and DF: it left.
    bool cardRead() const;
};

// Nothing when the report is no card report or too short for its kind.
std::optional<CardReport> decodeCardReport(const QByteArray &report);
// The same without the decoded line, for a caller that needs only the values.
std::optional<CardReport> readCardReport(const QByteArray &report);
// Its decoded line alone; empty when nothing can be decoded.
QString cardReportLine(const QByteArray &report);

// "卡号:" + ten digits + two blanks + time + thirty blanks.
QString autoReplyText(quint32 cardNumber, const QString &timeText);
// The display-and-beep frame of the automatic reply: the bytes
// displayBeepFrame() makes of autoReplyText(), made without the text codec
// for a time of sixteen ASCII characters; empty when the text has no GBK form.
QByteArray autoReplyFrame(quint16 deviceNo, quint8 beepPattern, quint8 displayDelay, quint32 cardNumber,
                          const QString &timeText);
