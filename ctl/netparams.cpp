// rfidctl netparams get | set | apply: a reader's network parameters shown,
// changed and confirmed, one reader or a whole plan.
#include "ctl/arguments.h"
#include "ctl/output.h"
#include "ctl/plan.h"
#include "ctl/search.h"
#include "ctl/sockets.h"
#include "ctl/verbs.h"

#include "net/outlet.h"
#include "net/udpendpoint.h"
#include "protocol/format.h"
#include "protocol/discovery.h"

#include <QJsonObject>
#include <QSet>
#include <QThread>

namespace {

struct Selection
{
    QCommandLineOption serial{QStringLiteral("serial"),
                              QStringLiteral("The reader with this factory or hardware serial."), QStringLiteral("HEX")};
    QCommandLineOption mac{QStringLiteral("mac"), QStringLiteral("The reader with this MAC (either form)."),
                           QStringLiteral("MAC")};
    void addTo(QCommandLineParser &p)
    {
        p.addOption(serial);
        p.addOption(mac);
    }
    std::optional<ReaderId> id(const QCommandLineParser &p) const
    {
        if (p.isSet(serial) && p.isSet(mac))
            refuse(QStringLiteral("--serial and --mac: name the reader one way"));
        if (!p.isSet(serial) && !p.isSet(mac))
            return std::nullopt;
        ReaderId id{p.isSet(serial) ? QStringLiteral("serial") : QStringLiteral("mac"),
                    p.value(p.isSet(serial) ? serial : mac)};
        if (!id.valid())
            refuse(QStringLiteral("--%1 '%2': hex pairs, dashes allowed").arg(id.kind, id.value));
        return id;
    }
};

// One reader of a commissioning: what it was asked, found, sent and left.
struct Job
{
    PlanRow plan;
    std::optional<FoundReader> found;
    QByteArray frame;
    Destination sentTo;
    std::optional<FoundReader> left;
    QString verdict;
    QString detail;
};

bool sameReader(const DeviceRecord &a, const DeviceRecord &b)
{
    return a.FactorySerial == b.FactorySerial && a.SerialNum == b.SerialNum;
}

// The fields of the command that differ between what was asked and what
// the reader reports now.
QString differences(const DeviceRecord &want, const DeviceRecord &now)
{
    // A field differs when the reader's value, put in place of the asked
    // one, changes the command: its text form alone does not count.
    const QByteArray asked = netParamsFrame(want).frame;
    const QStringList wanted = want.fields();
    const QStringList found = now.fields();
    QStringList out;
    for (const ParamField &f : paramFields()) {
        const QString &value = found.at(f.column);
        if (netParamsFrame(applied(want, {{f.column, value}})).frame != asked)
            out << QStringLiteral("%1 %2 (asked %3)").arg(f.name(), value, wanted.at(f.column));
    }
    return out.join(QStringLiteral("; "));
}

void addRecordColumns(QStringList &header, const QString &prefix)
{
    for (const QString &k : recordKeys())
        header << prefix + k;
}

void printJobs(const QList<Job> &jobs, Format format)
{
    if (format == Format::Csv) {
        QStringList header{QStringLiteral("row"), QStringLiteral("reader"), QStringLiteral("verdict"),
                           QStringLiteral("detail"), QStringLiteral("frame")};
        addRecordColumns(header, QStringLiteral("found_"));
        addRecordColumns(header, QStringLiteral("left_"));
        Out::line(csvLine(header));
    }
    const int fields = DeviceRecord::kFieldCount;
    for (const Job &j : jobs) {
        if (format == Format::Json) {
            QJsonObject o{{QStringLiteral("type"), QStringLiteral("commission")},
                          {QStringLiteral("row"), j.plan.row},
                          {QStringLiteral("reader"), j.plan.id.text()},
                          {QStringLiteral("verdict"), j.verdict},
                          {QStringLiteral("detail"), j.detail},
                          {QStringLiteral("frame"), hexString(j.frame)},
                          {QStringLiteral("time"), isoNow()}};
            if (!j.sentTo.address.isEmpty())
                o[QStringLiteral("sent_to")] = j.sentTo.text();
            o[QStringLiteral("as_found")] = j.found ? QJsonValue(recordJson(j.found->record)) : QJsonValue();
            o[QStringLiteral("as_left")] = j.left ? QJsonValue(recordJson(j.left->record)) : QJsonValue();
            Out::json(o);
        } else if (format == Format::Csv) {
            QStringList row{QString::number(j.plan.row), j.plan.id.text(), j.verdict, j.detail, hexString(j.frame)};
            row << (j.found ? recordCsvFields(j.found->record) : QStringList(QVector<QString>(fields).toList()));
            row << (j.left ? recordCsvFields(j.left->record) : QStringList(QVector<QString>(fields).toList()));
            Out::line(csvLine(row));
        } else {
            Out::line(QStringLiteral("%1  %2  %3%4").arg(j.plan.row > 0 ? QStringLiteral("row %1").arg(j.plan.row) : QStringLiteral("reader"),
                                                       j.plan.id.text(), j.verdict,
                                                       j.detail.isEmpty() ? QString() : QStringLiteral(": ") + j.detail));
            Out::line(QStringLiteral("  as found: ") + (j.found ? j.found->record.text() : QStringLiteral("-")));
            if (!j.frame.isEmpty())
                Out::line(QStringLiteral("  F9 to %1: %2").arg(j.sentTo.text(), hexDump(j.frame).trimmed()));
            Out::line(QStringLiteral("  as left:  ") + (j.left ? j.left->record.text() : QStringLiteral("-")));
        }
    }
}

// Search, send each reader its F9, search again and judge. A dry run stops
// after building the frames.
int commission(QList<Job> &jobs, int fd, const SearchPlan &plan, bool dryRun, int settleMs, Format format)
{
    const QList<FoundReader> before = runSearch(fd, plan);
    for (Job &j : jobs) {
        for (const FoundReader &f : before) {
            if (j.plan.id.matches(f.record)) {
                j.found = f;
                break;
            }
        }
        if (!j.found) {
            j.verdict = QStringLiteral("not found");
            continue;
        }
        const NetParamsResult built = netParamsFrame(applied(j.found->record, j.plan.changes));
        if (!built.error.isEmpty()) {
            j.verdict = QStringLiteral("refused");
            j.detail = QStringLiteral("the reader's own record: ") + built.error;
            continue;
        }
        j.frame = built.frame;
        // Like the window, to every reader where a broadcast was the search;
        // to the reader itself where only a unicast search reached it.
        j.sentTo = plan.broadcast ? Destination{kBroadcastAddress, plan.port} : j.found->from;
    }
    if (dryRun) {
        for (Job &j : jobs)
            if (!j.frame.isEmpty())
                j.verdict = QStringLiteral("dry run");
        printJobs(jobs, format);
        return Exit::kOk;
    }

    SearchPlan after = plan;
    QSet<QString> extra;
    for (Job &j : jobs) {
        if (j.frame.isEmpty())
            continue;
        if (!sendDatagram(fd, j.frame, j.sentTo)) {
            j.verdict = QStringLiteral("not sent");
            j.detail = QStringLiteral("the socket refused the datagram to %1").arg(j.sentTo.text());
            j.frame.clear();
            continue;
        }
        logItem(WindowItem::sendLine(j.sentTo, j.frame));
        // Search the reader where it should be now, too.
        const DeviceRecord want = applied(j.found->record, j.plan.changes);
        const Destination moved{want.DEvIp, want.DevPort.toLongLong()};
        if (!extra.contains(moved.text())) {
            extra.insert(moved.text());
            after.unicast << moved;
        }
    }
    if (settleMs > 0)
        QThread::msleep(ulong(settleMs));
    const QList<FoundReader> later = runSearch(fd, after);
    bool allConfirmed = true;
    for (Job &j : jobs) {
        if (j.frame.isEmpty()) {
            allConfirmed = false;
            continue;
        }
        for (const FoundReader &f : later) {
            if (sameReader(f.record, j.found->record)) {
                j.left = f;
                break;
            }
        }
        const DeviceRecord want = applied(j.found->record, j.plan.changes);
        if (!j.left) {
            j.verdict = QStringLiteral("no answer");
            j.detail = QStringLiteral("the reader did not answer after the change");
            allConfirmed = false;
        } else if (netParamsFrame(j.left->record).frame == j.frame) {
            j.verdict = QStringLiteral("confirmed");
        } else {
            j.verdict = QStringLiteral("differs");
            j.detail = differences(want, j.left->record);
            allConfirmed = false;
        }
    }
    printJobs(jobs, format);
    return allConfirmed ? Exit::kOk : Exit::kFailed;
}

struct SetOptions
{
    QList<QCommandLineOption> fields;
    void addTo(QCommandLineParser &p)
    {
        for (const ParamField &f : paramFields()) {
            QString name = f.name();
            name.replace(QLatin1Char('_'), QLatin1Char('-'));
            fields << QCommandLineOption(name, QStringLiteral("New %1.").arg(QLatin1String(f.help)), QStringLiteral("VALUE"));
            p.addOption(fields.last());
        }
    }
    QMap<int, QString> changes(const QCommandLineParser &p) const
    {
        QMap<int, QString> out;
        for (int i = 0; i < fields.size(); ++i) {
            if (!p.isSet(fields.at(i)))
                continue;
            const ParamField &f = paramFields().at(i);
            const QString value = p.value(fields.at(i));
            const QString bad = paramFieldError(f.column, value);
            if (!bad.isEmpty())
                refuse(QStringLiteral("--%1 '%2': %3").arg(fields.at(i).names().first(), value, bad));
            out.insert(f.column, value);
        }
        return out;
    }
};

} // namespace

