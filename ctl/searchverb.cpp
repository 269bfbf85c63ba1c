// rfidctl search
#include "cli/textwidth.h"
#include "ctl/arguments.h"
#include "ctl/output.h"
#include "ctl/reader.h"
#include "ctl/search.h"
#include "ctl/sockets.h"
#include "ctl/verbs.h"

#include <QJsonObject>

#include "protocol/ipv4.h"

#include <csignal>

SearchOptions::SearchOptions() : port(readerPortOption())
{
}

// Must run before the parser processes the arguments. Qt answers a query for an unregistered
// option with a warning and an empty value, so an option that plan reads has to be added here too.
void SearchOptions::addTo(QCommandLineParser &p)
{
    p.addOption(to);
    p.addOption(subnet);
    p.addOption(broadcast);
    p.addOption(rate);
    p.addOption(seconds);
    p.addOption(port);
    p.addOption(yes);
}

// The error text takes the name from the option itself, so it quotes the option as the user had to
// type it.
quint16 SearchOptions::readerPort(const QCommandLineParser &p) const
{
    // Port 0 is nobody's: every request sent there would fail, unseen.
    return p.isSet(port) ? quint16(parseInt(p.value(port), QStringLiteral("--") + port.names().first(), 1, 65535))
                         : kReaderPort;
}

// The order counts: the port comes first because --to addresses fall back on it, and the rate
// comes before the size check because the refusal there estimates a duration from it.
SearchPlan SearchOptions::plan(const QCommandLineParser &p, int defaultWaitMs) const
{
    SearchPlan plan;
    plan.port = readerPort(p);
    for (const QString &t : p.values(to))
        plan.unicast << parseTo(t, QStringLiteral("--to"), quint16(plan.port));
    // A /8 is the widest range taken, 2^24 = 16,777,216 addresses. The dereference after the check
    // relies on refuse not returning.
    for (const QString &s : p.values(subnet)) {
        const std::optional<Cidr> c = Cidr::parse(s);
        if (!c || c->prefix < 8)
            refuse(Ctl::tr("--subnet '%1': a range as A.B.C.D/N, N from 8 to 32").arg(s));
        plan.subnets << *c;
    }
    // With no options this is true; with --to alone it is false; with --to and --broadcast both
    // kinds of request go out.
    plan.broadcast = p.isSet(broadcast) || (plan.unicast.isEmpty() && plan.subnets.isEmpty());
    // The lower bound of 1 also keeps the division by plan.rate below defined.
    if (p.isSet(rate))
        plan.rate = parseInt(p.value(rate), QStringLiteral("--rate"), 1, 1000000);
    // A sweep of millions of addresses is a mistake more often than not.
    for (const Cidr &c : plan.subnets) {
        // Judged range by range, not on the sum. A /16 has 65,536 addresses, about 16 seconds at
        // 4000 a second, and passes; a /12 has 1,048,576, over four minutes, and needs --yes.
        if (c.prefix >= 16 || p.isSet(yes))
            continue;
        refuse(Ctl::tr("--subnet %1/%2 is %3 addresses: about %4 at %5 requests a second. Add --yes to sweep "
                              "it (and --rate to go faster, if the network allows)")
                   .arg(ipv4Text(c.network))
                   .arg(c.prefix)
                   .arg(groupedNumber(c.count()), durationText(double(c.count()) / plan.rate))
                   .arg(plan.rate));
    }
    plan.waitMs = defaultWaitMs;
    if (p.isSet(seconds))
        plan.waitMs = int(parseSecondsOption(p.value(seconds), QStringLiteral("--seconds"), 0, 3600));
    return plan;
}

// The record's own fields go in first, so the three keys set here win over any of the same name.
QJsonObject foundJson(const FoundReader &f)
{
    QJsonObject o = recordJson(f.reader);
    o[QStringLiteral("type")] = QStringLiteral("reader");
    o[QStringLiteral("from")] = f.from.text();
    o[QStringLiteral("time")] = f.time;
    return o;
}

