// Sector reports C3 (joined in CardNuff), C5 and CD.
#pragma once

#include <QByteArray>
#include <QString>

// What one sector report shows, in this order: its decoded line, then the
// sector data for the sector data field. `ok` is false when the report ran
// out of bytes; what it had shown before that stays shown.
struct SectorReport
{
    QString line;
    QString dump;
    bool hasLine = false;
    bool hasDump = false;
    bool ok = true;

    // The values behind the line, for a program that acts on the answer
    // rather than shows it; set whenever hasLine is.
    quint16 deviceNo = 0;
    quint8 command = 0;   // CD: the kind of the command answered; 0 otherwise
    int sector = -1;      // C5: the sector read
    int result = -1;      // C5, and CD answering 3A or 3D: the result code
    QByteArray data;      // the bytes of the dump
};

// C3: appends the packet's payload to CardNuff and, once the transfer is
// complete, shows it and empties CardNuff.
SectorReport decodeSectorData(const QByteArray &report, QByteArray &CardNuff);
// C5 and CD.
SectorReport decodeSectorReadReply(const QByteArray &report);
SectorReport decodeSectorWriteReply(const QByteArray &report);
