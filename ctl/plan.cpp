#include "ctl/plan.h"

#include "ctl/output.h"
#include "ctl/words.h"

#include "protocol/discovery.h"
#include "protocol/format.h"
#include "protocol/parse.h"

#include <QFile>
#include <QSet>
#include <QTextCodec>

#include <csv.h>

#include <algorithm>

const QList<ParamField> &paramFields()
{
    static const QList<ParamField> fields = {
        {Column::kDeviceNo, QT_TRANSLATE_NOOP("rfidctl", "device number, 0 to 65535")},
        {Column::kIp, QT_TRANSLATE_NOOP("rfidctl", "IPv4 address of the reader")},
        {Column::kMask, QT_TRANSLATE_NOOP("rfidctl", "subnet mask")},
        {Column::kPort, QT_TRANSLATE_NOOP("rfidctl", "UDP port of the reader, 1 to 65535")},
        {Column::kGateway, QT_TRANSLATE_NOOP("rfidctl", "gateway IPv4 address")},
        {Column::kGatewayMac, QT_TRANSLATE_NOOP("rfidctl", "gateway MAC, six hex pairs")},
        {Column::kServer, QT_TRANSLATE_NOOP("rfidctl", "remote server IPv4 address")},
        {Column::kServerMac, QT_TRANSLATE_NOOP("rfidctl", "remote server MAC, six hex pairs")},
        {Column::kFlags, QT_TRANSLATE_NOOP("rfidctl", "parameter flags, eight 0/1 characters (bit7 first)")},
    };
    return fields;
}

QString ParamField::name() const
{
    return recordKeys().at(column);
}

const ParamField *paramField(const QString &name)
{
    for (const ParamField &f : paramFields())
        if (name == f.name())
            return &f;
    return nullptr;
}

namespace {

// A record every rule accepts, with `value` in one column.
DeviceRecord validRecordWith(int column, const QString &value)
{
    static const QStringList valid = {
        QStringLiteral("00000"), QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0"), QStringLiteral("1"),
        QStringLiteral("0.0.0.0"), QStringLiteral("00-00-00-00-00-00"), QStringLiteral("0.0.0.0"),
        QStringLiteral("00-00-00-00-00-00"), QStringLiteral("00000000"), QStringLiteral("0"),
        QStringLiteral("00-00-00-00"), QString(), QString(), QString()};
    QStringList fields = valid;
    fields[column] = value;
    return DeviceRecord::fromFields(fields);
}

// The values the network parameters command would carry for a record.
std::optional<NetParamsCommand> commandOf(const DeviceRecord &record)
{
    const NetParamsResult built = netParamsFrame(record);
    if (!built.error.isEmpty())
        return std::nullopt;
    return decodeNetParams(built.frame);
}

bool contiguous(quint32 mask)
{
    const quint32 hosts = ~mask;
    return (hosts & (hosts + 1)) == 0;
}

int prefixOf(quint32 mask)
{
    int n = 0;
    while (n < 32 && (mask & (0x80000000u >> n)))
        ++n;
    return n;
}

QString subnetText(quint32 address, quint32 mask)
{
    return QStringLiteral("%1/%2").arg(Ipv4::fromValue(address & mask).text()).arg(prefixOf(mask));
}

} // namespace

Phrase paramFieldProblem(int column, const QString &value)
{
    // The window's rule first: the command's own check names the field.
    const NetParamsResult built = netParamsFrame(validRecordWith(column, value));
    if (!built.error.isEmpty())
        return built.error;
    const std::optional<NetParamsCommand> c = decodeNetParams(built.frame);
    if (column == Column::kPort && c && c->port == 0)
        return Ctl::both("a reader cannot listen on port 0: a port is 1 to 65535");
    if (column == Column::kMask && c && !contiguous(c->mask.value()))
        return Ctl::both("not a subnet mask: its one bits must run unbroken from the left "
                         "(255.255.255.0, 255.255.0.0, ...)");
    return Phrase();
}

QString paramFieldError(int column, const QString &value)
{
    return paramFieldProblem(column, value).english();
}

