#include "ctl/plan.h"

#include "ctl/output.h"
#include "ctl/words.h"

#include "protocol/discovery.h"
#include "protocol/format.h"
#include "protocol/parse.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>

#include <csv.h>

#include <algorithm>

const QList<ParamField> &paramFields()
{
    static const QList<ParamField> fields = {
        {Column::kDeviceNo, QT_TRANSLATE_NOOP("rfidctl", "device number, 0 to 65535")},
        {Column::kIp, QT_TRANSLATE_NOOP("rfidctl", "IPv4 address of the reader")},
        {Column::kMask, QT_TRANSLATE_NOOP("rfidctl", "subnet mask, 255.0.0.0 to 255.255.255.252")},
        {Column::kPort, QT_TRANSLATE_NOOP("rfidctl", "UDP port of the reader, 1 to 65535")},
        {Column::kGateway, QT_TRANSLATE_NOOP("rfidctl", "gateway IPv4 address (0.0.0.0: none)")},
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

bool allDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// A number a person typed: digits only, its value (at most what a quint32
// holds; more is "too large" all the same).
std::optional<quint64> numberOf(const QString &text)
{
    if (!allDigits(text))
        return std::nullopt;
    quint64 v = 0;
    for (const QChar c : text) {
        v = v * 10 + quint64(c.unicode() - '0');
        if (v > 0xFFFFFFFFull)
            return 0x100000000ull;
    }
    return v;
}

// Four numbers of 0 to 255 joined by dots, or why not.
std::optional<Ipv4> readAddress(const QString &text, Phrase *why)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        *why = Ctl::both("%1 parts where an address has four: four numbers from 0 to 255 joined by dots "
                         "(192.168.1.31)")
                   .arg(parts.size());
        return std::nullopt;
    }
    Ipv4 out;
    for (int i = 0; i < 4; ++i) {
        const QString &part = parts.at(i);
        const std::optional<quint64> v = numberOf(part);
        if (part.isEmpty()) {
            *why = Ctl::both("an empty part: an address is four numbers from 0 to 255 joined by dots "
                             "(192.168.1.31)");
            return std::nullopt;
        }
        if (!v) {
            *why = Ctl::both("'%1' is not a number: an address is four numbers from 0 to 255 joined by dots "
                             "(192.168.1.31)")
                       .arg(part);
            return std::nullopt;
        }
        if (*v > 255) {
            *why = Ctl::both("%1 is over 255: each of the four numbers of an address is 0 to 255").arg(part);
            return std::nullopt;
        }
        out.b[size_t(i)] = quint8(*v);
    }
    return out;
}

// Addresses a reader, its gateway and its server can never have.
Phrase notUnicast(const Ipv4 &a)
{
    const quint8 first = a.b[0];
    if (first >= 224 && first <= 239)
        return Ctl::both("%1 is a multicast address (224.0.0.0 to 239.255.255.255): a reader, its gateway "
                         "and its server have unicast addresses")
            .arg(a.text());
    if (first >= 240)
        return Ctl::both("%1 is reserved (240.0.0.0 to 255.255.255.255, the broadcast to every network "
                         "among them): a reader, its gateway and its server have unicast addresses")
            .arg(a.text());
    return Phrase();
}

