// Reading a plan file: its encoding, its separator, its records and
// columns, each value of each row.
#include "ctl/plan.h"

#include "ctl/output.h"
#include "ctl/words.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextCodec>

#include <csv.h>

#include <algorithm>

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
};

void onField(void *s, size_t len, void *data)
{
    auto *c = static_cast<Collector *>(data);
    c->current << QString::fromUtf8(static_cast<const char *>(s), int(len));
}

// A record ends on the line being fed; it started as many lines earlier as
// its quoted fields hold line breaks (a field is only complete where it
// ends, so the line of its first field would name where that field ended).
void onRecord(int, void *data)
{
    auto *c = static_cast<Collector *>(data);
    int breaks = 0;
    for (const QString &field : qAsConst(c->current))
        breaks += field.count(QLatin1Char('\n'));
    c->records << Record{c->line - breaks, c->current};
    c->current.clear();
}

// The line (counting from 1) of character or byte `at`.
template<typename Text>
int lineOf(const Text &text, int at)
{
    return int(text.left(at).count(QLatin1Char('\n'))) + 1;
}
int lineOfByte(const QByteArray &text, int at)
{
    return int(text.left(at).count('\n')) + 1;
}

// The text of the bytes in `codec`, and the line of the first byte that is
// not of it (0: none).
QString decoded(QTextCodec *codec, const QByteArray &bytes, int *badLine)
{
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    *badLine = 0;
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        // The decoders put U+FFFD where they found no character.
        const int bad = text.indexOf(QChar(QChar::ReplacementCharacter));
        *badLine = bad >= 0 ? lineOf(text, bad) : lineOf(text, text.size());
    }
    return text;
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

// UTF-16 written without a byte order mark: its ASCII characters come with
// a NUL byte beside each.
bool looksLikeUtf16(const QByteArray &bytes)
{
    const int n = qMin(bytes.size(), 64) & ~1;
    if (n < 4)
        return false;
    int evenNul = 0, oddNul = 0;
    for (int i = 0; i < n; i += 2) {
        evenNul += bytes.at(i) == '\0';
        oddNul += bytes.at(i + 1) == '\0';
    }
    return evenNul == n / 2 || oddNul == n / 2;
}

// The separator of the columns: a comma, or a semicolon or tab when the
// header row holds no comma (outside quotes).
QChar separatorOf(const QString &text)
{
    int commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n'))
            break;
        else if (c == QLatin1Char(','))
            ++commas;
        else if (c == QLatin1Char(';'))
            ++semicolons;
        else if (c == QLatin1Char('\t'))
            ++tabs;
    }
    if (commas > 0 || (semicolons == 0 && tabs == 0))
        return QLatin1Char(',');
    return semicolons >= tabs ? QLatin1Char(';') : QLatin1Char('\t');
}

bool blank(const QStringList &fields)
{
    return std::all_of(fields.cbegin(), fields.cend(), [](const QString &f) { return f.trimmed().isEmpty(); });
}

// A control character other than the tab, the line end and the carriage
// return: what a text file never holds.
int firstControl(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F)
            return i;
    }
    return -1;
}

bool oneLineOfText(const QString &text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

} // namespace

bool knownEncoding(const QString &encoding)
{
    return QTextCodec::codecForName(encoding.toLatin1()) != nullptr;
}

