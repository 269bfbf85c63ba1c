// rfidsim's command line: one table of its options, from which its --help
// (and so its manual page and its bash completion, both made from the help)
// comes, and the reading of a command line into what to run.
#pragma once

#include "cli/options.h"
#include "record/sessionrecording.h"
#include "sim/loadgen.h"
#include "sim/limitsearch.h"
#include "sim/loadreport.h"
#include "sim/replay.h"
#include "sim/simhost.h"

#include <QCommandLineParser>

#include <memory>
#include <optional>

// What a run of rfidsim does; an option that names the runs it goes with is
// refused with any other.
namespace SimRun {
enum : unsigned {
    kAnywhere = 0,         // not checked
    kReaders = 1,          // readers waiting for commands (the default)
    kLoad = 2,             // --load
    kMerge = 4,            // --merge
    kStages = 8,           // --stages
    kLimit = 16,           // --find-limit
    kReplay = 32,          // --replay
    kLoadRuns = kLoad | kStages | kLimit | kReplay,   // a server tested
};
}

struct SimOptionEntry
{
    const char *name;           // the long name; nullptr where --capture and --log come
    const char *value;          // its value's name; nullptr for a switch
    const char *help;           // context "rfidsim"
    QString defaultValue;       // empty: none (said in the help where it matters)
    unsigned goes;              // SimRun bits; kAnywhere: not checked
};

// The options, in the order of the help.
const QVector<SimOptionEntry> &simOptions();

// The console's commands and the sections of the long help after the options.
QString simConsoleHelp();
QStringList simHelpSections();

// The command line, read against the table.
class SimCommandLine
{
public:
    SimCommandLine();

    // False, and *error, for a command line Qt's parser refuses.
    bool parse(const QStringList &arguments, QString *error);
    // The whole help: the options, the console's commands and the sections.
    QString help() const;

    // An option by its long name, without the dashes.
    bool isSet(const char *name) const;
    QString value(const char *name) const;
    QStringList values(const char *name) const;
    // Its value read as Checked:: reads it; a bad one is refused as --NAME.
    qint64 number(const char *name, qint64 min, qint64 max) const;
    double real(const char *name, double min, double max) const;
    double share(const char *name) const;
    qint64 seconds(const char *name, double minS, double maxS) const;
    Ipv4 address(const char *name) const;
    QByteArray hex(const char *name, int size, const QString &what) const;
    QString choice(const char *name, const QStringList &choices) const;
    QStringList positional() const { return m_parser.positionalArguments(); }
    const QCommandLineParser &parser() const { return m_parser; }
    const RecordingFlags &recording() const { return m_recording; }

    // The run asked for (a SimRun bit), and every option that does not go
    // with it refused, naming the runs it goes with.
    unsigned run() const;
    void checkRun() const;

private:
    QCommandLineParser m_parser;
    RecordingFlags m_recording;
};

// What a command line asks for, every value checked.
struct SimCommand
{
    unsigned run = SimRun::kReaders;
    bool json = false;
    SimHostConfig readers;                  // kReaders
    std::shared_ptr<CardWallet> wallet;
    std::optional<LoadConfig> load;         // kLoadRuns
    LimitSearch limit;                      // kLimit
    std::optional<ReplayCapture> replay;    // kReplay: what the capture holds
    double replaySpeed = 1;                 // 0: as fast as possible
    QString report;                         // --report FILE.html
    LoadReporting reporting;
    bool reportingAsked = false;            // --percentiles or --threshold given (for --merge)
    QString hgrm;                           // --hgrm FILE
    QStringList mergeFiles;                 // kMerge
    RecordingOptions recording;
};

// Throws UsageError naming the option at fault.
SimCommand readSimCommand(const SimCommandLine &line);