namespace {

// What the three sub-verbs share: the output, the socket and the search.
struct NetparamsOptions
{
    CommonOptions common;
    SearchOptions search;
    Selection selection;
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("Search, then print the F9 frames instead of sending them.")};
    QCommandLineOption settle{QStringLiteral("settle"),
                              QStringLiteral("Milliseconds the readers get to restart before the second search "
                                             "(default 1000)."),
                              QStringLiteral("MS"), QStringLiteral("1000")};
    QCommandLineParser p;
    Format format = Format::Human;

    explicit NetparamsOptions(const QString &what)
    {
        common.addTo(p, true, true);
        search.addTo(p);
        p.setApplicationDescription(what);
    }
    void addChanging()
    {
        p.addOption(dryRun);
        p.addOption(settle);
    }
    void read(const Verb &verb, const QStringList &args)
    {
        parseVerb(p, args, verb.nameText());
        format = formatOf(p, common);
    }
    int settleMs() const { return parseInt(p.value(settle), QStringLiteral("--settle"), 0, 600000); }
    void open(BoundSocket &socket) const { openSocket(socket, parseBind(p.value(common.bind), kReaderPort)); }
};

} // namespace

int netparamsGetVerb(const Verb &verb, const QStringList &args)
{
    NetparamsOptions o(QStringLiteral(
        "Searches and shows the readers' network parameters (those of one with --serial or --mac).\n"
        "Exit: 0 shown, 1 no such reader answered, 2 bad usage, 3 socket."));
    o.selection.addTo(o.p);
    o.read(verb, args);
    noPositionals(o.p, verb.nameText());
    const SearchPlan plan = o.search.plan(o.p, 2000);
    const std::optional<ReaderId> id = o.selection.id(o.p);

    BoundSocket socket;
    o.open(socket);
    QList<FoundReader> found = runSearch(socket.fd, plan);
    if (id) {
        QList<FoundReader> chosen;
        for (const FoundReader &f : found)
            if (id->matches(f.record))
                chosen << f;
        found = chosen;
    }
    if (o.format == Format::Json) {
        for (const FoundReader &f : found)
            Out::json(foundJson(f));
    } else if (o.format == Format::Csv) {
        Out::line(csvLine(QStringList(recordKeys()) << QStringLiteral("from") << QStringLiteral("time")));
        for (const FoundReader &f : found)
            Out::line(csvLine(recordCsvFields(f.record) << f.from.text() << f.time));
    } else {
        for (const FoundReader &f : found) {
            const QStringList &names = recordKeys();
            const QStringList values = f.record.fields();
            for (int i = 0; i < names.size(); ++i)
                Out::line(names.at(i).leftJustified(16) + values.at(i));
            Out::line(QStringLiteral("from            ") + f.from.text());
            Out::line(QString());
        }
    }
    if (found.isEmpty())
        Out::note(QStringLiteral("no reader answered") + (id ? QStringLiteral(" as ") + id->text() : QString()));
    return found.isEmpty() ? Exit::kFailed : Exit::kOk;
}

