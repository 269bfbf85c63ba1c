// An IPv4 address as the datagrams carry it: four bytes in dotted order.
// The one reader of a dotted address that the companions and the codec
// share (the window's own fields keep their own rules, see parse.h).
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

struct Ipv4
{
    std::array<quint8, 4> b{{0, 0, 0, 0}};

    // Exactly four parts joined by '.', each 1 to 3 ASCII digits with a value
    // up to 255; nothing for anything else (no blanks, no signs, no fifth part).
    static std::optional<Ipv4> parse(const QString &text);
    // The first four bytes (fewer: the rest zero).
    static Ipv4 fromBytes(const QByteArray &bytes);
    static Ipv4 fromBytes(const char *four);
    static Ipv4 fromValue(quint32 value);

    quint32 value() const { return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]; }
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char *>(b.data()), 4); }
    QString text() const;

    friend bool operator==(const Ipv4 &x, const Ipv4 &y) { return x.b == y.b; }
    friend bool operator!=(const Ipv4 &x, const Ipv4 &y) { return x.b != y.b; }
    friend bool operator<(const Ipv4 &x, const Ipv4 &y) { return x.value() < y.value(); }
};
