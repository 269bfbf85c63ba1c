/*
 * Turns each window command into one frame and sends it to the given destination. Every command
 * picks its frame function and the settings that frame carries, then ends in sendResult(), the one
 * place that decides whether anything is sent. Nothing is kept between calls.
 */
#include "net/builders.h"

#include "net/outlet.h"
#include "protocol/outputs.h"
#include "protocol/sectors.h"

// The build error is copied into the outcome first, and a frame that failed to build never reaches
// sendAndLog(), so sent stays false. With no error, sent is what sendAndLog() gave back.
static SendOutcome sendResult(const FrameResult &built, const Destination &to, Outlet &out)
{
    SendOutcome outcome;
    outcome.error = built.error;
    if (built.ok())
        outcome.sent = sendAndLog(out, built.frame, to);
    return outcome;
}

SendOutcome SendDispBeep(const QString &text, const Destination &to, quint16 deviceNo,
                         const OutputSettings &s, Outlet &out)
{
    return sendResult(displayBeepFrame(deviceNo, s.beepPattern, s.displayDelay, text), to, out);
}

SendOutcome SendDispSpk(const QString &text, const Destination &to, quint16 deviceNo,
                        const OutputSettings &s, Outlet &out)
{
    return sendResult(displaySpeakFrame(deviceNo, s.beepPattern, s.relayDelay, s.displayDelay, text), to, out);
}

// Two texts go into this frame: the caller's text and the ttsText from the settings.
SendOutcome SendDispTTS(const QString &text, const Destination &to, quint16 deviceNo,
                        const OutputSettings &s, Outlet &out)
{
    return sendResult(displayTtsFrame(deviceNo, s.beepPattern, s.relayDelay, s.displayDelay, s.volume, text,
                                      s.ttsText),
                      to, out);
}

// relayFrame() gives a bare frame, so it is wrapped in a FrameResult with its error left at the
// default, to take the same path as the others. The relay number and on or off are first combined
// by relayCode().
SendOutcome SendSwitch(quint16 deviceNo, const Destination &to, bool on, const OutputSettings &s, Outlet &out)
{
    FrameResult built;
    built.frame = relayFrame(deviceNo, relayCode(on, s.relayNumber), s.relayDelay);
    return sendResult(built, to, out);
}

SendOutcome ReadCardInf(quint16 deviceNo, const Destination &to, const QString &cardNo, quint8 sector,
                        quint8 auth, const QByteArray &key, Outlet &out)
{
    return sendResult(sectorReadFrame(deviceNo, cardNo, sector, auth, key), to, out);
}

SendOutcome WriteCard(quint16 deviceNo, const Destination &to, const QString &cardNo, quint8 sector,
                      quint8 auth, const QByteArray &key, const QByteArray &sectorData, Outlet &out)
{
    return sendResult(sectorWriteFrame(deviceNo, cardNo, sector, auth, key, sectorData), to, out);
}

SendOutcome ChangCardKey(quint16 deviceNo, const Destination &to, const QString &cardNo, quint8 sector,
                         quint8 auth, const QByteArray &key, const QByteArray &newTrailer, Outlet &out)
{
    return sendResult(keyChangeFrame(deviceNo, cardNo, sector, auth, key, newTrailer), to, out);
}
