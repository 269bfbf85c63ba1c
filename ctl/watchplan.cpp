#include "ctl/watchplan.h"

#include "ctl/output.h"

#include <QFile>

#include <csv.h>

// The plan reader of netparams knows the columns a network parameters
// command sets; a location is the watch's alone. Until plans carry it
// themselves, the location column is taken out here, and the rest of the
// file, each record on the line it stood on, goes to that reader.
namespace {

struct Cells
{
    QList<QStringList> records;
    QList<int> lines;          // where each record starts
    QStringList current;
    int line = 1;              // the line being read
    int startLine = 1;
};

void onCell(void *data, size_t size, void *state)
{
    auto *c = static_cast<Cells *>(state);
    if (c->current.isEmpty())
        c->startLine = c->line;
    c->current << QString::fromUtf8(static_cast<const char *>(data), int(size));
}

void onEnd(int, void *state)
{
    auto *c = static_cast<Cells *>(state);
    c->records << c->current;
    c->lines << c->startLine;
    c->current.clear();
}

// The file without its location column, and the locations by line; nothing
// when the file has no such column or is no CSV the plan reader would take
// (it then says why itself).
std::optional<QByteArray> withoutLocation(const QByteArray &csv, QMap<int, QString> *locations)
{
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0)
        return std::nullopt;
    Cells c;
    bool ok = true;
    for (int at = 0; at < csv.size() && ok;) {
        const int end = csv.indexOf('\n', at);
        const int next = end < 0 ? csv.size() : end + 1;
        ok = csv_parse(&parser, csv.constData() + at, size_t(next - at), onCell, onEnd, &c) == size_t(next - at);
        ++c.line;
        at = next;
    }
    ok = ok && csv_fini(&parser, onCell, onEnd, &c) == 0;
    csv_free(&parser);
    if (!ok || c.records.isEmpty())
        return std::nullopt;
    int column = -1;
    for (int i = 0; i < c.records.first().size(); ++i) {
        QString name = c.records.first().at(i).trimmed().toLower();
        if (i == 0 && name.startsWith(QChar(0xFEFF)))
            name.remove(0, 1);
        if (name == QLatin1String("location"))
            column = i;
    }
    if (column < 0)
        return std::nullopt;
    QByteArray out;
    int line = 1;
    for (int r = 0; r < c.records.size(); ++r) {
        QStringList cells = c.records.at(r);
        for (; line < c.lines.at(r); ++line)
            out += '\n';
        if (column < cells.size()) {
            if (r > 0)
                locations->insert(c.lines.at(r), cells.at(column).trimmed());
            cells.removeAt(column);
        }
        out += csvLine(cells).toUtf8() + '\n';
        line += 1 + cells.join(QString()).count(QLatin1Char('\n'));
    }
    return out;
}

} // namespace

std::optional<Destination> WatchPlanRow::address() const
{
    if (!fields.contains(Column::kIp))
        return std::nullopt;
    const int port = fields.value(Column::kPort, QString::number(kReaderPort)).toInt();
    return Destination{fields.value(Column::kIp), port};
}

bool WatchPlan::refused() const
{
    for (const PlanFault &f : faults)
        if (!f.warning)
            return true;
    return false;
}

namespace {

WatchPlan fromPlan(const Plan &plan, const QMap<int, QString> &locations)
{
    WatchPlan out;
    out.source = plan.source;
    out.faults = plan.faults;
    for (const PlanRow &r : plan.rows)
        out.rows << WatchPlanRow{r.line, r.id, locations.value(r.line), r.changes};
    return out;
}

} // namespace

WatchPlan parseWatchPlan(const QByteArray &csv, const QString &name)
{
    QMap<int, QString> locations;
    const std::optional<QByteArray> rest = withoutLocation(csv, &locations);
    return fromPlan(parsePlan(rest ? *rest : csv, name), locations);
}

WatchPlan readWatchPlan(const QString &path)
{
    QFile f(path);
    // What cannot be opened, or is far too large for a plan, the plan reader names.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 16 * 1024 * 1024)
        return fromPlan(readPlan(path), {});
    return parseWatchPlan(f.readAll(), path);
}

QList<int> driftedColumns(const WatchPlanRow &row, const DeviceRecord &found)
{
    const QStringList planned = shownAsReported(applied(found, row.fields)).fields();
    const QStringList have = found.fields();
    QList<int> out;
    for (auto it = row.fields.cbegin(); it != row.fields.cend(); ++it)
        if (planned.at(it.key()).compare(have.at(it.key()), Qt::CaseInsensitive) != 0)
            out << it.key();
    return out;
}