namespace {

QString normalized(QString s)
{
    s.remove(QLatin1Char('-')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    return s.toUpper();
}

} // namespace

bool ReaderId::valid() const
{
    const QString n = normalized(value);
    return (kind == QLatin1String("serial") || kind == QLatin1String("mac")) && !n.isEmpty() && parseHexPairs(n);
}

bool ReaderId::matches(const DeviceRecord &r) const
{
    const QString n = normalized(value);
    if (kind == QLatin1String("serial"))
        return n == normalized(r.FactorySerial) || n == normalized(r.SerialNum);
    return n == normalized(r.DevMac) || n == normalized(r.HCMac);
}

QString ReaderId::key() const
{
    return kind + QLatin1Char('=') + normalized(value);
}

DeviceRecord applied(const DeviceRecord &r, const QMap<int, QString> &changes)
{
    QStringList f = r.fields();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        f[it.key()] = it.value();
    return DeviceRecord::fromFields(f);
}

DeviceRecord shownAsReported(const DeviceRecord &r)
{
    const std::optional<NetParamsCommand> c = commandOf(r);
    if (!c)
        return r;
    DeviceRecord out = r;
    out.DevNo = deviceNumberText(c->deviceNo);
    out.DEvIp = c->address.text();
    out.DevMask = c->mask.text();
    out.DevPort = QString::number(c->port);
    out.DevGetway = c->gateway.text();
    out.GetwayMac = hexJoined(c->gatewayMac, '-');
    out.ServeIp = c->server.text();
    out.ServerMac = hexJoined(c->serverMac, '-');
    return out;
}

QString PlanFault::text() const
{
    const QString at = value.isNull() ? where.local() : Ctl::tr("%1 '%2'").arg(where.local(), value);
    return warning ? Ctl::tr("warning: %1: %2").arg(at, why.local()) : Ctl::tr("%1: %2").arg(at, why.local());
}

int Plan::errorCount() const
{
    return int(std::count_if(faults.cbegin(), faults.cend(), [](const PlanFault &f) { return !f.warning; }));
}

Phrase Plan::where(const PlanRow &row) const
{
    return source.isEmpty() ? Ctl::both("the reader") : Ctl::both("%1 line %2").arg(source).arg(row.line);
}

Phrase Plan::where(const PlanRow &row, int column) const
{
    const QString name = recordKeys().at(column);
    if (!row.changes.contains(column))
        return Ctl::both("%1 (the reader's own %2)").arg(where(row), name);
    if (source.isEmpty())
        return QStringLiteral("--") + QString(name).replace(QLatin1Char('_'), QLatin1Char('-'));
    return Ctl::both("%1, column %2").arg(where(row), name);
}

// ------------------------------------------------------------- reading

namespace {

struct Record
{
    int line = 0;
    QStringList fields;
};

struct Collector
{
    QList<Record> records;
    QStringList current;
    int line = 0;        // of the text being fed
    int start = 0;       // of the record being read
};

void onField(void *s, size_t len, void *data)
{
    auto *c = static_cast<Collector *>(data);
    if (c->current.isEmpty())
        c->start = c->line;
    c->current << QString::fromUtf8(static_cast<const char *>(s), int(len));
}

void onRecord(int, void *data)
{
    auto *c = static_cast<Collector *>(data);
    c->records << Record{c->start, c->current};
    c->current.clear();
}

// The line (counting from 1) of byte `at`.
int lineOf(const QByteArray &text, int at)
{
    return int(text.left(at).count('\n')) + 1;
}

// The first line that is not UTF-8, or 0.
int firstNonUtf8Line(const QByteArray &text)
{
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    int line = 1;
    for (const QByteArray &l : text.split('\n')) {
        QTextCodec::ConverterState state;
        utf8->toUnicode(l.constData(), l.size(), &state);
        if (state.invalidChars > 0 || state.remainingChars > 0)
            return line;
        ++line;
    }
    return 0;
}

} // namespace

Plan parsePlan(const QByteArray &csv, const QString &name)
{
    Plan plan;
    plan.source = name;
    const auto fault = [&](int line, const QString &column, const QString &value, const Phrase &why) {
        const Phrase where = column.isEmpty() ? Ctl::both("%1 line %2").arg(name).arg(line)
                                              : Ctl::both("%1 line %2, column %3").arg(name).arg(line).arg(column);
        plan.faults << PlanFault{where, value, why, false};
    };

    QByteArray text = csv;
    if (text.startsWith("\xEF\xBB\xBF"))   // a spreadsheet's byte order mark
        text.remove(0, 3);
    if (const int nul = text.indexOf('\0'); nul >= 0) {
        fault(lineOf(text, nul), QString(), QString(),
              Ctl::both("not a text file (it holds NUL bytes): a plan is CSV text, one reader a line"));
        return plan;
    }
    if (const int line = firstNonUtf8Line(text)) {
        fault(line, QString(), QString(),
              Ctl::both("not UTF-8 text: save the plan as UTF-8 (a spreadsheet's \"CSV UTF-8\")"));
        return plan;
    }

    Collector c;
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        fault(1, QString(), QString(), Ctl::both("the CSV reader could not start"));
        return plan;
    }
    // Line by line, so that every record knows the line it starts on.
    bool csvOk = true;
    int at = 0;
    while (at < text.size() && csvOk) {
        const int end = text.indexOf('\n', at);
        const int next = end < 0 ? text.size() : end + 1;
        ++c.line;
        csvOk = csv_parse(&parser, text.constData() + at, size_t(next - at), onField, onRecord, &c) == size_t(next - at);
        at = next;
    }
    if (csvOk)
        csvOk = csv_fini(&parser, onField, onRecord, &c) == 0;
    if (!csvOk) {
        fault(c.line, QString(), QString(),
              csv_error(&parser) == CSV_EPARSE
                  ? Ctl::both("not CSV: a double quote where CSV allows none, or a quoted field never closed "
                                   "(a field with a comma or a quote is written \"like \"\"this\"\", one\")")
                  : Ctl::both("not CSV: %1").arg(QString::fromLatin1(csv_strerror(csv_error(&parser)))));
        csv_free(&parser);
        return plan;
    }
    csv_free(&parser);

