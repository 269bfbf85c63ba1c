// One reader of option values for rfidctl and rfidsim: a number, a share,
// a duration, an address, an address with its port, hex bytes or a choice,
// each checked against its bounds. A bad value ends the command line with a
// message that names the option and the value as typed, in one wording for
// both programs: "--count '0': a whole number from 1 to 2000000000".
#pragma once

#include "protocol/ipv4.h"
#include "protocol/wire.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

// A bad command line: thrown by the readers below, caught once by the
// program, which prints it and exits with Exit::kUsage.
struct UsageError
{
    QString message;
};

// Refuses the command line: "OPTION: WHY" (or WHY alone without an option).
[[noreturn]] void refuseOption(const QString &option, const QString &why);

struct CheckedWords
{
    Q_DECLARE_TR_FUNCTIONS(cli)
};

namespace Checked {
// Decimal digits, min to max.
qint64 number(const QString &option, const QString &text, qint64 min, qint64 max);
// A decimal number (a fraction allowed), min to max.
double real(const QString &option, const QString &text, double min, double max);
// A share of things: 0 to 1.
double share(const QString &option, const QString &text);
// A number of seconds ("2", "0.5"), minS to maxS; in milliseconds.
qint64 seconds(const QString &option, const QString &text, double minS, double maxS);
// A dotted IPv4 address.
Ipv4 address(const QString &option, const QString &text);
// ADDR[:PORT] (parseAddressAndPort); `why` says what is wrong, in the
// program's own words when it has them.
Destination addressAndPort(const QString &option, const QString &text, quint16 defaultPort,
                           const QString &why = QString());
// Hex pairs, with '-', ':' or blanks between them allowed: `size` bytes
// (-1: any number, at least one); `what` names them ("8 hex digits").
QByteArray hex(const QString &option, const QString &text, int size, const QString &what);
// One of `choices`, in any case; returned as the choice is written.
QString choice(const QString &option, const QString &text, const QStringList &choices);
}
