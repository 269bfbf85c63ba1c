// What a commissioning changes: the named fields of a reader's network
// parameters, the reader named by something that survives an address
// change, the batch plan file (CSV) that lists many of them, and the checks a
// whole plan passes before one network parameters command is sent.
#pragma once

#include "cli/phrase.h"
#include "protocol/discovery.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// A field of the network parameters command that a plan or an option may
// change: the column of the device record it replaces, named by that
// column's key (recordKeys()).
struct ParamField
{
    int column;
    const char *help;

    QString name() const;
};
const QList<ParamField> &paramFields();
const ParamField *paramField(const QString &name);
// The column numbers of the fields a plan may set.
namespace Column {
constexpr int kDeviceNo = 0;
constexpr int kIp = 1;
constexpr int kMask = 2;
constexpr int kPort = 3;
constexpr int kGateway = 4;
constexpr int kGatewayMac = 5;
constexpr int kServer = 6;
constexpr int kServerMac = 7;
constexpr int kFlags = 8;
}

// Why a value cannot be sent, or empty: first the rule the window applies to
// that field (its message), then the plan's own (a port of 1 to 65535, a
// mask without gaps).
QString paramFieldError(int column, const QString &value);
// The same, in English and in the user's language.
Phrase paramFieldProblem(int column, const QString &value);

// How a reader is named: its factory serial or hardware serial ("serial"),
// or one of its two MAC forms ("mac"); dashes, colons and case do not count.
struct ReaderId
{
    QString kind;   // "serial" or "mac"
    QString value;

    bool valid() const;
    bool matches(const DeviceRecord &r) const;
    QString text() const { return kind + QLatin1Char('=') + value; }
    // The same reader named again: the same kind and digits.
    QString key() const;
};

struct PlanRow
{
    int line = 0;                // the line of the file it starts on (blank lines counted); 0: options
    ReaderId id;
    QMap<int, QString> changes;  // column of the device record -> new text
};

// One thing wrong with a plan, where it is (a file's line and column, or an
// option) and the value at fault. A warning does not stop the plan. Where
// and why go into JSON in English, and to people in their language.
struct PlanFault
{
    Phrase where;
    QString value;
    Phrase why;
    bool warning = false;

    QString text() const;   // for people
};

struct Plan
{
    QString source;              // the file's name as given; empty: the options of netparams set
    QList<PlanRow> rows;
    QList<PlanFault> faults;     // every one found, in the file's order

    int errorCount() const;      // the faults that are not warnings
    bool refused() const { return errorCount() > 0; }
    // Where a row's field is: "plan.csv line 3, column port", or "--port".
    Phrase where(const PlanRow &row, int column) const;
    Phrase where(const PlanRow &row) const;
};

// The record with the changes applied.
DeviceRecord applied(const DeviceRecord &r, const QMap<int, QString> &changes);
// The fields a network parameters command carries written the way a
// reader's report shows them (a device number of five digits, ...), for a
// record as planned rather than as found.
DeviceRecord shownAsReported(const DeviceRecord &r);

// Reads a plan: a header row naming the columns (serial or mac, and any of
// the field names), then one reader a row; an empty cell keeps the reader's
// value. Every fault of the file is listed, each with its line and column; a
// file that is not UTF-8 or not CSV is named as such.
Plan readPlan(const QString &path);
Plan parsePlan(const QByteArray &csv, const QString &name);

// A row of the plan as it would leave its reader, for the checks.
struct PlannedReader
{
    const PlanRow *row = nullptr;
    DeviceRecord found;          // as the first search found it
    DeviceRecord left;           // with the row's changes
};
// A reader the first search found: whether it stays where it is.
struct FoundAddress
{
    DeviceRecord record;
    bool inPlan = false;         // a row names it (its address is the row's as-left one)
};

// The checks of a whole plan against the site as the first search found it:
// the address of each reader as left (not the network or broadcast address of
// its mask, its gateway in its subnet), two rows leaving the same address and
// port or the same device number (a warning unless allowDuplicateDevice), and
// an address held by a reader the plan does not move away.
QList<PlanFault> checkPlan(const Plan &plan, const QList<PlannedReader> &readers, const QList<FoundAddress> &site,
                           bool allowDuplicateDevice);
