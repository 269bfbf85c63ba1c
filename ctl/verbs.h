// The verbs of rfidctl. Each takes its arguments with the program name and
// the verb in front (as QCommandLineParser expects), and returns the exit code
// or throws CtlError.
#pragma once

#include <QStringList>

int searchVerb(const QStringList &args);
int listenVerb(const QStringList &args);
int outputVerb(const QString &verb, const QStringList &args);   // display, voice, tts, relay
int sectorVerb(const QStringList &args);                         // sector read|write|key|active
int netparamsVerb(const QStringList &args);                      // netparams get|set|apply
int decodeVerb(const QStringList &args);

// The whole program: the verb chosen from argv, its result as exit code.
int runCtl(int argc, char **argv);
