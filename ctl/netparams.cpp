// rfidctl netparams get | set | apply: a reader's network parameters shown,
// changed and confirmed, one reader or a whole plan. A plan is checked whole
// (every row, against the site as the first search finds it) before one
// network parameters command is sent.
#include "ctl/arguments.h"
#include "ctl/output.h"
#include "ctl/plan.h"
#include "ctl/reader.h"
#include "ctl/search.h"
#include "ctl/sockets.h"
#include "ctl/verbs.h"

#include "net/outlet.h"
#include "net/udpendpoint.h"
#include "protocol/devicerecord.h"
#include "protocol/format.h"

#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace {

// The --serial and --mac options by which a verb may name one reader. They are alternatives:
// giving both is refused, and giving neither is left for the verb to decide. addTo() has to run
// before the parser reads the arguments, and id() after.
struct Selection
{
    QCommandLineOption serial{QStringLiteral("serial"),
                              Ctl::tr("The reader with this factory or hardware serial."), QStringLiteral("HEX")};
    QCommandLineOption mac{QStringLiteral("mac"), Ctl::tr("The reader with this MAC (either form)."),
                           QStringLiteral("MAC")};
    void addTo(QCommandLineParser &p)
    {
        p.addOption(serial);
        p.addOption(mac);
    }
    // Returns nullopt when neither option was given, which is not an error here: get then shows
    // every reader found, and set falls back on the single reader its search reaches.
    std::optional<ReaderId> id(const QCommandLineParser &p) const
    {
        if (p.isSet(serial) && p.isSet(mac))
            refuse(Ctl::tr("--serial and --mac: name the reader one way"));
        if (!p.isSet(serial) && !p.isSet(mac))
            return std::nullopt;
        // The kind is the option's own name without the dashes, so the same word selects the
        // option and is put back into the message below as --serial or --mac.
        ReaderId id{p.isSet(serial) ? QStringLiteral("serial") : QStringLiteral("mac"),
                    p.value(p.isSet(serial) ? serial : mac)};
        const Phrase bad = id.problem();
        if (!bad.isEmpty())
            refuse(Ctl::tr("--%1 '%2': %3").arg(id.kind, id.value, bad.local()));
        return id;
    }
};

// One reader of a commissioning: what it was asked, found, sent and left.
struct Job
{
    // The row as planned: the reader's name, the changes asked and, for a row of a file, its line
    // and location.
    PlanRow row;
    // The report of the first search. It stays empty when the row's name led to no reader or to no
    // single one, and then want, frame and sentTo stay unset as well.
    std::optional<FoundReader> found;
    DeviceRecord want;   // the row of the window's table as found, with the row's changes
    // The F9 built from want. An empty frame marks a job with nothing on its way: the send loop,
    // the dry run and the final judgement each test it, so it must be cleared when a send fails.
    QByteArray frame;
    Destination sentTo;
    // The matching report of the second search. In a dry run it is a prediction computed from the
    // frame, not something a reader said.
    std::optional<FoundReader> left;
    // Empty until the job has been judged. commission() relies on that to tell the rows a stopped
    // plan still has to mark as refused from those already marked not found.
    Phrase verdict;
    Phrase detail;
};

// The verdicts, made when asked for: the catalogue is installed after the
// start of the program.
namespace Verdict {
Phrase kConfirmed() { return Ctl::both("confirmed", "verdict"); }
Phrase kDiffers() { return Ctl::both("differs", "verdict"); }
// Differs from "not found" in time: this reader did answer the first search and was sent its
// command, but did not show up in the second one.
Phrase kNoAnswer() { return Ctl::both("no answer", "verdict"); }
Phrase kNotFound() { return Ctl::both("not found", "verdict"); }
Phrase kRefused() { return Ctl::both("refused", "verdict"); }
// The socket would not take the datagram. This is the outcome for a single row, while "refused" is
// given to rows held back because the whole plan was stopped.
Phrase kNotSent() { return Ctl::both("not sent", "verdict"); }
Phrase kDryRun() { return Ctl::both("dry run", "verdict"); }
}

// The fields of the command that differ between what was asked and what
// the reader reports now.
Phrase differences(const DeviceRecord &want, const DeviceInfoReport &reader)
{
    // Brings the report into the same table form as the wanted record, so that a column number
    // means the same field on both sides.
    const DeviceRecord now = tableRow(reader);
    // A field differs when the reader's value, put in place of the asked
    // one, changes the command: its text form alone does not count.
    const QByteArray asked = netParamsFrame(want).frame;
    // Both lists are indexed by the field's column, not by the position of the field in
    // paramFields().
    const QStringList wanted = want.fields();
    const QStringList found = now.fields();
    Phrase out;
    // Each field is tried alone against the full wanted record, so one differing field does not
    // hide another. If ip and mask both differ, two entries come out, joined by "; ", each with
    // the value found and the value asked.
    for (const ParamField &f : paramFields()) {
        const QString &value = found.at(f.column);
        if (netParamsFrame(applied(want, {{f.column, value}})).frame != asked)
            out = out + (out.isEmpty() ? Phrase() : Phrase(QStringLiteral("; ")))
                  + Ctl::both("%1 %2 (asked %3)").arg(f.name(), value, wanted.at(f.column));
    }
    return out;
}