namespace {

// Filled at the first call, so the headings keep the language in force at that moment for the rest
// of the run.
const QStringList &tableHead()
{
    static const QStringList head{Ctl::tr("DEVICE"), Ctl::tr("ADDRESS"), Ctl::tr("MASK"),
                                  Ctl::tr("GATEWAY"), Ctl::tr("SERVER"), Ctl::tr("MAC"),
                                  Ctl::tr("SERIAL"), Ctl::tr("FLAGS"), Ctl::tr("FROM")};
    return head;
}

// The cells must stay in the order of tableHead, which fixedColumns pairs with them by index. The
// address cell comes from listeningAt, not from the record's texts.
QStringList tableRow(const FoundReader &f)
{
    const QStringList r = recordTexts(f.reader);
    return {r.at(Column::kDeviceNo), listeningAt(f.reader).text(), r.at(Column::kMask), r.at(Column::kGateway),
            r.at(Column::kServer), r.at(Column::kMac), r.at(Column::kFactorySerial), r.at(Column::kFlags), f.from.text()};
}

// Columns wide enough for any value of theirs, for rows printed one by one.
QString fixedColumns(const QStringList &row)
{
    static const int widths[] = {5, 21, 15, 15, 15, 17, 11, 8};
    QString line;
    // A heading wider than its values widens the column: DEVICE has 6 characters against a width
    // of 5, so that column takes 6 + 2 = 8.
    for (int i = 0; i < row.size(); ++i)
        line += i + 1 < row.size() ? padRight(row.at(i), qMax(widths[i], displayWidth(tableHead().at(i))) + 2) : row.at(i);
    return line;
}

} // namespace

// Prints a finished list through the same head and row functions that searchVerb uses one by one,
// so both outputs have the same columns.
void printReadersCsv(const QList<FoundReader> &found)
{
    Out::line(readersCsvHead());
    for (const FoundReader &f : found)
        Out::line(readerCsvRow(f));
}

// Appends to a copy of the record's keys. The two extra names must stay in the order in which
// readerCsvRow appends their values.
QString readersCsvHead()
{
    return csvLine(QStringList(recordKeys()) << QStringLiteral("from") << QStringLiteral("time"));
}

QString readerCsvRow(const FoundReader &f)
{
    return csvLine(recordCsvFields(f.reader) << f.from.text() << f.time);
}

QString readerTableHead()
{
    return fixedColumns(tableHead());
}

QString readerTableRow(const FoundReader &f)
{
    return fixedColumns(tableRow(f));
}

