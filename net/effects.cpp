/*
 * Cuts the effects at a clamped index, then appends the restart line.
 */
#include "net/effects.h"

void Effects::failAt(int i)
{
    m_count = quint8(qBound(0, i, int(m_count)));
    add(Effect::LogRestart);
}
