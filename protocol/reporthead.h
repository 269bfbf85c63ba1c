// The head a reader's reports start with, past the kind byte:
//
//   0      1..4      5..6     7..8
//  kind   address   dev no   packet no          (numbers little-endian)
//  |<------------ kReportHeaderSize ------------>|
//
// The card reports (C1, D1, CF, DF) and C3 carry all of it; C5 and CD carry
// the sender (address and device number) and then fields of their own. This
// is the one place either is written or read; a report's own value has the
// fields `address`, `deviceNo` and, with the whole head, `packet`.
#pragma once

#include "protocol/bytereader.h"
#include "protocol/bytewriter.h"
#include "protocol/wire.h"

template<typename Writer, typename Report>
void writeReportSender(Writer &w, const Report &report)
{
    w.ipv4(report.address).u16le(report.deviceNo);
}

template<typename Report>
void readReportSender(ByteReader &r, Report &report)
{
    report.address = r.ipv4();
    report.deviceNo = r.u16le();
}

template<typename Writer, typename Report>
void writeReportHead(Writer &w, const Report &report)
{
    writeReportSender(w, report);
    w.u16le(report.packet);
}

template<typename Report>
void readReportHead(ByteReader &r, Report &report)
{
    readReportSender(r, report);
    report.packet = r.u16le();
}
