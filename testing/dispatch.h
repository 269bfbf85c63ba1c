// Datagrams through the listener's own road, without a socket or a window:
// each one handled by the real DatagramHandler and carried out by the real
// ListenerBatch, whose sends a function plays (refusing some when asked), and
// what it did read back from its record, one effect at a time. A test is a
// row: a datagram in, its effects out.
#pragma once

#include "net/datagramhandler.h"
#include "net/listenerbatch.h"
#include "net/records.h"
#include "net/sharedstate.h"
#include "protocol/wire.h"

#include <QList>
#include <QString>
#include <QStringList>

// One effect as the window and the socket see it.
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

// What one datagram did, as carried out.
struct Dispatched
{
    Handled::Fate fate = Handled::Fate::Shown;
    bool ok = true;
    // The two effects every datagram starts with: its sender into the target
    // field and its receive line.
    QList<RecordedEffect> received;
    // Everything after those, in order: sends the socket took with their
    // lines, events, and the restart line of a failure.
    QList<RecordedEffect> effects;
    // The record's own effects, whole.
    QList<Effect> raw;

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

// The effects of a record, as the window and the socket see them.
inline QList<RecordedEffect> recordedEffects(const RecordView &r)
{
    QList<RecordedEffect> out;
    for (const Effect &e : r.effects()) {
        if (e.kind == Effect::Send) {
            out.append({RecordedEffect::Send, 0, {}, QByteArray(r.frame(e.index).constData(), r.frame(e.index).size()),
                        r.from().destination()});
            continue;
        }
        const int code = e.windowEvent();
        if (code == kPendingLine)
            out.append({RecordedEffect::Line, 0, r.text(e), {}, {}});
        else if (code > 0)
            out.append({RecordedEffect::Event, code, r.text(e), {}, {}});
    }
    return out;
}

class Dispatcher
{
public:
    static QString fixedTime() { return QStringLiteral("2024-03-05 09:05"); }

    SharedState state;
    DatagramHandler handler{state};
    // The sends of each datagram from this one on (0 the first) are refused
    // by the socket; -1: none.
    int refuseFrom = -1;
    // Every frame the socket took, in order.
    QList<QByteArray> sent;
    // Frames the last datagram offered the socket, taken or refused.
    int tried = 0;

    explicit Dispatcher(const QString &time = fixedTime())
    {
        handler.setClock([time] { return time; });
    }

    // One datagram from `from`, a batch of its own.
    Dispatched operator()(const QByteArray &datagram, const Destination &from)
    {
        tried = 0;
        ListenerBatch batch([this](const OutgoingDatagram *out, int count) {
            for (int i = 0; i < count; ++i) {
                if (refuseFrom >= 0 && tried++ >= refuseFrom)
                    return i == 0 ? -1 : i;
                sent << QByteArray(out[i].data, out[i].size);
            }
            return count;
        });
        batch.begin(timespec{});
        batch.handle(handler, datagram.constData(), datagram.size(), peerOf(from));
        batch.finish();
        const RecordView r = *batch.records().begin();
        Dispatched d;
        d.fate = r.fate();
        d.ok = r.ok();
        for (const Effect &e : r.effects())
            d.raw << e;
        const QList<RecordedEffect> all = recordedEffects(r);
        // A datagram always names its sender and shows its bytes first.
        const int shownFirst = r.effects().size() >= 2 && r.effects().at(0).kind == Effect::ShowTarget ? 2 : 0;
        d.received = all.mid(0, shownFirst);
        d.effects = all.mid(shownFirst);
        return d;
    }

    static Peer peerOf(const Destination &d) { return Peer{Ipv4::parse(d.address).value_or(Ipv4()), quint16(d.port)}; }
};
