// Sector reports C3 (joined in CardNuff), C5 and CD.
#pragma once

#include <QByteArray>

class Outlet;

// Listener entry points; false on any failure (failure rule).
bool handleSectorData(const QByteArray &report, QByteArray &CardNuff, Outlet &out);
bool handleSectorReadReply(const QByteArray &report, Outlet &out);
bool handleSectorWriteReply(const QByteArray &report, Outlet &out);
