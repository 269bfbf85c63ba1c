// The command builders the window's handlers call: values in, one frame out
// through the send path. The handler reads the fields and passes the values;
// the outcome lets it tell the operator why nothing was sent.
#pragma once

#include "protocol/defaults.h"
#include "protocol/outputs.h"
#include "protocol/sectors.h"
#include "protocol/wire.h"

#include <QByteArray>
#include <QString>

class Outlet;

struct SendOutcome
{
    FrameError error = FrameError::None;   // the frame was refused before sending
    bool sent = false;                     // false with error None: the socket refused it
};

// What the window shows for the output commands at the moment of the click.
struct OutputSettings
{
    quint8 beepPattern = Defaults::kBeepPattern;
    quint8 displayDelay = Defaults::kDisplayDelay;
    quint16 relayDelay = Defaults::kRelayDelay;
    int volume = Defaults::kVolume;
    int relayNumber = Defaults::kRelayNumber;
    QString ttsText;
};

SendOutcome SendDispBeep(const QString &text, const Destination &to, quint16 deviceNo,
                         const OutputSettings &s, Outlet &out);
SendOutcome SendDispSpk(const QString &text, const Destination &to, quint16 deviceNo,
                        const OutputSettings &s, Outlet &out);
SendOutcome SendDispTTS(const QString &text, const Destination &to, quint16 deviceNo,
                        const OutputSettings &s, Outlet &out);
SendOutcome SendSwitch(quint16 deviceNo, const Destination &to, bool on, const OutputSettings &s,
                       Outlet &out);

SendOutcome ReadCardInf(quint16 deviceNo, const Destination &to, const QString &cardNo, quint8 sector,
                        quint8 auth, const QByteArray &key, Outlet &out);
SendOutcome WriteCard(quint16 deviceNo, const Destination &to, const QString &cardNo, quint8 sector,
                      quint8 auth, const QByteArray &key, const QByteArray &sectorData, Outlet &out);
SendOutcome ChangCardKey(quint16 deviceNo, const Destination &to, const QString &cardNo, quint8 sector,
                         quint8 auth, const QByteArray &key, const QByteArray &newTrailer, Outlet &out);
