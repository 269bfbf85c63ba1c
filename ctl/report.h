// One received datagram as rfidctl prints it: the lines the window shows for
// it, and its structured record.
#pragma once

#include "net/datagramhandler.h"
#include "protocol/wire.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

struct ShownDatagram
{
    QStringList lines;        // message log lines, in the window's order
    QString sectorData;       // what went into the sector data field (a hex dump), if anything
    bool hasSectorData = false;
};

// The structured record of a report: kind, sender, what the listener made of
// it, and the values of its kind (a device record, a card number, a sector
// reply's result and data) when it was dispatched.
// sectorData: the dump shown for it, the only place a joined C3 transfer is.
// time: when it arrived (ISO 8601); empty leaves the key out.
QJsonObject reportJson(const QByteArray &datagram, const Destination &from, const ShownDatagram &shown,
                       DatagramHandler::Outcome outcome, const QString &time);
