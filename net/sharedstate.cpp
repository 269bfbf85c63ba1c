/*
 * Compares and stores the latest report header in one locked step, and builds the process-wide
 * record on first use.
 */
#include "net/sharedstate.h"

#include "protocol/wire.h"

#include <QMutexLocker>
#include <cstring>

void SharedState::resetLastBuf()
{
    QMutexLocker lock(&stateLock);
    LastBuf.fill('\0', kReportHeaderSize);
}

bool SharedState::isRepeatElseStore(const char *header)
{
    QMutexLocker lock(&stateLock);
    if (std::memcmp(LastBuf.constData(), header, kReportHeaderSize) == 0)
        return true;
    // Only the last header is remembered, so A, B, A counts as three new ones.
    std::memcpy(LastBuf.data(), header, kReportHeaderSize);
    return false;
}

void SharedState::enablePendingLines()
{
    QMutexLocker lock(&stateLock);
    EditUiEn = 2;
}

SharedState &sharedState()
{
    static SharedState state;
    return state;
}
