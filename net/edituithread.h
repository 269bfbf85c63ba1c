// The owner of the pending log line's signal. Any sender, on the GUI thread or
// the listener, hands its send log line over through update_data; whoever
// shows the lines (the window, a console) connects to it.
#pragma once

#include <QString>
#include <QThread>

// Never started: it only owns update_data, which carries one pending log line.
class EditUIThread : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
signals:
    void update_data(const QString &line);
};

struct SharedState;

// Every sender posts its pending log line this way, on either thread: the
// window is told under the state lock that pending lines are on, then the
// line is handed over through update_data, which delivers exactly that line.
void postPendingLine(SharedState &state, EditUIThread *poster, const QString &line);
