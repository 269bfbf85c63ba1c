// A stand-in for the socket and the window: records every effect in order.
#pragma once

#include "net/outlet.h"

#include <QList>
#include <QString>

struct RecordedEffect
{
    enum Kind { Event, Send, Line } kind;
    int code = 0;          // Event: the window event code
    QString text;          // Event: its text; Line: the posted line
    QByteArray frame;      // Send: the datagram
    Destination to;        // Send: where it went

    QString describe() const
    {
        switch (kind) {
        case Event: return QStringLiteral("event %1: %2").arg(code).arg(text);
        case Send: return QStringLiteral("send %1: %2").arg(to.text(), QString::fromLatin1(frame.toHex(' ')));
        case Line: return QStringLiteral("line: %1").arg(text);
        }
        return QString();
    }
};

class RecordingOutlet : public Outlet
{
public:
    QList<RecordedEffect> effects;
    int failSendsFrom = -1;   // sends with this index or later are refused (-1: never)
    int sendCount = 0;

    void emitEvent(int code, const QString &text) override
    {
        effects.append({RecordedEffect::Event, code, text, {}, {}});
    }
    bool send(const QByteArray &frame, const Destination &to) override
    {
        const bool ok = failSendsFrom < 0 || sendCount < failSendsFrom;
        ++sendCount;
        if (ok)
            effects.append({RecordedEffect::Send, 0, {}, frame, to});
        return ok;
    }
    void postLine(const QString &line) override
    {
        effects.append({RecordedEffect::Line, 0, line, {}, {}});
    }

    QStringList describe() const
    {
        QStringList out;
        for (const auto &e : effects)
            out << e.describe();
        return out;
    }
    QList<RecordedEffect> events(int code) const
    {
        QList<RecordedEffect> out;
        for (const auto &e : effects)
            if (e.kind == RecordedEffect::Event && e.code == code)
                out << e;
        return out;
    }
    QList<RecordedEffect> sends() const
    {
        QList<RecordedEffect> out;
        for (const auto &e : effects)
            if (e.kind == RecordedEffect::Send)
                out << e;
        return out;
    }
};
