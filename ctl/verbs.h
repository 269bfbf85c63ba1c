// The verbs of rfidctl, in one table: each verb's name as typed (one word,
// or two for the sub-verbs of sector and netparams), what follows its
// options, its line in the help, and the function that runs it. The table
// prints the help and dispatches; the manual pages and the shell completion
// are made from it.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// A command line that shows a verb at work, and what it does.
struct Example
{
    const char *what;       // a sentence for people (translated)
    const char *command;    // as typed
};

struct Verb
{
    const char *name;       // "search", "sector read"
    const char *operands;   // what follows the options: "PLAN.csv", "on|off", "[HEX...]", or ""
    const char *summary;    // its line in rfidctl --help (translated)
    // args: the verb's name first (where a program's name would stand), then its arguments.
    int (*run)(const Verb &verb, const QStringList &args);
    std::vector<Example> examples;   // the end of its --help, and of its manual page
    // The verbs a reader of its manual page goes to next: "netparams set,
    // search" (its page's SEE ALSO).
    const char *neighbours = "";

    QString nameText() const { return QString::fromLatin1(name); }
};

const std::vector<Verb> &verbs();
// The end of a verb's --help: its examples.
QString examplesText(const Verb &verb);

// The whole program: the verb chosen from argv, its result as exit code.
int runCtl(int argc, char **argv);

// The verbs, one function each (the files that hold them say where).
int searchVerb(const Verb &, const QStringList &args);
int listenVerb(const Verb &, const QStringList &args);
int displayVerb(const Verb &, const QStringList &args);
int voiceVerb(const Verb &, const QStringList &args);
int ttsVerb(const Verb &, const QStringList &args);
int relayVerb(const Verb &, const QStringList &args);
int sectorReadVerb(const Verb &, const QStringList &args);
int sectorWriteVerb(const Verb &, const QStringList &args);
int sectorKeyVerb(const Verb &, const QStringList &args);
int sectorActiveVerb(const Verb &, const QStringList &args);
int netparamsGetVerb(const Verb &, const QStringList &args);
int netparamsSetVerb(const Verb &, const QStringList &args);
int netparamsApplyVerb(const Verb &, const QStringList &args);
int decodeVerb(const Verb &, const QStringList &args);
int watchVerb(const Verb &, const QStringList &args);