// Where the search looked, for a reader it did not find.
Phrase searchedWhere(const SearchPlan &plan)
{
    QStringList where;
    for (const Destination &d : plan.unicast)
        where << d.text();
    for (const Cidr &c : plan.subnets)
        where << QStringLiteral("%1/%2").arg(ipv4Text(c.network)).arg(c.prefix);
    if (!plan.broadcast)
        return where.join(QStringLiteral(", "));
    const Phrase broadcast = Ctl::both("broadcast to %1").arg(Destination{kBroadcastAddress, plan.port}.text());
    return where.isEmpty() ? broadcast : broadcast + Phrase(QStringLiteral(", ") + where.join(QStringLiteral(", ")));
}

// Adds one column per record key under a prefix, so that the as-found and as-left halves of a CSV
// row have distinct names, such as found_ip and left_ip. The order of recordKeys() has to match
// that of recordCsvFields(), which fills the columns.
void addRecordColumns(QStringList &header, const QString &prefix)
{
    for (const QString &k : recordKeys())
        header << prefix + k;
}

// "line 3", and the row's location when it has one: "line 3  gate 12".
QString rowLabel(const Job &j)
{
    // Line numbers count from 1. The row that netparams set builds itself is given no line, and is
    // called "reader" instead.
    const QString line = j.row.line > 0 ? Ctl::tr("line %1").arg(j.row.line) : Ctl::tr("reader");
    return j.row.location.isEmpty() ? line : line + QStringLiteral("  ") + j.row.location;
}

// The fields that differ between two reports, by name: "ip 127.0.0.5 -> 127.0.0.15".
QStringList changedFields(const DeviceInfoReport &before, const DeviceInfoReport &after)
{
    // Compares the texts of the whole record, where differences() compares commands. It tells a
    // person what changed between two reports and has no part in the verdict.
    const QStringList a = recordTexts(before);
    const QStringList b = recordTexts(after);
    QStringList out;
    for (int i = 0; i < DeviceRecord::kFieldCount; ++i)
        if (a.at(i) != b.at(i))
            out << QStringLiteral("%1%2 -> %3").arg(recordKeys().at(i).leftJustified(16), a.at(i), b.at(i));
    return out;
}

// Prints each job in the chosen format. JSON and CSV carry the English verdict and detail, so a
// script reads the same words whatever the user's language; the text form uses the local ones.
void printJobs(const QList<Job> &jobs, Format format)
{
    if (format == Format::Csv) {
        QStringList header{QStringLiteral("row"), QStringLiteral("reader"), QStringLiteral("location"),
                           QStringLiteral("verdict"), QStringLiteral("detail"), QStringLiteral("frame")};
        addRecordColumns(header, QStringLiteral("found_"));
        addRecordColumns(header, QStringLiteral("left_"));
        Out::line(csvLine(header));
    }
    // One empty string for each record field. It stands in for a missing report in a CSV row, so
    // that an absent as-found half does not shift the left_ columns to the left.
    const QStringList noRecord = QVector<QString>(DeviceRecord::kFieldCount).toList();
    for (const Job &j : jobs) {
        if (format == Format::Json) {
            QJsonObject o{{QStringLiteral("type"), QStringLiteral("commission")},
                          {QStringLiteral("row"), j.row.line},
                          {QStringLiteral("reader"), j.row.id.text()},
                          {QStringLiteral("location"), j.row.location},
                          {QStringLiteral("verdict"), j.verdict.english()},
                          {QStringLiteral("detail"), j.detail.english()},
                          {QStringLiteral("frame"), hexString(j.frame)},
                          {QStringLiteral("time"), isoNow()}};
            // A row that was not matched to a reader never got a destination, and its object has
            // no sent_to key at all.
            if (!j.sentTo.address.isEmpty())
                o[QStringLiteral("sent_to")] = j.sentTo.text();
            // A missing report is written as null, so the as_found and as_left keys are present in
            // every object, unlike sent_to.
            o[QStringLiteral("as_found")] = j.found ? QJsonValue(recordJson(j.found->reader)) : QJsonValue();
            o[QStringLiteral("as_left")] = j.left ? QJsonValue(recordJson(j.left->reader)) : QJsonValue();
            Out::json(o);
        } else if (format == Format::Csv) {
            QStringList row{QString::number(j.row.line), j.row.id.text(), j.row.location, j.verdict.english(),
                            j.detail.english(), hexString(j.frame)};
            row << (j.found ? recordCsvFields(j.found->reader) : noRecord);
            row << (j.left ? recordCsvFields(j.left->reader) : noRecord);
            Out::line(csvLine(row));
        } else {
            Out::line(Ctl::tr("%1  %2  %3: %4").arg(rowLabel(j), j.row.id.text(), j.verdict.local(), j.detail.local()));
            if (j.found) {
                // The address is taken from the report the reader gave before the change, not from
                // where the command was sent, which may have been the broadcast address.
                const QString at = listeningAt(j.found->reader).text();
                // With both reports at hand only the fields that changed are listed. With the
                // first alone, as when the reader did not answer again, the line says where it was
                // found.
                if (j.left) {
                    const QStringList changed = changedFields(j.found->reader, j.left->reader);
                    for (const QString &c : changed)
                        Out::line(QStringLiteral("  ") + c);
                    if (changed.isEmpty())
                        Out::line(QStringLiteral("  ") + Ctl::tr("as found at %1, and left so").arg(at));
                } else {
                    Out::line(QStringLiteral("  ") + Ctl::tr("as found at %1").arg(at));
                }
            }
            // Not printed for a reader that was not found, nor for one whose datagram the socket
            // refused, because its frame was cleared.
            if (!j.frame.isEmpty())
                Out::line(QStringLiteral("  ") + Ctl::tr("F9 to %1: %2").arg(j.sentTo.text(), hexDump(j.frame).trimmed()));
        }
    }
}