int netparamsSetVerb(const Verb &verb, const QStringList &args)
{
    NetparamsOptions o(QStringLiteral(
        "Finds one reader, changes the named fields of its current record, sends the network\n"
        "parameters command (F9), searches again and confirms the reader answers with the new\n"
        "values. F9 goes to 255.255.255.255 like the window's, or to the reader itself when it\n"
        "was found by --to or --subnet alone.\n"
        "Exit: 0 confirmed, 1 not found or not confirmed, 2 bad usage (nothing sent), 3 socket."));
    SetOptions set;
    o.selection.addTo(o.p);
    set.addTo(o.p);
    o.addChanging();
    o.read(verb, args);
    noPositionals(o.p, verb.nameText());
    const SearchPlan plan = o.search.plan(o.p, 2000);
    const std::optional<ReaderId> id = o.selection.id(o.p);
    PlanRow row;
    row.changes = set.changes(o.p);
    if (row.changes.isEmpty())
        refuse(QStringLiteral("netparams set: name at least one field to change (--ip, --mask, ...)"));
    const int settleMs = o.settleMs();

    BoundSocket socket;
    o.open(socket);
    if (id) {
        row.id = *id;
    } else {
        // No name given: the one reader --to reaches, named by its serial.
        const QList<FoundReader> found = runSearch(socket.fd, plan);
        if (found.size() != 1) {
            Out::note(found.isEmpty() ? QStringLiteral("no reader answered")
                                      : QStringLiteral("%1 readers answered: name one with --serial or --mac").arg(found.size()));
            return Exit::kFailed;
        }
        row.id = ReaderId{QStringLiteral("serial"), found.first().record.FactorySerial};
    }
    QList<Job> jobs{Job{row, {}, {}, {}, {}, {}, {}}};
    return commission(jobs, socket.fd, plan, o.p.isSet(o.dryRun), settleMs, o.format);
}