Plan parsePlan(const QByteArray &bytes, const QString &name, const QString &encoding)
{
    Plan plan;
    plan.source = name;
    const auto fault = [&](int line, const QString &column, const QString &value, const Phrase &why) {
        const Phrase where = column.isEmpty() ? Ctl::both("%1 line %2").arg(name).arg(line)
                                              : Ctl::both("%1 line %2, column %3").arg(name).arg(line).arg(column);
        plan.faults << PlanFault{where, value, why, false, line};
    };

    // ---- The text: UTF-8, UTF-16 with its byte order mark, GBK, or as named.
    QString text;
    const bool utf16Bom = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!encoding.isEmpty()) {
        QTextCodec *codec = QTextCodec::codecForName(encoding.toLatin1());
        plan.encoding = codec ? QString::fromLatin1(codec->name()) : encoding;
        int bad = 0;
        if (codec)
            text = decoded(codec, bytes, &bad);
        if (!codec || bad) {
            fault(qMax(1, bad), QString(), QString(), Ctl::both("not %1 text").arg(plan.encoding));
            return plan;
        }
    } else if (utf16Bom) {
        plan.encoding = bytes.startsWith("\xFF\xFE") ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE");
        int bad = 0;
        text = decoded(QTextCodec::codecForName(plan.encoding.toLatin1()), bytes.mid(2), &bad);
        if (bad) {
            fault(bad, QString(), QString(), Ctl::both("not %1 text, though it starts as UTF-16 does")
                                                  .arg(plan.encoding));
            return plan;
        }
    } else if (const int nul = bytes.indexOf('\0'); nul >= 0) {
        fault(lineOfByte(bytes, nul), QString(), QString(),
              looksLikeUtf16(bytes)
                  ? Ctl::both("UTF-16 text without the byte order mark that names it: save the plan as UTF-8 "
                              "(a spreadsheet's \"CSV UTF-8\"), or name it with --encoding UTF-16LE")
                  : Ctl::both("not a text file (it holds NUL bytes): a plan is CSV text, one reader a line"));
        return plan;
    } else if (const int line = firstNonUtf8Line(bytes)) {
        int bad = 0;
        text = decoded(QTextCodec::codecForName("GB18030"), bytes, &bad);
        if (bad || firstControl(text) >= 0 || text.contains(QChar(QChar::ReplacementCharacter))) {
            fault(line, QString(), QString(),
                  Ctl::both("neither UTF-8 nor GBK text: save the plan as UTF-8 (a spreadsheet's \"CSV UTF-8\"), "
                            "or name its encoding with --encoding"));
            return plan;
        }
        // What Chinese spreadsheets save as "CSV": GBK, which GB18030 holds.
        plan.encoding = QStringLiteral("GBK");
        plan.encodingGuessed = true;
    } else {
        plan.encoding = QStringLiteral("UTF-8");
        text = QString::fromUtf8(bytes);
    }
    if (text.startsWith(QChar(0xFEFF)))   // a byte order mark, in any encoding
        text.remove(0, 1);
    if (const int control = firstControl(text); control >= 0) {
        fault(lineOf(text, control), QString(), QString(),
              text.at(control).unicode() == 0
                  ? Ctl::both("not a text file (it holds NUL bytes): a plan is CSV text, one reader a line")
                  : Ctl::both("not a text file (it holds control characters): a plan is CSV text, one reader a "
                              "line"));
        return plan;
    }
    plan.separator = separatorOf(text);

    // ---- The records, each with the line it starts on.
    const QByteArray utf8 = text.toUtf8();
    Collector c;
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        fault(1, QString(), QString(), Ctl::both("the CSV reader could not start"));
        return plan;
    }
    csv_set_delim(&parser, static_cast<unsigned char>(plan.separator.toLatin1()));
    // Line by line, so that every record knows the line it starts on.
    bool csvOk = true;
    int at = 0;
    while (at < utf8.size() && csvOk) {
        const int end = utf8.indexOf('\n', at);
        const int next = end < 0 ? utf8.size() : end + 1;
        ++c.line;
        csvOk = csv_parse(&parser, utf8.constData() + at, size_t(next - at), onField, onRecord, &c) == size_t(next - at);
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

    // A row of empty cells (or whitespace alone) is a blank line: it counts,
    // and holds nothing.
    QList<Record> records;
    for (const Record &r : c.records)
        if (!blank(r.fields))
            records << r;
    if (records.isEmpty()) {
        fault(1, QString(), QString(), Ctl::both("no header row (serial or mac, then the fields to set)"));
        return plan;
    }

    // ---- The header: the columns, empty ones at its end dropped.
    const Record &head = records.first();
    QStringList header;
    for (const QString &h : head.fields)
        header << h.trimmed().toLower();
    while (!header.isEmpty() && header.last().isEmpty())
        header.removeLast();
    QStringList names{QStringLiteral("serial"), QStringLiteral("mac"), QStringLiteral("location")};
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

    // ---- The rows.
    QHash<QString, int> ids;   // a reader's name -> the line that names it
    for (int i = 1; i < records.size(); ++i) {
        const Record &record = records.at(i);
        QStringList fields = record.fields;
        // Empty cells past the header's columns, as spreadsheets write them.
        while (fields.size() > header.size() && fields.last().trimmed().isEmpty())
            fields.removeLast();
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
            if (h == QLatin1String("location")) {
                if (!oneLineOfText(value)) {
                    fault(record.line, h, elided(value),
                          Ctl::both("a location is one line of text, without line breaks or control characters"));
                    rowOk = false;
                }
                row.location = value;
                continue;
            }
            if (h == QLatin1String("serial") || h == QLatin1String("mac")) {
                if (value.isEmpty())
                    continue;
                if (!row.id.kind.isEmpty()) {
                    fault(record.line, h, value, Ctl::both("name the reader by serial or by mac, not both"));
                    rowOk = false;
                    continue;
                }
                row.id = ReaderId{h, value};
                const Phrase bad = row.id.problem();
                if (!bad.isEmpty()) {
                    fault(record.line, h, value, bad);
                    rowOk = false;
                }
                continue;
            }
            if (value.isEmpty())
                continue;   // keep the reader's value
            const ParamField *f = paramField(h);
            const FieldValue v = readParamField(f->column, value);
            if (!v.ok()) {
                fault(record.line, h, value, v.problem);
                rowOk = false;
                continue;
            }
            row.changes.insert(f->column, v.text);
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

Plan readPlan(const QString &path, const QString &encoding)
{
    QFile f(path);
    Plan plan;
    plan.source = path;
    if (!f.open(QIODevice::ReadOnly)) {
        plan.faults << PlanFault{path, QString(), fileProblem(f), false};
        return plan;
    }
    // A plan is a list of readers: a file far larger is no plan.
    if (f.size() > 16 * 1024 * 1024) {
        plan.faults << PlanFault{path, QString(), Ctl::both("larger than 16 MiB: not a plan"), false};
        return plan;
    }
    return parsePlan(f.readAll(), path, encoding);
}