FieldValue addressField(int column, const QString &value)
{
    Phrase why;
    const std::optional<Ipv4> a = readAddress(value, &why);
    if (!a)
        return {QString(), why};
    const QString text = a->text();
    if (column == Column::kMask) {
        const quint32 m = a->value();
        if (!contiguous(m))
            return {QString(), Ctl::both("%1 is not a mask: its one bits run unbroken from the left "
                                         "(255.255.255.0, 255.255.0.0, ...)")
                                   .arg(text)};
        const int prefix = prefixOf(m);
        if (prefix == 0)
            return {QString(), Ctl::both("0.0.0.0 as a mask makes every address look local, so the reader "
                                         "would never use its gateway: a reader's mask is 255.0.0.0 (/8) to "
                                         "255.255.255.252 (/30)")};
        if (prefix < 8)
            return {QString(), Ctl::both("%1 (/%2) makes far more addresses look local than any site holds: a "
                                         "reader's mask is 255.0.0.0 (/8) to 255.255.255.252 (/30)")
                                   .arg(text)
                                   .arg(prefix)};
        if (prefix > 30)
            return {QString(), Ctl::both("%1 (/%2) leaves no room for the reader and a gateway in one subnet: "
                                         "a reader's mask is 255.0.0.0 (/8) to 255.255.255.252 (/30)")
                                   .arg(text)
                                   .arg(prefix)};
        return {text, Phrase()};
    }
    if (a->b[0] == 0) {
        if (column == Column::kGateway && a->value() == 0)
            return {text, Phrase()};   // no gateway
        if (column == Column::kIp)
            return {QString(), Ctl::both("%1 is in 0.0.0.0/8, which stands for no address: a reader needs an "
                                         "address of its own")
                                   .arg(text)};
        if (column == Column::kGateway)
            return {QString(), Ctl::both("%1 is in 0.0.0.0/8: a gateway is a unicast address, or 0.0.0.0 for "
                                         "none")
                                   .arg(text)};
        return {QString(), Ctl::both("%1 is no server's address: the reader's card reports would go nowhere")
                               .arg(text)};
    }
    const Phrase unicast = notUnicast(*a);
    if (!unicast.isEmpty())
        return {QString(), unicast};
    return {text, Phrase()};
}

FieldValue numberField(int column, const QString &value)
{
    const std::optional<quint64> v = numberOf(value);
    const bool port = column == Column::kPort;
    if (!v)
        return {QString(), port ? Ctl::both("'%1' is not a number: a port is 1 to 65535").arg(value)
                                : Ctl::both("'%1' is not a number: a device number is 0 to 65535").arg(value)};
    if (*v > 65535)
        return {QString(), port ? Ctl::both("%1 is over 65535: a port is 1 to 65535").arg(value)
                                : Ctl::both("%1 is over 65535: a device number is 0 to 65535").arg(value)};
    if (port && *v == 0)
        return {QString(), Ctl::both("a reader cannot listen on port 0: a port is 1 to 65535")};
    return {QString::number(*v), Phrase()};
}

// Six hex pairs joined by dashes or colons, or twelve hex digits; the
// record's form is upper case joined by dashes.
std::optional<QByteArray> readMac(const QString &value, Phrase *why)
{
    const bool joined = value.contains(QLatin1Char('-')) || value.contains(QLatin1Char(':'));
    QStringList groups;
    if (joined) {
        groups = value.split(QRegularExpression(QStringLiteral("[-:]")));
        if (groups.size() != 6) {
            *why = Ctl::both("%1 groups where a MAC has six: six hex pairs joined by dashes or colons "
                             "(00-1A-2B-3C-4D-5E)")
                       .arg(groups.size());
            return std::nullopt;
        }
    } else {
        if (value.size() != 12) {
            *why = Ctl::both("%1 characters where a MAC written without separators has twelve hex digits: six hex "
                             "pairs, joined by dashes or colons or not (00-1A-2B-3C-4D-5E)")
                       .arg(value.size());
            return std::nullopt;
        }
        for (int i = 0; i < 12; i += 2)
            groups << value.mid(i, 2);
    }
    QByteArray bytes;
    for (const QString &g : groups) {
        const int b = g.size() == 2 ? hexPairValue(g.at(0), g.at(1)) : -1;
        if (b < 0) {
            *why = Ctl::both("'%1' is not a hex pair: a MAC is six hex pairs joined by dashes or colons "
                             "(00-1A-2B-3C-4D-5E)")
                       .arg(g);
            return std::nullopt;
        }
        bytes.append(char(b));
    }
    return bytes;
}

FieldValue flagsField(const QString &value)
{
    if (value.size() != 8)
        return {QString(), Ctl::both("%1 characters where the flags have eight: eight characters 0 or 1, "
                                     "bit 7 first (00010100)")
                               .arg(value.size())};
    for (int i = 0; i < value.size(); ++i)
        if (value.at(i) != QLatin1Char('0') && value.at(i) != QLatin1Char('1'))
            return {QString(), Ctl::both("'%1' (character %2) is neither 0 nor 1: the flags are eight "
                                         "characters 0 or 1, bit 7 first (00010100)")
                                   .arg(QString(value.at(i)))
                                   .arg(i + 1)};
    return {value, Phrase()};
}

} // namespace

