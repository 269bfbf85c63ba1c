#include "ctl/plan.h"

#include "ctl/output.h"

#include "protocol/discovery.h"
#include "protocol/parse.h"

#include <QFile>
#include <QSet>

#include <csv.h>

const QList<ParamField> &paramFields()
{
    static const QList<ParamField> fields = {
        {0, "device number, 0 to 65535"},
        {1, "IPv4 address of the reader"},
        {2, "subnet mask"},
        {3, "UDP port of the reader"},
        {4, "gateway IPv4 address"},
        {5, "gateway MAC, six hex pairs"},
        {6, "remote server IPv4 address"},
        {7, "remote server MAC, six hex pairs"},
        {8, "parameter flags, eight 0/1 characters (bit7 first)"},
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

QString paramFieldError(int column, const QString &value)
{
    // A record every rule accepts, with the one value in question: the
    // command's own checks then name that field or nothing.
    static const QStringList valid = {
        QStringLiteral("00000"), QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0"), QStringLiteral("0"),
        QStringLiteral("0.0.0.0"), QStringLiteral("00-00-00-00-00-00"), QStringLiteral("0.0.0.0"),
        QStringLiteral("00-00-00-00-00-00"), QStringLiteral("00000000"), QStringLiteral("0"),
        QStringLiteral("00-00-00-00"), QString(), QString(), QString()};
    QStringList fields = valid;
    fields[column] = value;
    return netParamsFrame(DeviceRecord::fromFields(fields)).error;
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

DeviceRecord applied(const DeviceRecord &r, const QMap<int, QString> &changes)
{
    QStringList f = r.fields();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        f[it.key()] = it.value();
    return DeviceRecord::fromFields(f);
}

namespace {

struct Collector
{
    QList<QStringList> records;
    QStringList current;
};

void onField(void *s, size_t len, void *data)
{
    auto *c = static_cast<Collector *>(data);
    c->current << QString::fromUtf8(static_cast<const char *>(s), int(len));
}

void onRecord(int, void *data)
{
    auto *c = static_cast<Collector *>(data);
    c->records << c->current;
    c->current.clear();
}

} // namespace

QList<PlanRow> parsePlan(const QByteArray &csv, const QString &name, QString *error)
{
    error->clear();
    Collector c;
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        *error = QStringLiteral("%1: the CSV reader could not start").arg(name);
        return {};
    }
    QByteArray text = csv;
    if (text.startsWith("\xEF\xBB\xBF"))   // a spreadsheet's byte order mark
        text.remove(0, 3);
    const size_t done = csv_parse(&parser, text.constData(), size_t(text.size()), onField, onRecord, &c);
    if (done != size_t(text.size()) || csv_fini(&parser, onField, onRecord, &c) != 0) {
        *error = QStringLiteral("%1 row %2: %3").arg(name).arg(c.records.size() + 1)
                     .arg(QString::fromLatin1(csv_strerror(csv_error(&parser))));
        csv_free(&parser);
        return {};
    }
    csv_free(&parser);

    auto fail = [&](int row, const QString &column, const QString &why) {
        *error = column.isEmpty() ? QStringLiteral("%1 row %2: %3").arg(name).arg(row).arg(why)
                                  : QStringLiteral("%1 row %2, column %3: %4").arg(name).arg(row).arg(column, why);
        return QList<PlanRow>();
    };
    if (c.records.isEmpty())
        return fail(1, QString(), QStringLiteral("no header row (serial or mac, then the fields to set)"));

    QStringList header;
    for (const QString &h : c.records.first())
        header << h.trimmed().toLower();
    QSet<QString> seen;
    QStringList names{QStringLiteral("serial"), QStringLiteral("mac")};
    for (const ParamField &f : paramFields())
        names << f.name();
    for (const QString &h : header) {
        if (!names.contains(h))
            return fail(1, h.isEmpty() ? QStringLiteral("(empty)") : h,
                        QStringLiteral("not a column; the columns are ") + names.join(QStringLiteral(", ")));
        if (seen.contains(h))
            return fail(1, h, QStringLiteral("named twice"));
        seen.insert(h);
    }
    if (!seen.contains(QStringLiteral("serial")) && !seen.contains(QStringLiteral("mac")))
        return fail(1, QString(), QStringLiteral("a plan names each reader by a serial or a mac column"));

    QList<PlanRow> rows;
    QSet<QString> ids;
    for (int i = 1; i < c.records.size(); ++i) {
        const QStringList &fields = c.records.at(i);
        const int row = i + 1;
        if (fields.size() == 1 && fields.first().trimmed().isEmpty())
            continue;   // a blank line
        if (fields.size() < header.size())
            return fail(row, header.at(fields.size()), QStringLiteral("missing (the row has %1 of %2 fields)")
                                                          .arg(fields.size()).arg(header.size()));
        if (fields.size() > header.size())
            return fail(row, QString(), QStringLiteral("%1 fields, the header names %2").arg(fields.size()).arg(header.size()));
        PlanRow plan;
        plan.row = row;
        for (int col = 0; col < header.size(); ++col) {
            const QString &h = header.at(col);
            const QString value = fields.at(col).trimmed();
            if (h == QLatin1String("serial") || h == QLatin1String("mac")) {
                if (value.isEmpty())
                    continue;
                if (!plan.id.kind.isEmpty())
                    return fail(row, h, QStringLiteral("name the reader by serial or by mac, not both"));
                plan.id = ReaderId{h, value};
                if (!plan.id.valid())
                    return fail(row, h, QStringLiteral("'%1' is not a %2 (hex pairs, dashes allowed)").arg(value, h));
                continue;
            }
            if (value.isEmpty())
                continue;   // keep the reader's value
            const ParamField *f = paramField(h);
            const QString bad = paramFieldError(f->column, value);
            if (!bad.isEmpty())
                return fail(row, h, QStringLiteral("'%1': %2").arg(value, bad));
            plan.changes.insert(f->column, value);
        }
        if (plan.id.kind.isEmpty())
            return fail(row, header.contains(QStringLiteral("serial")) ? QStringLiteral("serial") : QStringLiteral("mac"),
                        QStringLiteral("missing: every row names its reader"));
        const QString key = plan.id.kind + QLatin1Char('=') + plan.id.value.toUpper().remove(QLatin1Char('-'));
        if (ids.contains(key))
            return fail(row, plan.id.kind, QStringLiteral("'%1' is named by an earlier row too").arg(plan.id.value));
        ids.insert(key);
        rows << plan;
    }
    if (rows.isEmpty())
        return fail(2, QString(), QStringLiteral("no reader in the plan"));
    return rows;
}

QList<PlanRow> readPlan(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return {};
    }
    // A plan is a list of readers: a file far larger is no plan.
    if (f.size() > 16 * 1024 * 1024) {
        *error = QStringLiteral("%1: larger than 16 MiB").arg(path);
        return {};
    }
    return parsePlan(f.readAll(), path, error);
}
