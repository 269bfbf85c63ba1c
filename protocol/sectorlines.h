// What the window shows of the sector reports C3, C5 and CD: the decoded line
// of the message log and the sector data for its field, made from the values
// of sectors.h, and the reassembly of a C3 transfer from its packets.
#pragma once

#include "protocol/sectors.h"

#include <QByteArray>
#include <QString>

// What one sector report shows, in this order: its decoded line, then the
// sector data (as hexDump() writes it) for the sector data field. `ok` is
// false when the report ran out of bytes; what it had shown before that
// stays shown.
struct SectorReport
{
    QString line;
    bool hasLine = false;
    bool hasDump = false;
    bool ok = true;

    // The values behind the line, for a program that acts on the answer
    // rather than shows it; set whenever hasLine is.
    quint16 deviceNo = 0;
    quint8 command = 0;   // CD: the kind of the command answered; 0 otherwise
    int sector = -1;      // C5: the sector read
    int result = -1;      // C5, and CD answering 3A or 3D: the result code
    QByteArray data;      // the sector data, when hasDump
};

// C3: appends the packet's payload to `transfer` (the window's CardNuff: the
// units received so far) and, once the transfer is complete, shows it and
// empties `transfer`. The packet may be one cut short in its payload
// (readSectorDataPacket()): what it holds is appended, and it fails.
SectorReport sectorDataLine(const SectorDataReport &report, QByteArray &transfer);
// C5 and CD.
SectorReport sectorReadReplyLine(const SectorReadReply &reply);
SectorReport sectorWriteReplyLine(const SectorWriteReply &reply);
