// What every kind shares: the lookups in the table of kinds, the kind byte,
// the command guard and how long a datagram of a kind must be. The table
// itself, with each kind's decoder, is in kindtable.cpp, above the families
// whose decoders it holds.
#include "protocol/kinds.h"

#include "protocol/format.h"
#include "protocol/wire.h"

#include <array>

const KindInfo *kindInfo(quint8 code)
{
    // One lookup for every datagram the listener takes: a table by byte.
    static const auto byCode = [] {
        std::array<const KindInfo *, 256> t{};
        int count = 0;
        const KindInfo *kinds = kindTable(&count);
        for (int i = 0; i < count; ++i)
            t[kinds[i].code] = &kinds[i];
        return t;
    }();
    return byCode[code];
}

bool isGuarded(quint8 code)
{
    const KindInfo *k = kindInfo(code);
    return k && k->guarded;
}

std::optional<quint8> kindOf(const QByteArray &datagram)
{
    if (datagram.isEmpty())
        return std::nullopt;
    return quint8(datagram.at(0));
}

QString kindText(quint8 code)
{
    return hex2(code);
}

QByteArray finished(QByteArray frame)
{
    if (isGuarded(kindOf(frame).value_or(0)))
        frame.append(kCommandGuard);
    return frame;
}

std::optional<QByteArray> withoutGuard(const QByteArray &frame)
{
    if (frame.size() < 1 + kCommandGuard.size() || !frame.endsWith(kCommandGuard))
        return std::nullopt;
    return frame.left(frame.size() - kCommandGuard.size());
}

int neededLength(const KindInfo &kind, const QByteArray &datagram)
{
    const int own = kind.needs ? kind.needs(datagram) : 0;
    return own > kind.shortest ? own : kind.shortest;
}

namespace {

// `array`, when there is one, holds the same bytes: a kind whose own bytes
// tell its length reads them from it.
bool wholeAt(const char *data, int size, const QByteArray *array, quint8 kind, FrameFault *fault)
{
    if (size < 1 || quint8(data[0]) != kind) {
        if (fault)
            *fault = size < 1 ? FrameFault::Empty : FrameFault::UnknownKind;
        return false;
    }
    const KindInfo *info = kindInfo(kind);
    if (!info) {
        if (fault)
            *fault = FrameFault::UnknownKind;
        return false;
    }
    const int needed = !info->needs ? info->shortest
                       : array      ? neededLength(*info, *array)
                                    : neededLength(*info, QByteArray::fromRawData(data, size));
    if (size < needed) {
        if (fault)
            *fault = FrameFault::TooShort;
        return false;
    }
    return true;
}

} // namespace

bool isWhole(const QByteArray &frame, quint8 kind, FrameFault *fault)
{
    return wholeAt(frame.constData(), frame.size(), &frame, kind, fault);
}

bool isWhole(const char *data, int size, quint8 kind, FrameFault *fault)
{
    return wholeAt(data, size, nullptr, kind, fault);
}

std::optional<QByteArray> guardedBody(const QByteArray &frame, FrameFault *fault)
{
    std::optional<QByteArray> body = withoutGuard(frame);
    if (!body)
        return faulted<QByteArray>(fault, FrameFault::NoGuard);
    return body;
}
