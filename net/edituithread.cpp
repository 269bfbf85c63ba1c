#include "net/edituithread.h"

#include "net/sharedstate.h"

void postPendingLine(SharedState &state, EditUIThread *poster, const QString &line)
{
    state.postPendingLine(WindowItem(WindowItem::kPendingLine, line));
    if (poster)
        emit poster->update_data(line);
}