    // Whitespace alone is a blank line; it counts, and holds nothing.
    QList<Record> records;
    for (const Record &r : c.records)
        if (!(r.fields.size() == 1 && r.fields.first().trimmed().isEmpty()))
            records << r;
    if (records.isEmpty()) {
        fault(1, QString(), QString(), Ctl::both("no header row (serial or mac, then the fields to set)"));
        return plan;
    }

    const Record &head = records.first();
    QStringList header;
    for (const QString &h : head.fields)
        header << h.trimmed().toLower();
    QStringList names{QStringLiteral("serial"), QStringLiteral("mac")};
    for (const ParamField &f : paramFields())
        names << f.name();
    QSet<QString> seen;
    for (const QString &h : header) {
        if (!names.contains(h))
            fault(head.line, h.isEmpty() ? QStringLiteral("(empty)") : h, QString(),
                  Ctl::both("not a column; the columns are %1").arg(names.join(QStringLiteral(", "))));
        else if (seen.contains(h))
            fault(head.line, h, QString(), Ctl::both("named twice"));
        seen.insert(h);
    }
    if (!seen.contains(QStringLiteral("serial")) && !seen.contains(QStringLiteral("mac")))
        fault(head.line, QString(), QString(), Ctl::both("a plan names each reader by a serial or a mac column"));
    if (plan.refused())
        return plan;   // the rows cannot be read without their columns

    QHash<QString, int> ids;   // a reader's name -> the line that names it
    for (int i = 1; i < records.size(); ++i) {
        const Record &record = records.at(i);
        const QStringList &fields = record.fields;
        if (fields.size() < header.size()) {
            fault(record.line, header.at(fields.size()), QString(),
                  Ctl::both("missing (the row has %1 of %2 fields)").arg(fields.size()).arg(header.size()));
            continue;
        }
        if (fields.size() > header.size()) {
            fault(record.line, QString(), QString(),
                  Ctl::both("%1 fields, the header names %2").arg(fields.size()).arg(header.size()));
            continue;
        }
        PlanRow row;
        row.line = record.line;
        bool rowOk = true;
        for (int col = 0; col < header.size(); ++col) {
            const QString &h = header.at(col);
            const QString value = fields.at(col).trimmed();
            if (h == QLatin1String("serial") || h == QLatin1String("mac")) {
                if (value.isEmpty())
                    continue;
                if (!row.id.kind.isEmpty()) {
                    fault(record.line, h, value, Ctl::both("name the reader by serial or by mac, not both"));
                    rowOk = false;
                    continue;
                }
                row.id = ReaderId{h, value};
                if (!row.id.valid()) {
                    fault(record.line, h, value, Ctl::both("not a %1 (hex pairs, dashes allowed)").arg(h));
                    rowOk = false;
                }
                continue;
            }
            if (value.isEmpty())
                continue;   // keep the reader's value
            const ParamField *f = paramField(h);
            const Phrase bad = paramFieldProblem(f->column, value);
            if (!bad.isEmpty()) {
                fault(record.line, h, value, bad);
                rowOk = false;
                continue;
            }
            row.changes.insert(f->column, value);
        }
        if (row.id.kind.isEmpty()) {
            fault(record.line, header.contains(QStringLiteral("serial")) ? QStringLiteral("serial") : QStringLiteral("mac"),
                  QString(), Ctl::both("missing: every row names its reader"));
            continue;
        }
        if (row.id.valid()) {
            const QString key = row.id.key();
            if (const int earlier = ids.value(key); earlier > 0) {
                fault(record.line, row.id.kind, row.id.value,
                      Ctl::both("names the reader of line %1 again").arg(earlier));
                rowOk = false;
            } else {
                ids.insert(key, record.line);
            }
        }
        if (rowOk)
            plan.rows << row;
    }
    if (records.size() == 1)
        fault(head.line + 1, QString(), QString(), Ctl::both("no reader in the plan"));
    return plan;
}

