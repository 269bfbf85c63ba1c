#include "net/handled.h"

void Handled::clear(const Peer &sender)
{
    fate = Fate::Shown;
    ok = true;
    from = sender;
    decoded = false;
    effects.clear();
    frameCount = 0;
    // Only a sector report fills these: a card report leaves them untouched.
    if (!line.isNull())
        line = QString();
    if (!sectorData.isNull())
        sectorData = QByteArray();
}

void Handled::sent(int size)
{
    frames[size_t(frameCount)].size = size;
    effects.add(Effect::Send, 0, quint8(frameCount));
    effects.add(Effect::PostSent, 0, quint8(frameCount));
    ++frameCount;
}

void Handled::failAt(int i)
{
    ok = false;
    effects.failAt(i);
}
