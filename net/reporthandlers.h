// What the listener does with each new report it dispatches: the decoders'
// values turned into window events, acknowledgements and replies, in the
// order the window shows them. Each returns false when the report ran out of
// bytes or a send failed (the caller then writes the restart line); whatever
// it had done before that stays done.
#pragma once

#include "protocol/defaults.h"
#include "protocol/wire.h"

struct CardReport;
struct DeviceInfoReport;
struct SectorReport;

#include <QByteArray>
#include <QString>
#include <functional>

class Outlet;

// What the automatic reply takes from the window at the moment it is sent.
struct ReplySettings
{
    quint8 beepPattern = Defaults::kBeepPattern;
    quint8 displayDelay = Defaults::kDisplayDelay;
};

struct CardReportContext
{
    ReplySettings reply;
    std::function<QString()> timeText;   // get_time() of now, replaceable in tests
    // A passive watcher turns these off: a reader keeps repeating a report
    // nobody acknowledges, and shows nothing it is not sent.
    bool acknowledge = true;
    bool autoReply = true;
};

// From the report's bytes, as the listener gets them.
bool handleDeviceInfo(const QByteArray &report, Outlet &out);
bool handleAddressReport(const QByteArray &report);
// C1, D1, CF, DF: acknowledged before anything is decoded.
bool handleCardReport(const QByteArray &report, const Destination &from, const CardReportContext &ctx,
                      Outlet &out);
bool handleSectorData(const QByteArray &report, QByteArray &CardNuff, Outlet &out);
bool handleSectorReadReply(const QByteArray &report, Outlet &out);
bool handleSectorWriteReply(const QByteArray &report, Outlet &out);

// From the decoded report, for a caller that decoded it already.
bool showDeviceInfo(const DeviceInfoReport &report, Outlet &out);
// Everything after the acknowledgement: the decoded line (made from `report`,
// the bytes it came in), the device number and the automatic reply.
bool answerCardReport(const CardReport &card, const QByteArray &report, const Destination &from,
                      const CardReportContext &ctx, Outlet &out);
// The line and the sector data of a sector report; false when it ran out of bytes.
bool showSectorReport(const SectorReport &shown, Outlet &out);