// One line that counts every verdict, and the warnings, which a long
// report would otherwise scroll away.
void printSummary(const QList<Job> &jobs, const Plan &plan, Format format)
{
    // Counts by comparing phrases, so a job is counted only if its verdict was made by the same
    // Verdict function.
    const auto count = [&jobs](const Phrase &verdict) {
        return int(std::count_if(jobs.cbegin(), jobs.cend(), [&](const Job &j) { return j.verdict == verdict; }));
    };
    const int dry = count(Verdict::kDryRun());
    // In JSON the summary is one more object on standard output, with every count present even
    // when it is zero. In the other formats it goes out as a note on standard error, so a CSV
    // table is not followed by a stray line.
    if (format == Format::Json) {
        Out::json({{QStringLiteral("type"), QStringLiteral("summary")},
                   {QStringLiteral("rows"), jobs.size()},
                   {QStringLiteral("confirmed"), count(Verdict::kConfirmed())},
                   {QStringLiteral("differing"), count(Verdict::kDiffers())},
                   {QStringLiteral("not_answering"), count(Verdict::kNoAnswer())},
                   {QStringLiteral("not_found"), count(Verdict::kNotFound())},
                   {QStringLiteral("refused"), count(Verdict::kRefused())},
                   {QStringLiteral("not_sent"), count(Verdict::kNotSent())},
                   {QStringLiteral("dry_run"), dry},
                   {QStringLiteral("faults"), plan.errorCount()},
                   {QStringLiteral("warnings"), plan.warningCount()}});
        return;
    }
    // %7 and %9 are optional pieces: with one datagram not sent %7 becomes ", 1 not sent",
    // otherwise it vanishes. Each piece is completed by its own arg() before it is inserted, since
    // a marker left in it would be filled by the next arg() of the outer chain.
    Out::note(Ctl::tr("%1 row(s): %2 confirmed, %3 differing, %4 not answering, %5 not found, %6 refused%7, "
                      "%8 warning(s)%9")
                  .arg(jobs.size())
                  .arg(count(Verdict::kConfirmed()))
                  .arg(count(Verdict::kDiffers()))
                  .arg(count(Verdict::kNoAnswer()))
                  .arg(count(Verdict::kNotFound()))
                  .arg(count(Verdict::kRefused()))
                  .arg(count(Verdict::kNotSent()) ? Ctl::tr(", %1 not sent").arg(count(Verdict::kNotSent()))
                                                  : QString())
                  .arg(plan.warningCount())
                  .arg(dry ? Ctl::tr(" (dry run: %1 would be sent)").arg(dry) : QString()));
}

// How the plan's file was read, once, when it is not the usual UTF-8 with
// commas; in JSON always.
void printReading(const Plan &plan, Format format)
{
    // A plan made from the options of netparams set has no source file, so there is no reading to
    // describe.
    if (plan.source.isEmpty())
        return;
    if (format == Format::Json) {
        Out::json({{QStringLiteral("type"), QStringLiteral("plan")},
                   {QStringLiteral("source"), plan.source},
                   {QStringLiteral("encoding"), plan.encoding},
                   {QStringLiteral("encoding_guessed"), plan.encodingGuessed},
                   {QStringLiteral("separator"), QString(plan.separator)},
                   {QStringLiteral("rows"), plan.rows.size()}});
        return;
    }
    const Phrase note = plan.readingNote();
    if (!note.isEmpty())
        Out::note(note.local());
}

