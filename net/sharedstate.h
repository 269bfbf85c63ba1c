// The one process-wide record shared by the GUI thread and the listener.
#pragma once

#include "protocol/defaults.h"
#include "protocol/wire.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <atomic>

struct SharedState
{
    // Written once by start-up; read on the GUI thread only.
    QString Bindip;
    int Bindprot = 0;
    int changip = 0;

    // The listener's run flag: written by the GUI thread, read by the listener.
    QAtomicInt listen{0};

    // The state lock guards LastBuf and EditUiEn. It is never held across a
    // receive, a send, an emission or a wait.
    QMutex stateLock;
    QByteArray LastBuf = QByteArray(kReportHeaderSize, '\0');
    int EditUiEn = 0;

    // Sector data of a multi-packet transfer; the listener thread's alone.
    QByteArray CardNuff;

    // The shared socket, replaced only by the GUI thread while no listener runs.
    std::atomic<int> s{-1};

    // The window's beep pattern and display delay as the automatic reply needs
    // them; the GUI thread keeps them current, the listener only reads.
    std::atomic<int> replyBeepPattern{Defaults::kBeepPattern};
    std::atomic<int> replyDisplayDelay{Defaults::kDisplayDelay};

    // Held around everything a listener does to the world (emit, send, post),
    // and by the GUI thread while it clears `listen`: once the flag is down, a
    // stopped listener can emit, send or post nothing more.
    QMutex runGate;

    void resetLastBuf();
    // One step under the state lock: true when header equals LastBuf (a repeat),
    // otherwise header is stored.
    // The nine bytes are copied into LastBuf's own buffer: a flood of new
    // reports allocates nothing here.
    bool isRepeatElseStore(const char *header);
    // A pending line was posted: EditUiEn becomes 2, and the window shows
    // pending lines from now on.
    void enablePendingLines();
};

SharedState &sharedState();