FieldValue readParamField(int column, const QString &value)
{
    FieldValue out;
    switch (column) {
    case Column::kIp:
    case Column::kMask:
    case Column::kGateway:
    case Column::kServer:
        out = addressField(column, value);
        break;
    case Column::kPort:
    case Column::kDeviceNo:
        out = numberField(column, value);
        break;
    case Column::kGatewayMac:
    case Column::kServerMac: {
        Phrase why;
        const std::optional<QByteArray> mac = readMac(value, &why);
        out = mac ? FieldValue{hexJoined(*mac, '-'), Phrase()} : FieldValue{QString(), why};
        break;
    }
    case Column::kFlags:
        out = flagsField(value);
        break;
    default:
        out.problem = Ctl::both("not a field of the network parameters command");
        break;
    }
    return out;
}

namespace {

// The digits of a name: dashes, colons, blanks and case do not count.
QString normalized(QString s)
{
    s.remove(QLatin1Char('-')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    return s.toUpper();
}

} // namespace

Phrase ReaderId::problem() const
{
    if (kind == QLatin1String("mac")) {
        Phrase why;
        return readMac(value.trimmed(), &why) ? Phrase() : why;
    }
    if (kind != QLatin1String("serial"))
        return Ctl::both("a reader is named by serial or by mac");
    const QString n = normalized(value);
    if (n.isEmpty() || !parseHexPairs(n))
        return Ctl::both("'%1' is not a serial: a factory serial is four hex pairs (20-00-05-01), a hardware "
                         "serial any number of them")
            .arg(value);
    return Phrase();
}

bool ReaderId::matches(const DeviceRecord &r) const
{
    const QString n = normalized(value);
    if (n.isEmpty())
        return false;
    if (kind == QLatin1String("serial"))
        return n == normalized(r.FactorySerial) || n == normalized(r.SerialNum);
    return n == normalized(r.DevMac) || n == normalized(r.HCMac);
}

QString ReaderId::key() const
{
    return kind + QLatin1Char('=') + normalized(value);
}

bool sameReader(const DeviceRecord &a, const DeviceRecord &b)
{
    return a.FactorySerial == b.FactorySerial && a.SerialNum == b.SerialNum;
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

QList<int> differingFields(const PlanRow &row, const DeviceRecord &record)
{
    const QByteArray now = netParamsFrame(record).frame;
    const QStringList fields = record.fields();
    QList<int> out;
    for (auto it = row.changes.cbegin(); it != row.changes.cend(); ++it) {
        const QByteArray planned = netParamsFrame(applied(record, {{it.key(), it.value()}})).frame;
        if (now.isEmpty() || planned.isEmpty() ? fields.at(it.key()) != it.value() : planned != now)
            out << it.key();
    }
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

int Plan::warningCount() const
{
    return faults.size() - errorCount();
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

Phrase Plan::readingNote() const
{
    const bool otherEncoding = !encoding.isEmpty() && encoding != QLatin1String("UTF-8");
    const bool otherSeparator = separator != QLatin1Char(',');
    if (!otherEncoding && !otherSeparator)
        return Phrase();
    const Phrase by = separator == QLatin1Char(';') ? Ctl::both("semicolons") : Ctl::both("tabs");
    Phrase read;
    if (otherEncoding && encodingGuessed)
        read = Ctl::both("read as %1 text: it is not UTF-8, and reads cleanly as %1 (--encoding names another)")
                   .arg(encoding);
    else if (otherEncoding)
        read = Ctl::both("read as %1 text").arg(encoding);
    if (!otherSeparator)
        return Ctl::both("%1: %2").arg(source).arg(read);
    if (!otherEncoding)
        return Ctl::both("%1: its columns separated by %2").arg(source).arg(by);
    return Ctl::both("%1: %2; its columns separated by %3").arg(source).arg(read, by);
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
        plan.faults << PlanFault{where, value, why, false};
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

// ----------------------------------------------------- the readers named

namespace {

// Where a row names its reader: "plan.csv line 3, column serial", "--mac".
Phrase whereNamed(const Plan &plan, const PlanRow &row)
{
    if (plan.source.isEmpty())
        return QStringLiteral("--") + row.id.kind;
    return Ctl::both("%1, column %2").arg(plan.where(row), row.id.kind);
}

} // namespace

Resolution resolveReaders(const Plan &plan, const QList<DeviceRecord> &found)
{
    Resolution out;
    out.readerOfRow.fill(-1, plan.rows.size());
    QHash<QString, int> rowOfReader;   // a reader's serials -> the row that names it
    for (int r = 0; r < plan.rows.size(); ++r) {
        const PlanRow &row = plan.rows.at(r);
        QList<int> readers;   // distinct readers the name fits
        for (int i = 0; i < found.size(); ++i) {
            if (!row.id.matches(found.at(i)))
                continue;
            if (std::none_of(readers.cbegin(), readers.cend(),
                             [&](int k) { return sameReader(found.at(k), found.at(i)); }))
                readers << i;
        }
        if (readers.size() > 1) {
            QStringList which;
            for (int k : readers)
                which << found.at(k).FactorySerial;
            out.faults << PlanFault{whereNamed(plan, row), row.id.value,
                                    Ctl::both("names %1 readers (factory serials %2): name one by its factory "
                                              "serial")
                                        .arg(readers.size())
                                        .arg(which.join(QStringLiteral(", "))),
                                    false};
            continue;
        }
        if (readers.isEmpty())
            continue;
        const DeviceRecord &reader = found.at(readers.first());
        const QString key = reader.FactorySerial + QLatin1Char('/') + reader.SerialNum;
        if (rowOfReader.contains(key)) {
            const PlanRow &other = plan.rows.at(rowOfReader.value(key));
            out.faults << PlanFault{whereNamed(plan, row), row.id.value,
                                    Ctl::both("names the reader that %1 names (%2), whose factory serial is %3: "
                                              "one row a reader")
                                        .arg(plan.where(other), Phrase(other.id.text()), Phrase(reader.FactorySerial)),
                                    false};
            continue;
        }
        rowOfReader.insert(key, r);
        out.readerOfRow[r] = readers.first();
    }
    return out;
}

// --------------------------------------------------------------- checks

namespace {

// A reader as the plan leaves it, and the values its command carries.
struct Left
{
    const PlanRow *row = nullptr;
    DeviceRecord record;
    NetParamsCommand command;
};

// Another reader's addresses, for the clashes between readers.
struct Other
{
    const PlanRow *row;   // null: a reader the plan does not name
    Phrase who;
    quint32 ip, gateway, server;
};

} // namespace

QList<PlanFault> checkPlan(const Plan &plan, const QList<DeviceRecord> &found, const Resolution &resolution,
                           const CheckOptions &options)
{
    QList<PlanFault> faults;
    QList<Left> left;
    QVector<bool> moved(found.size(), false);   // a row names it: it is left where the row says
    for (int r = 0; r < plan.rows.size(); ++r) {
        const int i = resolution.readerOfRow.value(r, -1);
        if (i < 0)
            continue;
        moved[i] = true;
        const DeviceRecord record = applied(found.at(i), plan.rows.at(r).changes);
        const std::optional<NetParamsCommand> c = commandOf(record);
        if (!c) {
            faults << PlanFault{plan.where(plan.rows.at(r)), QString(),
                                Ctl::both("the reader's own record cannot be sent: %1").arg(netParamsFrame(record).error),
                                false};
            continue;
        }
        left << Left{&plan.rows.at(r), record, *c};
    }

    // Every reader as the plan leaves it: the planned ones, and the others
    // where the search found them.
    QList<Other> others;
    for (const Left &l : left)
        others << Other{l.row, plan.where(*l.row), l.command.address.value(), l.command.gateway.value(),
                        l.command.server.value()};
    for (int i = 0; i < found.size(); ++i) {
        if (moved.at(i))
            continue;
        if (const std::optional<NetParamsCommand> f = commandOf(found.at(i)))
            others << Other{nullptr,
                            Ctl::both("the reader %1 (device %2), which the plan does not move")
                                .arg(found.at(i).FactorySerial, found.at(i).DevNo),
                            f->address.value(), f->gateway.value(), f->server.value()};
    }

    for (const Left &l : left) {
        const PlanRow &row = *l.row;
        const NetParamsCommand &c = l.command;
        // The column to blame among those a fault involves: the first the row
        // changes; none changed, it is not judged (the reader's own values
        // got it answering the search).
        const auto blame = [&row](std::initializer_list<int> columns) {
            for (int column : columns)
                if (row.changes.contains(column))
                    return column;
            return -1;
        };
        const auto add = [&](int column, const Phrase &why, bool warning) {
            faults << PlanFault{plan.where(row, column), l.record.fields().at(column), why, warning};
        };
        const quint32 ip = c.address.value();
        const quint32 mask = c.mask.value();
        const quint32 gateway = c.gateway.value();
        const quint32 server = c.server.value();
        const bool maskOk = contiguous(mask) && prefixOf(mask) >= 1 && prefixOf(mask) <= 30;
        const QString subnet = subnetText(ip, mask);
        const auto inSubnet = [&](quint32 a) { return (a & mask) == (ip & mask); };
        const auto isNetwork = [&](quint32 a) { return inSubnet(a) && (a & ~mask) == 0; };
        const auto isBroadcast = [&](quint32 a) { return inSubnet(a) && (a & ~mask) == ~mask; };

        if (maskOk && (isNetwork(ip) || isBroadcast(ip))) {
            if (const int col = blame({Column::kIp, Column::kMask}); col >= 0)
                add(col,
                    (isNetwork(ip) ? Ctl::both("%1 is the network address of %2: a reader needs a host address")
                                   : Ctl::both("%1 is the broadcast address of %2: a reader needs a host address"))
                        .arg(c.address.text(), subnet),
                    false);
        }
        if (gateway == ip) {
            if (const int col = blame({Column::kIp, Column::kGateway}); col >= 0)
                add(col,
                    Ctl::both("%1 is the reader's gateway too: a reader and its gateway cannot share an address")
                        .arg(c.address.text()),
                    false);
        }
        if (server == ip) {
            if (const int col = blame({Column::kIp, Column::kServer}); col >= 0)
                add(col,
                    Ctl::both("%1 is the reader's server too: a reader and its server cannot share an address")
                        .arg(c.address.text()),
                    false);
        }
        if (maskOk && gateway != 0 && gateway != ip) {
            const int col = blame({Column::kGateway, Column::kIp, Column::kMask});
            if (col < 0) {
            } else if (!inSubnet(gateway)) {
                // Without a gateway of its subnet a reader reaches only its
                // subnet: fatal when its server is elsewhere, harmless when not.
                const bool serverAway = !inSubnet(server);
                add(col,
                    serverAway ? Ctl::both("the gateway %1 is outside the reader's subnet %2, and so is its server "
                                           "%3: the reader could not reach its server")
                                     .arg(c.gateway.text(), subnet, c.server.text())
                               : Ctl::both("the gateway %1 is outside the reader's subnet %2 (its server %3 is "
                                           "inside it, so the gateway goes unused)")
                                     .arg(c.gateway.text(), subnet, c.server.text()),
                    !serverAway);
            } else if (isNetwork(gateway) || isBroadcast(gateway)) {
                add(col,
                    (isNetwork(gateway)
                         ? Ctl::both("the gateway %1 is the network address of the reader's subnet %2: no router "
                                     "answers there")
                         : Ctl::both("the gateway %1 is the broadcast address of the reader's subnet %2: no router "
                                     "answers there"))
                        .arg(c.gateway.text(), subnet),
                    false);
            }
        }
        if (maskOk && gateway == 0 && server != 0 && !inSubnet(server)) {
            if (const int col = blame({Column::kGateway, Column::kServer, Column::kIp, Column::kMask}); col >= 0)
                add(col,
                    Ctl::both("no gateway (0.0.0.0), and the server %1 is outside the reader's subnet %2: the reader "
                              "could not reach its server")
                        .arg(c.server.text(), subnet),
                    false);
        }
        if (maskOk && server != ip && (isNetwork(server) || isBroadcast(server))) {
            if (const int col = blame({Column::kServer, Column::kIp, Column::kMask}); col >= 0)
                add(col,
                    isNetwork(server)
                        ? Ctl::both("the server %1 is the network address of the reader's subnet %2: no host has it, "
                                    "so the card reports would go nowhere")
                              .arg(c.server.text(), subnet)
                        : Ctl::both("the server %1 is the broadcast address of the reader's subnet %2: every host of "
                                    "the subnet would get the card reports")
                              .arg(c.server.text(), subnet),
                    !isNetwork(server));
        }

        // Against the other readers, as the plan leaves them or as found.
        for (const Other &o : others) {
            if (o.row == &row)
                continue;
            if ((ip == o.gateway || ip == o.server) && ip != gateway && ip != server
                && row.changes.contains(Column::kIp)) {
                add(Column::kIp,
                    (ip == o.gateway ? Ctl::both("%1 is the gateway of %2: a reader cannot share an address with it")
                                     : Ctl::both("%1 is the server of %2: a reader cannot share an address with it"))
                        .arg(c.address.text())
                        .arg(o.who),
                    false);
                break;
            }
        }
        for (const int column : {Column::kGateway, Column::kServer}) {
            const quint32 a = column == Column::kGateway ? gateway : server;
            if (a == 0 || a == ip || !row.changes.contains(column))
                continue;
            for (const Other &o : others) {
                // A row that moved its reader there is blamed for it itself.
                if (o.row == &row || a != o.ip || (o.row && o.row->changes.contains(Column::kIp)))
                    continue;
                add(column,
                    (column == Column::kGateway
                         ? Ctl::both("the gateway %1 is the address of %2, a reader: a reader is no router")
                         : Ctl::both("the server %1 is the address of %2, a reader: the card reports would go to "
                                     "a reader"))
                        .arg(Ipv4::fromValue(a).text())
                        .arg(o.who),
                    false);
                break;
            }
        }
    }

    // Across readers: addresses and device numbers.
    QHash<QString, const PlanRow *> addresses;   // "ip:port" as left -> the row that leaves it
    QHash<quint32, const PlanRow *> hosts;       // ip as left -> the first row that leaves a reader there
    QHash<int, const PlanRow *> devices;
    for (const Left &l : left) {
        const PlanRow &row = *l.row;
        const NetParamsCommand &c = l.command;
        const QString at = QStringLiteral("%1:%2").arg(c.address.text()).arg(c.port);
        const int addressColumn = row.changes.contains(Column::kIp) || !row.changes.contains(Column::kPort)
                                      ? Column::kIp
                                      : Column::kPort;
        const bool addressChanged = row.changes.contains(Column::kIp) || row.changes.contains(Column::kPort);
        if (const PlanRow *other = addresses.value(at)) {
            faults << PlanFault{plan.where(row, addressColumn), at,
                                Ctl::both("%1 leaves another reader at this address and port too")
                                    .arg(plan.where(*other)),
                                false};
        } else {
            addresses.insert(at, &row);
            if (const PlanRow *other = hosts.value(c.address.value()); other && addressChanged)
                faults << PlanFault{plan.where(row, addressColumn), at,
                                    Ctl::both("%1 leaves another reader at this address, on another port: two "
                                              "devices at one address clash, unless they are one host's")
                                        .arg(plan.where(*other)),
                                    true};
            hosts.insert(c.address.value(), &row);
            for (int i = 0; i < found.size(); ++i) {
                const DeviceRecord &f = found.at(i);
                if (moved.at(i) || f.DEvIp != c.address.text() || f.DevPort.toInt() != c.port)
                    continue;
                faults << PlanFault{plan.where(row, addressColumn), at,
                                    Ctl::both("held by the reader %1 (device %2), which the plan does not move away")
                                        .arg(f.FactorySerial, f.DevNo),
                                    false};
                break;
            }
        }
        if (const PlanRow *other = devices.value(c.deviceNo)) {
            if (!options.allowDuplicateDevice)
                faults << PlanFault{plan.where(row, Column::kDeviceNo), l.record.DevNo,
                                    Ctl::both("%1 gives this device number too (--allow-duplicate-device if meant)")
                                        .arg(plan.where(*other)),
                                    true};
        } else {
            devices.insert(c.deviceNo, &row);
        }
    }
    return faults;
}