// Faults and warnings travel in one list. JSON tells them apart by the "warning" member; the other
// formats print the fault's own text on standard error.
void printFaults(const QList<PlanFault> &faults, Format format)
{
    for (const PlanFault &f : faults) {
        if (format == Format::Json)
            Out::json({{QStringLiteral("type"), QStringLiteral("fault")},
                       {QStringLiteral("where"), f.where.english()},
                       {QStringLiteral("value"), f.value},
                       {QStringLiteral("why"), f.why.english()},
                       {QStringLiteral("warning"), f.warning}});
        else
            Out::note(f.text());
    }
}

// How commission() is to run, already parsed and checked, so that set and apply hand over the same
// choices without it touching the command line.
struct CommissionOptions
{
    bool dryRun = false;
    // The pause in milliseconds between the last command and the second search; 0 skips it.
    int settleMs = 1000;
    bool allowDuplicateDevice = false;
    bool strict = false;   // a warning stops the plan too (exit 1)
    Format format = Format::Human;
};

// Search (unless the caller has just done so: `asFound`), check the whole
// plan, send each reader its F9, search again and judge. A plan with a fault
// is refused before anything is sent; a dry run stops after building the frames.
int commission(Plan &plan, int fd, const SearchPlan &search, const CommissionOptions &o,
               const std::optional<QList<FoundReader>> &asFound = std::nullopt)
{
    QList<Job> jobs;
    for (const PlanRow &row : plan.rows)
        jobs << Job{row, {}, {}, {}, {}, {}, {}, {}};
    // Even when the caller supplies the result, `search` must be the plan that produced it: it
    // still decides where the commands go, and it is the base of the second search.
    const QList<FoundReader> before = asFound ? *asFound : runSearch(fd, search);
    // Holds the same reports in the same order as `before`. The index that resolveReaders()
    // returns is used on `before` below, so neither list may be filtered or sorted alone.
    QList<DeviceInfoReport> records;
    for (const FoundReader &f : before)
        records << f.reader;

    // Every name leads to one reader before anything is judged.
    const Resolution resolution = resolveReaders(plan, records);
    // The caller's plan is changed here: the faults of naming and, further down, those of
    // checkPlan() are added to the ones it came with.
    plan.faults += resolution.faults;
    for (int r = 0; r < jobs.size(); ++r) {
        Job &j = jobs[r];
        // Negative when the row was not tied to one reader. That has two causes, told apart by
        // asking whether any report at all matches the row's name.
        const int i = resolution.readerOfRow.at(r);
        if (i < 0) {
            if (std::any_of(records.cbegin(), records.cend(),
                            [&](const DeviceInfoReport &d) { return j.row.id.matches(d); }))
                continue;   // named twice, or a name of two readers: a fault of the plan
            // A missing reader gets a verdict but adds no fault here, so its absence alone does
            // not make this loop stop the other rows.
            j.verdict = Verdict::kNotFound();
            j.detail = Ctl::both("no reader with %1 answered the search (%2)").arg(j.row.id.text(), searchedWhere(search));
            continue;
        }
        j.found = before.at(i);
        // Starts from the reader's present values and lays the row's changes over them, because
        // the command carries whole parameters: a field the row leaves out is sent back as it was
        // found.
        j.want = applied(tableRow(j.found->reader), j.row.changes);
        const NetParamsResult built = netParamsFrame(j.want);
        if (!built.error.isEmpty())
            continue;   // checkPlan names it
        // Set only for a row that has its reader and whose command could be built, so from here on
        // a filled frame means that found, want and sentTo are filled too.
        j.frame = built.frame;
        // Like the window, to every reader where a broadcast was the search;
        // to the reader itself where only a unicast search reached it.
        j.sentTo = search.broadcast ? Destination{kBroadcastAddress, search.port} : j.found->from;
    }
    // Needs the whole site, not only the rows: records includes readers the plan does not name,
    // whose addresses may clash with the new ones. It runs after the loop but before anything is
    // sent.
    plan.faults += checkPlan(plan, records, resolution, CheckOptions{o.allowDuplicateDevice});
    // In the file's order, as a reader of the report goes through it.
    std::stable_sort(plan.faults.begin(), plan.faults.end(),
                     [](const PlanFault &a, const PlanFault &b) { return a.line < b.line; });

    // Printed before the decision to stop, so the warnings of a plan that goes ahead are shown as
    // well.
    printReading(plan, o.format);
    printFaults(plan.faults, o.format);
    // A dry run stops where the real one would, so that it says what would be sent.
    const bool stopped = plan.refused() || (o.strict && plan.warningCount() > 0);
    if (stopped) {
        for (Job &j : jobs) {
            // Rows already marked not found keep that verdict, which says more than "refused"
            // does.
            if (j.verdict.isEmpty()) {
                j.verdict = Verdict::kRefused();
                j.detail = plan.refused() ? Ctl::both("the plan was refused: nothing sent")
                                          : Ctl::both("the plan has warnings and --strict: nothing sent");
            }
        }
        printSummary(jobs, plan, o.format);
        // A refused plan takes precedence over --strict: a plan with both a fault and a warning
        // ends as a usage error, not with the exit code for warnings.
        if (plan.refused())
            throw CtlError{Exit::kUsage,
                           Ctl::tr("the plan was refused (%1 fault(s)); nothing was sent").arg(plan.errorCount())};
        throw CtlError{Exit::kFailed, Ctl::tr("the plan has %1 warning(s) and --strict was given; nothing was sent")
                                          .arg(plan.warningCount())};
    }
    if (o.dryRun) {
        // By now a frame can be missing because the reader was not found. The run still shows the
        // other rows but reports failure, as a real run would for the same row.
        bool allFound = true;
        for (Job &j : jobs) {
            if (j.frame.isEmpty()) {
                allFound = false;
                continue;
            }
            j.verdict = Verdict::kDryRun();
            j.detail = Ctl::both("would send F9 to %1").arg(j.sentTo.text());
            // As the reader would report once it has taken the command.
            j.left = FoundReader{withCommand(j.found->reader, *decodeNetParams(j.frame)), j.found->from, QString()};
        }
        printJobs(jobs, o.format);
        printSummary(jobs, plan, o.format);
        return allFound ? Exit::kOk : Exit::kFailed;
    }

    // One line a row on a terminal while the commands go out.
    const bool progress = isatty(STDERR_FILENO) && o.format == Format::Human;
    // The total for the progress lines: the rows with a frame, not all the rows of the plan. With
    // 5 rows and 2 readers not found the first line begins [1/3].
    const int sending = int(std::count_if(jobs.cbegin(), jobs.cend(), [](const Job &j) { return !j.frame.isEmpty(); }));
    int sent = 0;
    // Begins as a copy of the first search, so the old addresses are tried again too. A reader
    // that ignored its command then still answers and is reported as differing, not as silent.
    SearchPlan after = search;
    // The new destinations already added, by their text, so that two readers which end up at one
    // address and port are asked there only once.
    QSet<QString> extra;
    for (Job &j : jobs) {
        if (j.frame.isEmpty())
            continue;
        // A failed send concerns this row alone: the loop goes on, and the readers that did get
        // their command are still searched for and judged.
        if (!sendDatagram(fd, j.frame, j.sentTo)) {
            j.verdict = Verdict::kNotSent();
            j.detail = Ctl::both("the socket refused the datagram to %1").arg(j.sentTo.text());
            // Without this the judging loop would look for the reader and overwrite "not sent"
            // with a verdict on a command that never left.
            j.frame.clear();
            continue;
        }
        logSent(j.sentTo, j.frame);
        // The counter moves only for datagrams that went out, and only while progress is shown.
        if (progress)
            Out::note(Ctl::tr("[%1/%2] %3 %4: sent to %5").arg(++sent).arg(sending).arg(rowLabel(j), j.row.id.text(),
                                                                                             j.sentTo.text()));
        // Search the reader where it should be now, too.
        const Destination moved = listeningAt(withCommand(j.found->reader, *decodeNetParams(j.frame)));
        if (!extra.contains(moved.text())) {
            extra.insert(moved.text());
            after.unicast << moved;
        }
    }
    if (progress && sending > 0)
        Out::note(Ctl::tr("waiting %1 ms for the readers to restart, then searching again").arg(o.settleMs));
    // The wait comes once, after all the commands, so its length does not grow with the number of
    // rows.
    if (o.settleMs > 0)
        QThread::msleep(ulong(o.settleMs));
    // One fresh search serves every job. What a reader says of itself here is the only evidence of
    // success, since sending a datagram proves nothing about its arrival.
    const QList<FoundReader> later = runSearch(fd, after);
    bool allConfirmed = true;
    for (Job &j : jobs) {
        // Covers the rows not found and those not sent. Both keep the verdict they have, and
        // either is enough to make the exit code a failure.
        if (j.frame.isEmpty()) {
            allConfirmed = false;
            continue;
        }
        for (const FoundReader &f : later) {
            // Matched by identity and not by address, because the address may be the very thing
            // that was changed. The first matching report is taken, should a reader have been
            // reported more than once.
            if (sameReader(f.reader, j.found->reader)) {
                j.left = f;
                break;
            }
        }
        // The detail names the places of the extended search, so it shows that the reader was also
        // looked for at its new address.
        if (!j.left) {
            j.verdict = Verdict::kNoAnswer();
            j.detail = Ctl::both("did not answer the search after the change (%1)").arg(searchedWhere(after));
            allConfirmed = false;
        } else if (netParamsFrame(tableRow(j.left->reader)).frame == j.frame) {
            // The command rebuilt from the reader's present report equals the one sent, byte for
            // byte. This checks the fields that were carried over as well as those the row
            // changed.
            j.verdict = Verdict::kConfirmed();
            j.detail = Ctl::both("answers at %1 with every value asked").arg(j.left->from.text());
        } else {
            j.verdict = Verdict::kDiffers();
            // Lists the fields by the same measure that gave the verdict, the effect on the
            // command, and not by their spelling.
            j.detail = differences(j.want, j.left->reader);
            allConfirmed = false;
        }
    }
    printJobs(jobs, o.format);
    printSummary(jobs, plan, o.format);
    return allConfirmed ? Exit::kOk : Exit::kFailed;
}

