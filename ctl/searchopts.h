// The search options, shared by search and netparams.
#pragma once

#include "ctl/search.h"

#include <QCommandLineParser>
#include <QJsonObject>

// The option objects double as lookup keys: addTo registers them with a parser, that parser must
// then process the arguments, and only after that can plan read the values back through the same
// objects.
struct SearchOptions
{
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("Search this address (a reader, or a directed broadcast) instead "
                                         "of broadcasting; repeatable."),
                          QStringLiteral("ADDR[:PORT]")};
    QCommandLineOption subnet{QStringLiteral("subnet"),
                              QStringLiteral("Search every host address of this range, one unicast request "
                                             "each, for readers a broadcast cannot reach; repeatable."),
                              QStringLiteral("CIDR")};
    // Matters only beside --to or --subnet: with neither of them plan turns broadcasting on by
    // itself.
    QCommandLineOption broadcast{QStringLiteral("broadcast"),
                                 QStringLiteral("Broadcast as well when --to or --subnet is given.")};
    QCommandLineOption rate{QStringLiteral("rate"), QStringLiteral("Search requests a second, at most (default 4000)."),
                            QStringLiteral("N")};
    QCommandLineOption seconds{QStringLiteral("seconds"),
                               QStringLiteral("How long to collect answers after the last request (default 2)."),
                               QStringLiteral("S")};
    // No initialiser here: the constructor has to supply it.
    QCommandLineOption port;

    // netparams names it --reader-port: there --port is a field to set.
    explicit SearchOptions(const QString &portName = QStringLiteral("port"))
        : port(portName, QStringLiteral("The readers' port, where search requests go (default 39169)."),
               QStringLiteral("PORT"))
    {
    }

    void addTo(QCommandLineParser &p);
    // The caller's wait, in milliseconds, holds unless --seconds is given. A bad value is refused,
    // so a plan that comes back is complete.
    SearchPlan plan(const QCommandLineParser &p, int defaultWaitMs) const;
};

struct FoundReader;
QJsonObject foundJson(const FoundReader &f);
void printReaderTable(const QList<FoundReader> &found);
