#include "net/sharedstate.h"

#include <QMutexLocker>

void SharedState::resetLastBuf()
{
    QMutexLocker lock(&stateLock);
    LastBuf.fill('\0', 9);
}

bool SharedState::isRepeatElseStore(const QByteArray &header)
{
    QMutexLocker lock(&stateLock);
    if (LastBuf == header)
        return true;
    LastBuf = header;
    return false;
}

void SharedState::postPendingLine(const WindowItem &line)
{
    QMutexLocker lock(&stateLock);
    dispinf = line;
    EditUiEn = 2;
}

SharedState &sharedState()
{
    static SharedState state;
    return state;
}
