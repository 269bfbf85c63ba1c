// The deferred confirmation: the key change and active read mode buttons run
// their question box on a later turn of the GUI event loop, after the click.
#pragma once

#include <QString>
#include <QThread>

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