Plan readPlan(const QString &path)
{
    QFile f(path);
    Plan plan;
    plan.source = path;
    if (!f.open(QIODevice::ReadOnly)) {
        plan.faults << PlanFault{path, QString(), f.errorString(), false};   // Qt's words
        return plan;
    }
    // A plan is a list of readers: a file far larger is no plan.
    if (f.size() > 16 * 1024 * 1024) {
        plan.faults << PlanFault{path, QString(), Ctl::both("larger than 16 MiB: not a plan"), false};
        return plan;
    }
    return parsePlan(f.readAll(), path);
}

// --------------------------------------------------------------- checks

QList<PlanFault> checkPlan(const Plan &plan, const QList<PlannedReader> &readers, const QList<FoundAddress> &site,
                           bool allowDuplicateDevice)
{
    QList<PlanFault> faults;
    const auto add = [&](const PlanRow &row, int column, const QString &value, const Phrase &why, bool warning) {
        faults << PlanFault{plan.where(row, column), value, why, warning};
    };
    QHash<QString, const PlanRow *> addresses;   // "ip:port" as left -> the row that leaves it
    QHash<int, const PlanRow *> devices;
    for (const PlannedReader &r : readers) {
        const PlanRow &row = *r.row;
        const std::optional<NetParamsCommand> c = commandOf(r.left);
        if (!c)
            continue;   // refused by the window's rule: judged where the frame is built
        const quint32 ip = c->address.value();
        const quint32 mask = c->mask.value();
        // Only what the plan changes is judged: a reader's own values got it
        // answering the search.
        const auto changes = [&row](std::initializer_list<int> columns) {
            for (int column : columns)
                if (row.changes.contains(column))
                    return true;
            return false;
        };
        const int ipOrMask = row.changes.contains(Column::kIp) || !row.changes.contains(Column::kMask) ? Column::kIp
                                                                                                      : Column::kMask;
        if (contiguous(mask) && changes({Column::kIp, Column::kMask}) && prefixOf(mask) <= 30
            && ((ip & ~mask) == 0 || (ip & ~mask) == ~mask)) {
            const bool network = (ip & ~mask) == 0;
            add(row, ipOrMask, ipOrMask == Column::kIp ? r.left.DEvIp : r.left.DevMask,
                (network ? Ctl::both("%1 is the network address of %2: a reader needs a host address")
                         : Ctl::both("%1 is the broadcast address of %2: a reader needs a host address"))
                    .arg(c->address.text(), subnetText(ip, mask)),
                false);
        }
        const quint32 gateway = c->gateway.value();
        const quint32 server = c->server.value();
        if (contiguous(mask) && changes({Column::kIp, Column::kMask, Column::kGateway, Column::kServer}) && gateway != 0
            && (gateway & mask) != (ip & mask)) {
            // Without a gateway of its subnet a reader reaches only its subnet:
            // fatal when its server is elsewhere, harmless when it is not.
            const bool serverAway = server != 0 && (server & mask) != (ip & mask);
            add(row, Column::kGateway, r.left.DevGetway,
                serverAway ? Ctl::both("outside the reader's subnet %1, and so is its server %2: the reader "
                                            "could not reach its server")
                                 .arg(subnetText(ip, mask), c->server.text())
                           : Ctl::both("outside the reader's subnet %1 (its server %2 is inside it, so the "
                                            "gateway goes unused)")
                                 .arg(subnetText(ip, mask), c->server.text()),
                !serverAway);
        }

        const QString at = QStringLiteral("%1:%2").arg(c->address.text()).arg(c->port);
        const int addressColumn = row.changes.contains(Column::kIp) || !row.changes.contains(Column::kPort)
                                      ? Column::kIp
                                      : Column::kPort;
        if (const PlanRow *other = addresses.value(at)) {
            add(row, addressColumn, at,
                Ctl::both("%1 leaves another reader at this address and port too").arg(plan.where(*other)), false);
        } else {
            addresses.insert(at, &row);
            for (const FoundAddress &f : site) {
                if (f.inPlan || f.record.DEvIp != c->address.text() || f.record.DevPort.toInt() != c->port)
                    continue;
                add(row, addressColumn, at,
                    Ctl::both("held by the reader %1 (device %2), which the plan does not move away")
                        .arg(f.record.FactorySerial, f.record.DevNo),
                    false);
                break;
            }
        }
        if (const PlanRow *other = devices.value(c->deviceNo)) {
            if (!allowDuplicateDevice)
                add(row, Column::kDeviceNo, r.left.DevNo,
                    Ctl::both("%1 gives this device number too (--allow-duplicate-device if meant)")
                        .arg(plan.where(*other)),
                    true);
        } else {
            devices.insert(c->deviceNo, &row);
        }
    }
    return faults;
}
