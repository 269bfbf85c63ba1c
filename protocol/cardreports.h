// Card reports C1, D1, CF, DF and the automatic reply to a card read.
#pragma once

#include "commands/wire.h"

#include <QByteArray>
#include <QString>
#include <functional>

class Outlet;

// What the automatic reply takes from the window at the moment it is sent.
struct ReplySettings
{
    quint8 beepPattern = 0;
    quint8 displayDelay = 20;
};

struct CardReportContext
{
    ReplySettings reply;
    std::function<QString()> timeText;   // get_time(), replaceable in tests
};

// The decoded line of a card report, or empty when the report is too short.
QString cardReportLine(const QByteArray &report);
// "卡号:" + ten digits + two blanks + time + thirty blanks.
QString autoReplyText(quint32 cardNumber, const QString &timeText);

// Listener entry point for kinds C1, D1, CF, DF; false on any failure.
bool handleCardReport(const QByteArray &report, const Destination &from,
                      const CardReportContext &ctx, Outlet &out);
