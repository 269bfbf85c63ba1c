#include "net/builders.h"

#include "net/outlet.h"
#include "protocol/outputs.h"
#include "protocol/sectors.h"

static SendOutcome sendResult(const FrameResult &built, const Destination &addr, Outlet &out)
{
    SendOutcome outcome;
    outcome.error = built.error;
    if (built.ok())
        outcome.sent = sendAndLog(out, built.frame, addr);
    return outcome;
}

SendOutcome SendDispBeep(const QString &DispStr, const Destination &addr, quint16 DevNo,
                         const OutputSettings &s, Outlet &out)
{
    return sendResult(displayBeepFrame(DevNo, s.beepPattern, s.displayDelay, DispStr), addr, out);
}

SendOutcome SendDispSpk(const QString &DispStr, const Destination &addr, quint16 DevNo,
                        const OutputSettings &s, Outlet &out)
{
    return sendResult(displaySpeakFrame(DevNo, s.beepPattern, s.relayDelay, s.displayDelay, DispStr),
                      addr, out);
}

SendOutcome SendDispTTS(const QString &DispStr, const Destination &addr, quint16 DevNo,
                        const OutputSettings &s, Outlet &out)
{
    return sendResult(displayTtsFrame(DevNo, s.beepPattern, s.relayDelay, s.displayDelay, s.volume,
                                      DispStr, s.ttsText),
                      addr, out);
}

SendOutcome SendSwitch(quint16 DevNo, const Destination &addr, int OnOff, const OutputSettings &s,
                       Outlet &out)
{
    FrameResult built;
    built.frame = relayFrame(DevNo, relayCode(OnOff == 1, s.relayNumber), s.relayDelay);
    return sendResult(built, addr, out);
}

SendOutcome ReadCardInf(quint16 DevNo, const Destination &addr, const QString &CardNo, quint8 sector,
                        quint8 auth, const QByteArray &keys, Outlet &out)
{
    return sendResult(sectorReadFrame(DevNo, CardNo, sector, auth, keys), addr, out);
}

SendOutcome WriteCard(quint16 DevNo, const Destination &addr, const QString &CardNo, quint8 sector,
                      quint8 auth, const QByteArray &keys, const QByteArray &WriteBuf, Outlet &out)
{
    return sendResult(sectorWriteFrame(DevNo, CardNo, sector, auth, keys, WriteBuf), addr, out);
}

SendOutcome ChangCardKey(quint16 DevNo, const Destination &addr, const QString &CardNo, quint8 sector,
                         quint8 auth, const QByteArray &keys, const QByteArray &NewKeyBuf, Outlet &out)
{
    return sendResult(keyChangeFrame(DevNo, CardNo, sector, auth, keys, NewKeyBuf), addr, out);
}
