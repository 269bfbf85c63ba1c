// The owners of two signals that reach the GUI thread later: the pending log
// line and the deferred confirmation.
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

// Lives for one click: its thread emits sig once and ends, so the connected
// confirmation runs on a later turn of the GUI event loop, after the click.
class MyDialog : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
signals:
    void sig(const QString &payload);
protected:
    void run() override;
};
