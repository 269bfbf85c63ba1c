// What a commissioning changes: the named fields of a reader's network
// parameters, the reader named by something that survives an address
// change, the batch plan file (CSV) that lists many of them, and the checks a
// whole plan passes before one network parameters command is sent.
//
// A plan is also the site's list of readers: where each one is (its
// location) and what it should hold. Other verbs read it through
// readPlan() and find its readers among those a search found with
// resolveReaders().
#pragma once

#include "cli/phrase.h"
#include "ctl/reader.h"
#include "protocol/discovery.h"
#include "protocol/devicerecord.h"
#include "protocol/wire.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>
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

// A value of a field as a person typed it, read whole: either its text in
// the form the device record holds (what the window's frame builder takes
// as it is: "AA-BB-CC-DD-EE-FF" for "aa:bb:cc:dd:ee:ff") or why it cannot be
// sent, saying what was found and what the field allows. Nothing is cut
// short, padded or read as something else.
struct FieldValue
{
    QString text;
    Phrase problem;

    bool ok() const { return problem.isEmpty(); }
};
FieldValue readParamField(int column, const QString &value);

// How a reader is named: its factory serial or hardware serial ("serial"),
// or one of its two MAC forms ("mac"); dashes, colons, blanks and case do
// not count.
struct ReaderId
{
    QString kind;   // "serial" or "mac"
    QString value;

    // Why the value names no reader (a MAC is six hex pairs, ...), or empty.
    Phrase problem() const;
    bool valid() const { return problem().isEmpty(); }
    bool matches(const DeviceInfoReport &r) const;
    QString text() const { return kind + QLatin1Char('=') + value; }
    // The same reader named again: the same kind and digits.
    QString key() const;
    // The keys of every name a reader answers to: its two serials, its two MACs.
    static QStringList keysOf(const DeviceInfoReport &r);
    // Its bytes in the device record's form, upper case joined by dashes
    // ("20-00-05-01", "16-88-20-00-05-01"); empty when it names no reader.
    QString canonical() const;
    // Whether it is a factory serial (four hex pairs), the serial a reader
    // is known by, rather than a hardware serial or a MAC.
    bool isFactorySerial() const;
};

struct PlanRow
{
    int line = 0;                // the line of the file it starts on (blank lines counted); 0: options
    ReaderId id;
    QString location;            // free text ("gate 12", "一号门"), empty when none
    QMap<int, QString> changes;  // column of the device record -> new text (readParamField's form)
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
    int line = 0;           // the file's line, for the order of a report; 0: none or an option

    QString text() const;   // for people
};

struct Plan
{
    QString source;              // the file's name as given; empty: the options of netparams set
    QString encoding;            // how the file was read: "UTF-8", "GBK", "UTF-16LE", ...
    bool encodingGuessed = false;   // not UTF-8 and not named by --encoding: found by trying
    QChar separator = QLatin1Char(',');
    QList<PlanRow> rows;
    QList<PlanFault> faults;     // every one found, in the file's order

    int errorCount() const;      // the faults that are not warnings
    int warningCount() const;
    bool refused() const { return errorCount() > 0; }
    // Where a row's field is: "plan.csv line 3, column port", or "--port".
    Phrase where(const PlanRow &row, int column) const;
    Phrase where(const PlanRow &row) const;
    // How the file was read, when it is worth saying (not UTF-8 with commas):
    // "read as GBK text, its columns separated by semicolons"; else empty.
    Phrase readingNote() const;
};

// The row of the window's device table with the changes applied.
DeviceRecord applied(const DeviceRecord &r, const QMap<int, QString> &changes);
// The fields a row sets that a reader does not hold (as the command would
// carry them): the reader has drifted from its plan.
QList<int> differingFields(const PlanRow &row, const DeviceInfoReport &reader);
// Where a row's reader should answer, when the row sets its ip: at the
// row's port, or at `readerPort` (the one the readers are asked at) when
// the row leaves the port.
std::optional<Destination> plannedAddress(const PlanRow &row, quint16 readerPort);

// Reads a plan: a header row naming the columns (serial or mac, any of the
// field names, and location), then one reader a row; an empty cell keeps
// the reader's value. Text in UTF-8 (with or without a byte order mark),
// UTF-16 with a byte order mark, or else GBK when it reads cleanly as GBK
// (a Chinese spreadsheet's CSV); `encoding` (a name QTextCodec knows) reads
// it as that instead. Columns separated by commas, or by semicolons or tabs
// when the header row has no comma; empty columns at the end of the rows, as
// spreadsheets write them, are ignored. Every fault of the file is listed,
// each with its line and column.
Plan readPlan(const QString &path, const QString &encoding = QString());
Plan parsePlan(const QByteArray &bytes, const QString &name, const QString &encoding = QString());
// Whether `encoding` names an encoding a plan can be read in.
bool knownEncoding(const QString &encoding);

// Which reader each row names among the records a search found: every name
// a row may use (either serial, either MAC) leads to one reader. A name
// that fits two readers, and two rows that name one reader, are faults.
struct Resolution
{
    QVector<int> readerOfRow;    // for each row of the plan: the index in `found`, or -1
    QList<PlanFault> faults;
};
Resolution resolveReaders(const Plan &plan, const QList<DeviceInfoReport> &found);

struct CheckOptions
{
    bool allowDuplicateDevice = false;
};

// The checks of a whole plan against the site as the first search found it
// (`found`, in which resolveReaders() placed the rows). For each reader as
// the plan leaves it: a host address of its subnet, not its gateway's or
// server's, nor another reader's gateway or server; a gateway in its subnet
// (a warning when its server is there too); a gateway when the server is
// elsewhere; a mask that leaves room for both; a server that is not the
// subnet's network address (a warning for its broadcast address). Across
// readers: no two left at one address and port, no address held by a reader
// the plan does not move away, no device number twice (a warning, unless
// allowDuplicateDevice). Only what a row changes is judged: a reader's own
// values got it answering the search. Each fault blames the column the row
// changed.
QList<PlanFault> checkPlan(const Plan &plan, const QList<DeviceInfoReport> &found, const Resolution &resolution,
                           const CheckOptions &options);