// One command line option for each network parameter, made from the table of fields so that set
// offers what that table holds. addTo() fills the list and changes() reads it, so addTo() must
// come first.
struct SetOptions
{
    // In step with paramFields(): the option at index i belongs to the field at index i. changes()
    // finds the column through that position.
    QList<QCommandLineOption> fields;
    void addTo(QCommandLineParser &p)
    {
        for (const ParamField &f : paramFields()) {
            // Field names have underscores and options have hyphens: gateway_mac, for one, is
            // offered as --gateway-mac.
            QString name = f.name();
            name.replace(QLatin1Char('_'), QLatin1Char('-'));
            fields << QCommandLineOption(name, Ctl::tr("New %1.").arg(Ctl::tr(f.help)), QStringLiteral("VALUE"));
            p.addOption(fields.last());
        }
    }
    // The changes asked for, each checked; every bad one in plan.faults.
    QMap<int, QString> changes(const QCommandLineParser &p, Plan &plan) const
    {
        QMap<int, QString> out;
        for (int i = 0; i < fields.size(); ++i) {
            // An option not given leaves the field out of the map altogether, which means "keep
            // the reader's value" when the changes are applied.
            if (!p.isSet(fields.at(i)))
                continue;
            const ParamField &f = paramFields().at(i);
            const QString value = p.value(fields.at(i));
            // Spaces around the value are dropped before it is read. The map receives the text the
            // reading gives back, while a fault quotes the value as it was typed.
            const FieldValue v = readParamField(f.column, value.trimmed());
            if (!v.ok())
                plan.faults << PlanFault{QStringLiteral("--") + fields.at(i).names().first(), value, v.problem, false};
            else
                out.insert(f.column, v.text);
        }
        return out;
    }
};