// Everything that can be refused as bad usage is read before the socket opens. runSearch then does
// the work and calls back for each reader and for progress; what is left afterwards is the summary
// and the exit code.
int searchVerb(const Verb &verb, const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(Ctl::tr(
        "Searches for readers: the search request (A6) to 255.255.255.255 at --reader-port, or to\n"
        "each --to address, or to every host address of each --subnet at --rate a second;\n"
        "then collects the device information reports (F2) for --seconds. Each reader is\n"
        "printed once, as it answers (a table's row, a CSV row or a JSON line), and flushed at\n"
        "once, so a sweep written into a pipe or a file keeps what it found when it is\n"
        "interrupted. A terminal also shows the progress of a sweep on standard error. Ctrl-C or\n"
        "SIGTERM ends a sweep early with a summary. A range larger than a /16 needs --yes.\n"
        "Exit: 0 when a reader answered, 1 when none did, 2 bad usage, 3 socket, 130/143 after\n"
        "Ctrl-C/SIGTERM."));
    CommonOptions common;
    common.addTo(p, true, true);
    SearchOptions so;
    so.addTo(p);
    parseVerb(p, args, verb);
    startRecording(common.recording.read(p));
    noPositionals(p, verb.nameText());
    const Format format = formatOf(p, common);
    const SearchPlan plan = so.plan(p, 2000);
    const Destination at = parseBind(p.value(common.bind), kReaderPort);

    BoundSocket socket;
    openSocket(socket, at);
    const Interruption interruption;
    ProgressLine progress;
    // Each reader is written as it answers, in every format, and flushed:
    // a sweep piped into a file or `tee` keeps what it found when it is
    // interrupted, and a terminal shows it at once.
    const quint64 total = requestCount(plan);
    bool headed = false;
    // Prints the heading at most once, whoever calls first. CSV calls it before the search, the
    // table only with its first reader, so a search without answers shows no empty table.
    const auto head = [&] {
        if (headed || format == Format::Json)
            return;
        headed = true;
        Out::line(format == Format::Csv ? readersCsvHead() : readerTableHead());
    };
    if (format == Format::Csv)
        head();   // a spreadsheet's columns, readers or not
    // Pushes the CSV heading out before a search that may run for a long time.
    Out::flush();
    // Outlives the callbacks because the summary of an interrupted search needs the number of
    // requests sent so far.
    SearchProgress last;
    const QList<FoundReader> found = runSearch(
        socket.fd, plan,
        [&](const FoundReader &f) {
            // Wipes the progress line first, or the reader's row would be written onto the end of
            // it.
            progress.clear();
            if (format == Format::Json) {
                Out::json(foundJson(f));
                return;
            }
            head();
            Out::line(format == Format::Csv ? readerCsvRow(f) : readerTableRow(f));
            Out::flush();
        },
        [&](const SearchProgress &s) {
            // Kept before the early return, so a search of a single request also has its count for
            // the summary.
            last = s;
            if (total <= 1)
                return;   // a broadcast or one address: nothing to watch
            const double seconds = s.elapsedMs / 1000.0;
            // The percentage is cut, not rounded: 65,535 of 65,536 still shows 99%. The qMax and
            // the test of seconds keep both divisions away from zero.
            progress.update(Ctl::tr("asked %1/%2 addresses (%3%), %4 reader(s) found, %5/s, %6 left")
                                .arg(groupedNumber(s.sent), groupedNumber(s.total))
                                .arg(int(100.0 * double(s.sent) / double(qMax<quint64>(1, s.total))))
                                .arg(s.found)
                                .arg(seconds > 0 ? qint64(double(s.sent) / seconds) : 0)
                                .arg(durationText(s.leftMs / 1000.0)));
        });
    progress.clear();

    // Tested before the usual outcome, so an interrupted search returns the signal's exit code
    // even when readers were found.
    if (const int signal = Interruption::signal()) {
        // Whatever read the output may have ended with the same Ctrl-C (a
        // `tee`): the summary must not cost the exit code its meaning.
        std::signal(SIGPIPE, SIG_IGN);
        const QString why = signal == SIGINT ? QStringLiteral("Ctrl-C") : QStringLiteral("SIGTERM");
        // The counts go in as double because QJsonValue has no unsigned 64-bit form; they stay
        // exact up to 2^53.
        if (format == Format::Json)
            Out::json({{QStringLiteral("type"), QStringLiteral("summary")},
                       {QStringLiteral("interrupted"), why},
                       {QStringLiteral("readers"), found.size()},
                       {QStringLiteral("requests_sent"), double(last.sent)},
                       {QStringLiteral("requests"), double(total)}});
        Out::note(Ctl::tr("interrupted by %1 after %2 of %3 search request(s): %4 reader(s) found")
                      .arg(why, groupedNumber(last.sent), groupedNumber(total))
                      .arg(found.size()));
        return Interruption::exitCode();
    }
    if (format == Format::Human)
        Out::note(Ctl::tr("%1 reader(s) answered %2 search request(s)").arg(found.size()).arg(groupedNumber(total)));
    return found.isEmpty() ? Exit::kFailed : Exit::kOk;
}
