// What became of one datagram, as a value: its fate, the frame it decoded
// to, and in order every effect it has on the world (a field or row shown, a
// frame sent to the sender, a line logged, a pending line posted). The
// handler makes it and does nothing itself; the listener carries the
// effects out, the window shows them, and rfidctl prints them.
#pragma once

#include "net/effects.h"
#include "protocol/cardreports.h"
#include "protocol/codec.h"

#include <QByteArray>
#include <QString>
#include <array>

struct Handled
{
    using Fate = DatagramFate;

    Fate fate = Fate::Shown;
    bool ok = true;          // false: its handling failed (the effects end with the restart line)
    Peer from;               // the sender, where every frame goes
    bool decoded = false;    // `frame` holds this datagram's decoding
    DecodedFrame frame;      // a dispatched report's; with Policy::decodeAll every datagram's
    Effects effects;

    // The frames of the Send effects, by index.
    struct SentFrame
    {
        int size = 0;
        std::array<char, kAutoReplyMaxSize> bytes;
    };
    std::array<SentFrame, kMostFramesSent> frames;
    int frameCount = 0;

    QString line;             // LogText's line
    QByteArray sectorData;    // ShowSectorData's bytes

    // Ready for the next datagram; the room of the frame and the sent
    // frames stays.
    void clear(const Peer &sender);
    // A frame to send: room for kAutoReplyMaxSize bytes, to be given to
    // sent() with the count written.
    char *nextFrame() { return frames[size_t(frameCount)].bytes.data(); }
    // The frame written into nextFrame() goes to the sender, and its send
    // log line is posted once it went.
    void sent(int size);
    // Handling failed at effect i (Effects::failAt()).
    void failAt(int i);

    QByteArray frameBytes(int index) const
    {
        return QByteArray(frames[size_t(index)].bytes.data(), frames[size_t(index)].size);
    }
};