int netparamsApplyVerb(const Verb &verb, const QStringList &args)
{
    NetparamsOptions o(QStringLiteral(
        "Commissions every reader of PLAN.csv: as found (a search), the F9, as left (a fresh search),\n"
        "and a verdict (confirmed, differs, no answer, not found); printed as a table, --csv or --json.\n"
        "Exit: 0 all confirmed (or a dry run), 1 any reader not, 2 bad usage or plan (nothing sent), 3 socket."));
    o.addChanging();
    o.p.addPositionalArgument(QStringLiteral("PLAN.csv"),
                              QStringLiteral("Header row: serial or mac, then any of device_no, ip, mask, port, "
                                             "gateway, gateway_mac, server, server_mac, flags. One reader a row; "
                                             "an empty cell keeps the reader's value."));
    o.read(verb, args);
    if (o.p.positionalArguments().size() != 1)
        refuse(QStringLiteral("netparams apply: name one PLAN.csv"));
    QString error;
    const QList<PlanRow> rows = readPlan(o.p.positionalArguments().first(), &error);
    if (!error.isEmpty())
        refuse(error);
    QList<Job> jobs;
    for (const PlanRow &r : rows)
        jobs << Job{r, {}, {}, {}, {}, {}, {}};
    const SearchPlan plan = o.search.plan(o.p, 2000);
    const int settleMs = o.settleMs();

    BoundSocket socket;
    o.open(socket);
    return commission(jobs, socket.fd, plan, o.p.isSet(o.dryRun), settleMs, o.format);
}