// What the three sub-verbs share: the output, the socket and the search.
struct NetparamsOptions
{
    CommonOptions common;
    SearchOptions search;
    Selection selection;
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              Ctl::tr("Search and check the plan, then print the F9 frames instead of sending "
                                             "them. Exit 0 when every row would go through, 1 when a reader was not "
                                             "found, 2 when the plan is refused.")};
    QCommandLineOption settle{QStringLiteral("settle"),
                              Ctl::tr("Milliseconds the readers get to restart before the second search "
                                             "(default 1000)."),
                              QStringLiteral("MS"), QStringLiteral("1000")};
    QCommandLineOption allowDuplicateDevice{QStringLiteral("allow-duplicate-device"),
                                            Ctl::tr("Give two readers one device number without a warning.")};
    QCommandLineOption strict{QStringLiteral("strict"),
                              Ctl::tr("Treat a warning like a fault, but with exit 1: nothing is sent.")};
    QCommandLineParser p;
    Format format = Format::Human;

    explicit NetparamsOptions(const QString &what)
    {
        common.addTo(p, true, true);
        search.addTo(p);
        p.setApplicationDescription(what);
    }
    // The options that matter only when something is to be sent. The get verb does not call this,
    // so it does not offer them.
    void addChanging()
    {
        p.addOption(dryRun);
        p.addOption(settle);
        p.addOption(allowDuplicateDevice);
        p.addOption(strict);
    }
    void read(const Verb &verb, const QStringList &args)
    {
        parseVerb(p, args, verb);
        // Follows the parsing, which supplies its settings, and comes before any verb opens its
        // socket, so the recording is started ahead of the first search.
        startRecording(common.recording.read(p));
        format = formatOf(p, common);
    }
    // Both callers run this before they open the socket, so --settle is read before any traffic.
    // Its bounds are 0 and 600000 ms, ten minutes.
    CommissionOptions commission() const
    {
        CommissionOptions c;
        c.dryRun = p.isSet(dryRun);
        c.settleMs = parseInt(p.value(settle), QStringLiteral("--settle"), 0, 600000);
        c.allowDuplicateDevice = p.isSet(allowDuplicateDevice);
        c.strict = p.isSet(strict);
        c.format = format;
        return c;
    }
    void open(BoundSocket &socket) const { openSocket(socket, parseBind(p.value(common.bind), kReaderPort)); }
};

