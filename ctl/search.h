// Finding readers: the search request broadcast, sent to chosen addresses,
// or swept over whole ranges at a bounded rate, and the device information
// reports collected for a while, each reader once.
#pragma once

#include "ctl/words.h"
#include "protocol/devicerecord.h"
#include "protocol/wire.h"

#include <QCommandLineOption>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// An IPv4 range in CIDR form; its host addresses, without the network and
// broadcast addresses where the prefix leaves room for them.
struct Cidr
{
    quint32 network = 0;
    int prefix = 32;

    static std::optional<Cidr> parse(const QString &text);
    quint32 first() const;
    quint64 count() const;   // host addresses
};

QString ipv4Text(quint32 address);

struct SearchPlan
{
    bool broadcast = true;            // 255.255.255.255 at port
    QList<Destination> unicast;       // --to: a directed broadcast or one reader
    QList<Cidr> subnets;              // --subnet: every host address at port
    qint64 port = kReaderPort;
    int rate = 4000;                  // search requests a second, at most
    int waitMs = 2000;                // collecting after the last request
};

struct FoundReader
{
    DeviceInfoReport reader;
    Destination from;
    QString time;   // ISO 8601
};

// Where a search stands, for a progress line.
struct SearchProgress
{
    quint64 sent = 0;       // requests sent
    quint64 total = 0;      // requests in the plan
    int found = 0;          // readers so far
    qint64 elapsedMs = 0;
    qint64 leftMs = 0;      // until the last request and the wait after it
};

// Sends the plan's requests on fd while collecting answers; each distinct
// record once (a reader answering twice is one reader). onFound is called
// as each new one arrives, onProgress every little while. Returns them in
// order of arrival; a signal (see Interruption) ends it early with what it
// found so far.
QList<FoundReader> runSearch(int fd, const SearchPlan &plan,
                             const std::function<void(const FoundReader &)> &onFound = {},
                             const std::function<void(const SearchProgress &)> &onProgress = {});
// How many requests the plan sends.
quint64 requestCount(const SearchPlan &plan);

class QCommandLineParser;

// The search options, shared by search and netparams.
struct SearchOptions
{
    QCommandLineOption to{QStringLiteral("to"),
                          Ctl::tr("Search this address (a reader, or a directed broadcast) instead "
                                         "of broadcasting; repeatable."),
                          QStringLiteral("ADDR[:PORT]")};
    QCommandLineOption subnet{QStringLiteral("subnet"),
                              Ctl::tr("Search every host address of this range, one unicast request "
                                             "each, for readers a broadcast cannot reach; repeatable."),
                              QStringLiteral("CIDR")};
    QCommandLineOption broadcast{QStringLiteral("broadcast"),
                                 Ctl::tr("Broadcast as well when --to or --subnet is given.")};
    QCommandLineOption rate{QStringLiteral("rate"), Ctl::tr("Search requests a second, at most (default 4000)."),
                            QStringLiteral("N")};
    QCommandLineOption seconds{QStringLiteral("seconds"),
                               Ctl::tr("How long to collect answers after the last request (default 2)."),
                               QStringLiteral("S")};
    QCommandLineOption yes{QStringLiteral("yes"),
                           Ctl::tr("Sweep a range larger than a /16 (65,534 addresses) without refusing it.")};
    QCommandLineOption port;

    SearchOptions();
    void addTo(QCommandLineParser &p);
    SearchPlan plan(const QCommandLineParser &p, int defaultWaitMs) const;
    // --reader-port, 1 to 65535 (the readers' own when it is not given).
    quint16 readerPort(const QCommandLineParser &p) const;
};

QJsonObject foundJson(const FoundReader &f);
// The readers as CSV with its header line, in the order given.
void printReadersCsv(const QList<FoundReader> &found);
// Its header line, and one reader's row, for rows written as readers answer.
QString readersCsvHead();
QString readerCsvRow(const FoundReader &f);
// The columns of that table, one row a reader, in the widths of the longest
// address: for rows printed as readers answer.
QString readerTableHead();
QString readerTableRow(const FoundReader &f);
