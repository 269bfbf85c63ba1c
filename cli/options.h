// One reader of option values for rfidctl and rfidsim: a number, a share,
// a duration, an address, an address with its port, hex bytes or a choice,
// each checked against its bounds. A bad value ends the command line with a
// message that names the option and the value as typed, in one wording for
// both programs: "--count '0': a whole number from 1 to 2000000000".
#pragma once

#include "protocol/ipv4.h"
#include "protocol/wire.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

class QCommandLineParser;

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

// The same readers over a parsed command line, each option named by its
// first long name.
class CheckedOptions
{
public:
    explicit CheckedOptions(const QCommandLineParser &parser) : m_parser(parser) {}

    static QString name(const QCommandLineOption &o);
    QString value(const QCommandLineOption &o) const;

    qint64 number(const QCommandLineOption &o, qint64 min, qint64 max) const
    {
        return Checked::number(name(o), value(o), min, max);
    }
    double real(const QCommandLineOption &o, double min, double max) const
    {
        return Checked::real(name(o), value(o), min, max);
    }
    double share(const QCommandLineOption &o) const { return Checked::share(name(o), value(o)); }
    qint64 seconds(const QCommandLineOption &o, double minS, double maxS) const
    {
        return Checked::seconds(name(o), value(o), minS, maxS);
    }
    Ipv4 address(const QCommandLineOption &o) const { return Checked::address(name(o), value(o)); }
    QByteArray hex(const QCommandLineOption &o, int size, const QString &what) const
    {
        return Checked::hex(name(o), value(o), size, what);
    }
    QString choice(const QCommandLineOption &o, const QStringList &choices) const
    {
        return Checked::choice(name(o), value(o), choices);
    }

private:
    const QCommandLineParser &m_parser;
};