// Help text shared by set and apply. The macro only marks it for translation, because this
// constant is set up before a catalogue is installed; checksText() looks the translation up when
// it is called.
const char kChecks[] = QT_TRANSLATE_NOOP("rfidctl",
    "Every value is read whole or refused, never cut short: an address is four\n"
    "numbers of 0 to 255, a mask 255.0.0.0 to 255.255.255.252 without gaps, a port\n"
    "1 to 65535, a device number 0 to 65535, a MAC six hex pairs, the flags eight\n"
    "characters 0 or 1. Before anything is sent, every reader is found by each of\n"
    "its names (either serial, either MAC) and the whole plan is checked against\n"
    "the readers the first search finds. It is refused (exit 2, nothing sent, every\n"
    "fault listed with its line, column and value) when a value is bad, a name fits\n"
    "two readers or two rows name one reader, an address is the network or\n"
    "broadcast address of its subnet or its reader's gateway's or server's (or\n"
    "another reader's), a reader could not reach its server (its gateway outside\n"
    "its subnet, or none while the server is elsewhere), the server is the subnet's\n"
    "network address, two rows leave readers at one address and port, or a reader\n"
    "the plan does not move holds a new address. Warnings: a gateway outside the\n"
    "subnet while the server is inside it, the server at the subnet's broadcast\n"
    "address, two readers at one address on two ports, one device number twice\n"
    "(--allow-duplicate-device silences it). The summary line counts the warnings;\n"
    "with --strict they stop the plan too (exit 1).\n");

QString checksText()
{
    return Ctl::tr(kChecks);
}

// A plan that fails its own reading ends here, every fault listed.
void refuseIfFaulty(const Plan &plan, Format format)
{
    // Only faults end the run here. Warnings pass, also under --strict, and are weighed in
    // commission() together with those the search brings.
    if (!plan.refused())
        return;
    printReading(plan, format);
    printFaults(plan.faults, format);
    throw CtlError{Exit::kUsage, Ctl::tr("the plan was refused (%1 fault(s)); nothing was sent").arg(plan.errorCount())};
}

} // namespace

