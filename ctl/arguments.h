// rfidctl's command-line handling: how a verb reads its options, and how a
// bad one ends the verb with a message that names it (exit 2, nothing sent).
#pragma once

#include "cli/cli.h"
#include "ctl/errors.h"
#include "ctl/words.h"
#include "protocol/defaults.h"
#include "protocol/wire.h"
#include "record/sessionrecording.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

struct Verb;

enum class Format { Human, Json, Csv };

// The options most verbs take, added to a verb's parser.
struct CommonOptions
{
    QCommandLineOption json{QStringLiteral("json"), Ctl::tr("JSON lines (keys: rfidctl --help).")};
    QCommandLineOption csv{QStringLiteral("csv"), Ctl::tr("CSV with a header row, where a table fits.")};
    QCommandLineOption bind{QStringLiteral("bind"),
                            Ctl::tr("Local address and port (default: the first local IPv4 address, "
                                    "port 39169; port 0 takes a free one)."),
                            QStringLiteral("ADDR[:PORT]")};
    RecordingFlags recording{Ctl::tr("every line the window's message log would show (each datagram "
                                     "sent or received, each decoded report)")};
    void addTo(QCommandLineParser &p, bool withCsv, bool withBind);
};

// The target and device number of every command verb.
struct TargetOptions
{
    QCommandLineOption to{QStringLiteral("to"),
                          Ctl::tr("The reader (default 255.255.255.255:39169, every reader, as the window starts)."),
                          QStringLiteral("ADDR[:PORT]"), Destination{kBroadcastAddress, kReaderPort}.text()};
    QCommandLineOption device{QStringLiteral("device"),
                              Ctl::tr("Device number, 0 to 65535 (default %1).").arg(Defaults::kDeviceNo),
                              QStringLiteral("N"), QString::number(Defaults::kDeviceNo)};
    void addTo(QCommandLineParser &p) const
    {
        p.addOption(to);
        p.addOption(device);
    }
};

// The readers' port, where searches and network parameters go; one name in
// every verb that has it.
QCommandLineOption readerPortOption();

// Parses a verb's arguments (the verb's name first, where a program's name
// would stand); --help prints the verb's help and examples and ends with 0;
// anything unknown is refused (the readers below refuse with ctl/errors.h).
void parseVerb(QCommandLineParser &p, const QStringList &args, const Verb &verb);
Format formatOf(const QCommandLineParser &p, const CommonOptions &o);
// No positional argument, or the verb refuses the first one.
void noPositionals(const QCommandLineParser &p, const QString &verb);

// ADDR[:PORT], ADDR alone meaning `defaultPort`; `option` names the argument
// in the refusal.
Destination parseTo(const QString &text, const QString &option, quint16 defaultPort = kReaderPort);
// The window's device number rule.
quint16 parseDevice(const QString &text, const QString &option);
// A whole number in min..max.
int parseInt(const QString &text, const QString &option, int min, int max);
// A number of seconds ("2", "0.5") from min to max seconds, in milliseconds.
qint64 parseSecondsOption(const QString &text, const QString &option, double min, double max);
// Hex bytes by the window's hex input rule; `size` -1 for any count, else
// exactly that many (or at least, with atLeast).
QByteArray parseHex(const QString &text, const QString &option, int size, const QString &message,
                    bool atLeast = false);
// One of `choices` (as typed, case ignored); refused naming them.
QString parseChoice(const QString &text, const QString &option, const QStringList &choices);
// The frame a protocol builder made from the options; one it would not make
// is refused naming the option at fault, before any socket is opened.
QByteArray frameOrRefuse(const FrameResult &built);
