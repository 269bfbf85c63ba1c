// rfidctl search
#include "ctl/arguments.h"
#include "ctl/output.h"
#include "ctl/search.h"
#include "ctl/sockets.h"
#include "ctl/verbs.h"

#include <QJsonObject>

SearchOptions::SearchOptions() : port(readerPortOption())
{
}

void SearchOptions::addTo(QCommandLineParser &p)
{
    p.addOption(to);
    p.addOption(subnet);
    p.addOption(broadcast);
    p.addOption(rate);
    p.addOption(seconds);
    p.addOption(port);
}

SearchPlan SearchOptions::plan(const QCommandLineParser &p, int defaultWaitMs) const
{
    SearchPlan plan;
    plan.port = p.isSet(port) ? parseInt(p.value(port), QStringLiteral("--") + port.names().first(), 0, 65535)
                              : kReaderPort;
    for (const QString &t : p.values(to))
        plan.unicast << parseTo(t, QStringLiteral("--to"), quint16(plan.port));
    for (const QString &s : p.values(subnet)) {
        const std::optional<Cidr> c = Cidr::parse(s);
        if (!c || c->prefix < 8)
            refuse(QStringLiteral("--subnet '%1': a range as A.B.C.D/N, N from 8 to 32").arg(s));
        plan.subnets << *c;
    }
    plan.broadcast = p.isSet(broadcast) || (plan.unicast.isEmpty() && plan.subnets.isEmpty());
    if (p.isSet(rate))
        plan.rate = parseInt(p.value(rate), QStringLiteral("--rate"), 1, 1000000);
    plan.waitMs = defaultWaitMs;
    if (p.isSet(seconds))
        plan.waitMs = int(parseSecondsOption(p.value(seconds), QStringLiteral("--seconds"), 0, 3600));
    return plan;
}

QJsonObject foundJson(const FoundReader &f)
{
    QJsonObject o = recordJson(f.record);
    o[QStringLiteral("type")] = QStringLiteral("reader");
    o[QStringLiteral("from")] = f.from.text();
    o[QStringLiteral("time")] = f.time;
    return o;
}

void printReaderTable(const QList<FoundReader> &found)
{
    const QStringList head{QStringLiteral("DEVICE"), QStringLiteral("ADDRESS"), QStringLiteral("MASK"),
                           QStringLiteral("GATEWAY"), QStringLiteral("SERVER"), QStringLiteral("MAC"),
                           QStringLiteral("SERIAL"), QStringLiteral("FLAGS"), QStringLiteral("FROM")};
    QList<QStringList> rows{head};
    for (const FoundReader &f : found) {
        const DeviceRecord &r = f.record;
        rows << QStringList{r.DevNo, r.DEvIp + QLatin1Char(':') + r.DevPort, r.DevMask, r.DevGetway, r.ServeIp,
                            r.DevMac, r.FactorySerial, r.Search, f.from.text()};
    }
    printTable(rows);
}

int searchVerb(const Verb &verb, const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Searches for readers: the search request (A6) to 255.255.255.255 at --reader-port, or to\n"
        "each --to address, or to every host address of each --subnet at --rate a second;\n"
        "then collects the device information reports (F2) for --seconds. Each reader is\n"
        "printed once. Exit: 0 when a reader answered, 1 when none did, 2 bad usage, 3 socket."));
    CommonOptions common;
    common.addTo(p, true, true);
    SearchOptions so;
    so.addTo(p);
    parseVerb(p, args, verb.nameText());
    noPositionals(p, verb.nameText());
    const Format format = formatOf(p, common);
    const SearchPlan plan = so.plan(p, 2000);
    const Destination at = parseBind(p.value(common.bind), kReaderPort);

    BoundSocket socket;
    openSocket(socket, at);
    if (format == Format::Csv)
        Out::line(csvLine(QStringList(recordKeys()) << QStringLiteral("from") << QStringLiteral("time")));
    const QList<FoundReader> found = runSearch(socket.fd, plan, [&](const FoundReader &f) {
        if (format == Format::Json)
            Out::json(foundJson(f));
        else if (format == Format::Csv)
            Out::line(csvLine(recordCsvFields(f.record) << f.from.text() << f.time));
    });
    if (format == Format::Human) {
        if (!found.isEmpty())
            printReaderTable(found);
        Out::note(QStringLiteral("%1 reader(s) answered %2 search request(s)").arg(found.size()).arg(requestCount(plan)));
    }
    return found.isEmpty() ? Exit::kFailed : Exit::kOk;
}