// Searches once and sends no network parameters command. A name given with --serial or --mac
// filters the answers afterwards; it does not narrow the search itself.
int netparamsGetVerb(const Verb &verb, const QStringList &args)
{
    NetparamsOptions o(Ctl::tr(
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
    // Keeps every report that matches, so if two readers answer to the name both are shown.
    if (id) {
        QList<FoundReader> chosen;
        for (const FoundReader &f : found)
            if (id->matches(f.reader))
                chosen << f;
        found = chosen;
    }
    if (o.format == Format::Json) {
        for (const FoundReader &f : found)
            Out::json(foundJson(f));
    } else if (o.format == Format::Csv) {
        printReadersCsv(found);
    } else {
        for (const FoundReader &f : found) {
            const QStringList &names = recordKeys();
            const QStringList values = recordTexts(f.reader);
            for (int i = 0; i < names.size(); ++i)
                Out::line(names.at(i).leftJustified(16) + values.at(i));
            Out::line(QStringLiteral("from").leftJustified(16) + f.from.text());
            Out::line(QString());
        }
    }
    // The note goes to standard error in every format, so output meant for a script holds no
    // prose; the exit code tells it the same.
    if (found.isEmpty())
        Out::note(id ? Ctl::tr("no reader answered as %1").arg(id->text()) : Ctl::tr("no reader answered"));
    return found.isEmpty() ? Exit::kFailed : Exit::kOk;
}

// Builds a plan of one row from the options and hands it to commission(), so that a single change
// passes the same checks and the same confirmation as a whole file.
int netparamsSetVerb(const Verb &verb, const QStringList &args)
{
    NetparamsOptions o(Ctl::tr(
        "Finds one reader, changes the named fields of its current record, sends the network\n"
        "parameters command (F9), searches again and confirms the reader answers with the new\n"
        "values. F9 goes to 255.255.255.255 like the window's, or to the reader itself when it\n"
        "was found by --to or --subnet alone.\n")
        + checksText()
        + Ctl::tr("Exit: 0 confirmed, 1 not found or not confirmed, or warnings with --strict, 2 bad\n"
                  "usage or refused (nothing sent), 3 socket."));
    SetOptions set;
    o.selection.addTo(o.p);
    set.addTo(o.p);
    o.addChanging();
    o.read(verb, args);
    noPositionals(o.p, verb.nameText());
    const SearchPlan search = o.search.plan(o.p, 2000);
    const std::optional<ReaderId> id = o.selection.id(o.p);
    Plan plan;
    PlanRow row;
    // Bad values land in plan.faults instead of ending the run at the first one. The next call
    // then lists them together, before a socket is opened.
    row.changes = set.changes(o.p, plan);
    refuseIfFaulty(plan, o.format);
    if (row.changes.isEmpty())
        refuse(Ctl::tr("netparams set: name at least one field to change (--ip, --mask, ...)"));
    const CommissionOptions c = o.commission();

    BoundSocket socket;
    o.open(socket);
    // Stays empty when the reader was named, and commission() then does the first search itself.
    // Otherwise it holds the search made below, so the site is not searched twice.
    std::optional<QList<FoundReader>> found;
    if (id) {
        row.id = *id;
    } else {
        // No name given: the one reader --to reaches, named by its serial.
        found = runSearch(socket.fd, search);
        // Exactly one answer is required. With two or more, picking one could change the wrong
        // reader, so the user is asked for a name.
        if (found->size() != 1) {
            Out::note(found->isEmpty() ? Ctl::tr("no reader answered (%1)").arg(searchedWhere(search).local())
                                       : Ctl::tr("%1 readers answered: name one with --serial or --mac").arg(found->size()));
            return Exit::kFailed;
        }
        // The row needs a name like any other, as commission() matches rows to reports by name.
        // The factory serial stays the same when the address is changed.
        row.id = ReaderId{QStringLiteral("serial"), factorySerialText(found->first().reader)};
    }
    plan.rows << row;
    // The search that found the reader is also the plan's as-found one.
    return commission(plan, socket.fd, search, c, found);
}

// Reads the whole file, stops if the reading itself found faults, and leaves the rest to
// commission(). No search result is passed on, so commission() makes the first search.
int netparamsApplyVerb(const Verb &verb, const QStringList &args)
{
    NetparamsOptions o(Ctl::tr(
        "Commissions every reader of PLAN.csv: as found (a search), the F9, as left (a fresh search),\n"
        "and a verdict with its detail (confirmed, differs, no answer, not found, refused); printed as\n"
        "text (the fields that change, by name), --csv or --json (all of them), and a summary line.\n")
        + checksText()
        + Ctl::tr("Exit: 0 all confirmed (a dry run: all would go), 1 any reader not, or warnings\n"
                  "with --strict, 2 bad usage or plan (nothing sent), 3 socket."));
    o.addChanging();
    const QCommandLineOption encoding{QStringLiteral("encoding"),
                                      Ctl::tr("Read PLAN.csv in this encoding (UTF-8, GBK, GB18030, UTF-16LE, "
                                              "Big5, ...) instead of finding it out."),
                                      QStringLiteral("NAME")};
    o.p.addOption(encoding);
    o.p.addPositionalArgument(QStringLiteral("PLAN.csv"),
                              Ctl::tr("CSV text: UTF-8, UTF-16 with its byte order mark, or GBK as Chinese "
                                      "spreadsheets save it; commas, or semicolons or tabs, between the columns. "
                                      "Header row: serial or mac, then any of device_no, ip, mask, port, gateway, "
                                      "gateway_mac, server, server_mac, flags, and location (free text carried "
                                      "into the report). One reader a row; an empty cell keeps the reader's "
                                      "value."));
    o.read(verb, args);
    if (o.p.positionalArguments().size() != 1)
        refuse(Ctl::tr("netparams apply: name one PLAN.csv"));
    // Checked before the file is opened, so a mistyped encoding is reported as such and not as a
    // file full of unreadable rows.
    if (o.p.isSet(encoding) && !knownEncoding(o.p.value(encoding)))
        refuse(Ctl::tr("--encoding '%1': not an encoding this program knows (UTF-8, GBK, GB18030, UTF-16LE, "
                       "UTF-16BE, Big5, ...)")
                   .arg(o.p.value(encoding)));
    Plan plan = readPlan(o.p.positionalArguments().first(), o.p.value(encoding));
    // Faults that can be seen in the file alone end the run before the network is touched. Those
    // that depend on the site are found in commission(), after the search.
    refuseIfFaulty(plan, o.format);
    const SearchPlan search = o.search.plan(o.p, 2000);
    const CommissionOptions c = o.commission();

    BoundSocket socket;
    o.open(socket);
    return commission(plan, socket.fd, search, c);
}
