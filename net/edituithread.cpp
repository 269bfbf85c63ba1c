/*
 * Pending lines are enabled before the signal; a null poster emits nothing.
 */
#include "net/edituithread.h"

#include "net/sharedstate.h"

void postPendingLine(SharedState &state, EditUIThread *poster, const QString &line)
{
    state.enablePendingLines();
    if (poster)
        emit poster->update_data(line);
}
