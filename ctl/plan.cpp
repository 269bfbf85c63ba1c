// The fields a plan or netparams set changes, each value read whole, the
// names of a reader, and a record with its changes.
#include "ctl/plan.h"
#include "ctl/planrules.h"

#include "ctl/output.h"
#include "ctl/words.h"

#include "protocol/devicerecord.h"
#include "protocol/format.h"
#include "protocol/parse.h"

#include <QRegularExpression>

#include <algorithm>

using namespace PlanRules;

const QList<ParamField> &paramFields()
{
    // Built once and kept until the program ends, so the pointers that paramField() returns into
    // it stay valid. The descriptions are only marked for translation here.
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
    // The column is an index into recordKeys(), so the Column constants and the order of that list
    // have to agree.
    return recordKeys().at(column);
}

const ParamField *paramField(const QString &name)
{
    // The comparison is exact, case included; an unknown name gives a null pointer, which the
    // caller has to test.
    for (const ParamField &f : paramFields())
        if (name == f.name())
            return &f;
    return nullptr;
}

namespace {

bool allDigits(const QString &text)
{
    // ASCII digits only, since numberOf() subtracts '0' from each character: digits of other
    // scripts would give wrong values. An empty text, a sign or a blank is no number.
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
        // Cannot overflow: v is at most 0xFFFFFFFF before each step, so ten times it plus 9 fits
        // 64 bits. "99999999999" stops at the first excess and returns 4294967296, which is over
        // every limit the callers test.
        v = v * 10 + quint64(c.unicode() - '0');
        if (v > 0xFFFFFFFFull)
            return 0x100000000ull;
    }
    return v;
}

// Four numbers of 0 to 255 joined by dots, or why not.
std::optional<Ipv4> readAddress(const QString &text, Phrase *why)
{
    // split() keeps empty parts, so "192.168..1" has four and is refused further down for its
    // empty one, while "192.168.1" is refused here with three.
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
        // Tested before v, because numberOf() gives nothing for an empty part too and the message
        // would quote an empty string as no number.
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
        // Leading zeros are decimal, not octal: "031" is 31.
        out.b[size_t(i)] = quint8(*v);
    }
    return out;
}

// Addresses a reader, its gateway and its server can never have.
Phrase notUnicast(const Ipv4 &a)
{
    // The first number alone decides: the multicast block is 224 to 239 and the reserved one
    // starts at 240, both on whole first numbers.
    const quint8 first = a.b[0];
    if (first >= 224 && first <= 239)
        return Ctl::both("%1 is a multicast address (224.0.0.0 to 239.255.255.255): a reader, its gateway "
                         "and its server have unicast addresses")
            .arg(a.text());
    if (first >= 240)
        return Ctl::both("%1 is reserved (240.0.0.0 to 255.255.255.255, the broadcast to every network "
                         "among them): a reader, its gateway and its server have unicast addresses")
            .arg(a.text());
    // An empty phrase means that neither block holds the address.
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
        // Reached by the server column alone, as the mask, the reader's address and the gateway
        // have returned above.
        return {QString(), Ctl::both("%1 is no server's address: the reader's card reports would go nowhere")
                               .arg(text)};
    }
    // Shared by the reader's address, the gateway and the server, hence the wording that names all
    // three.
    const Phrase unicast = notUnicast(*a);
    if (!unicast.isEmpty())
        return {QString(), unicast};
    return {text, Phrase()};
}

FieldValue numberField(int column, const QString &value)
{
    // Serves two columns that share the upper limit of 65535; they differ in their messages and in
    // that 0 is a device number but no port.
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
    // Written anew from the number, so leading zeros go: "0080" becomes "80".
    return {QString::number(*v), Phrase()};
}

// Six hex pairs joined by dashes or colons, or twelve hex digits; the
// record's form is upper case joined by dashes.
std::optional<QByteArray> readMac(const QString &value, Phrase *why)
{
    const bool joined = value.contains(QLatin1Char('-')) || value.contains(QLatin1Char(':'));
    QStringList groups;
    if (joined) {
        // Splits at either separator, so a mix of dashes and colons is accepted. Empty groups are
        // kept and counted: a doubled dash makes one group more.
        groups = value.split(QRegularExpression(QStringLiteral("[-:]")));
        if (groups.size() != 6) {
            *why = Ctl::both("%1 groups where a MAC has six: six hex pairs joined by dashes or colons "
                             "(00-1A-2B-3C-4D-5E)")
                       .arg(groups.size());
            return std::nullopt;
        }
    } else {
        // Checks the length alone; whether the characters are hex digits is found in the loop over
        // the pairs below.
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
        // The size is tested before at(0) and at(1), which must not go past the end of a group
        // such as "1" or an empty one. A wrong length takes the same way out as a wrong digit.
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
    // Any other length is refused rather than filled up, since it would be unclear which bits are
    // meant. The first character is bit 7: "00010100" sets bits 4 and 2.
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
    // The text itself is the record's form, so it is returned as given.
    return {value, Phrase()};
}

} // namespace

// Returns the value in the form the record keeps, or a problem and no value. The columns are
// checked one by one; how they go together, such as a gateway inside the subnet, is not looked at
// here.
FieldValue readParamField(int column, const QString &value)
{
    FieldValue out;
    // Refused before the switch, so the readers below get at least one character.
    if (value.isEmpty()) {
        out.problem = Ctl::both("empty: give a value, or leave the field out to keep the reader's");
        return out;
    }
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
        // Joined again from the bytes, so "001a2b3c4d5e" and "00:1A:2B:3C:4D:5E" both end as
        // 00-1A-2B-3C-4D-5E.
        out = mac ? FieldValue{hexJoined(*mac, '-'), Phrase()} : FieldValue{QString(), why};
        break;
    }
    case Column::kFlags:
        out = flagsField(value);
        break;
    // A column of the record that paramFields() does not list ends here.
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
    // "20-00-05-01" and "20 00 05 01" both become "20000501". Tabs and other characters stay and
    // are left for the hex check to refuse.
    s.remove(QLatin1Char('-')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    return s.toUpper();
}

} // namespace

Phrase ReaderId::problem() const
{
    if (kind == QLatin1String("mac")) {
        Phrase why;
        // readMac() fills why only when it fails, and it has run by the time the conditional picks
        // its result.
        return readMac(value.trimmed(), &why) ? Phrase() : why;
    }
    if (kind != QLatin1String("serial"))
        return Ctl::both("a reader is named by serial or by mac");
    const QString n = normalized(value);
    // An empty value is tested on its own, so that one of nothing but dashes or blanks is refused
    // too.
    if (n.isEmpty() || !parseHexPairs(n))
        return Ctl::both("'%1' is not a serial: a factory serial is four hex pairs (20-00-05-01), a hardware "
                         "serial any number of them")
            .arg(value);
    return Phrase();
}

bool ReaderId::matches(const DeviceInfoReport &r) const
{
    // Without the first test an empty serial would have the key "serial=", the same as that of a
    // report with no hardware serial, and would match that reader.
    return !normalized(value).isEmpty() && keysOf(r).contains(key());
}

QString ReaderId::key() const
{
    // The kind is part of the key, so a serial and a MAC with the same digits stay apart. Serial
    // 20-00-05-01 has the key "serial=20000501".
    return kind + QLatin1Char('=') + normalized(value);
}

QStringList ReaderId::keysOf(const DeviceInfoReport &r)
{
    // Upper case, as normalized() makes it: toHex() gives lower case, and the keys are compared as
    // plain text.
    const auto digits = [](const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); };
    // The MAC of one controller series: the first six bytes of the hardware serial, the other way round.
    QByteArray hcMac = r.hardwareSerial.left(6);
    std::reverse(hcMac.begin(), hcMac.end());
    // A reader answers to each of these four names. The third puts the bytes 16 88 before the
    // factory serial: 20-00-05-01 becomes the MAC 16-88-20-00-05-01.
    return {ReaderId{QStringLiteral("serial"), digits(r.factorySerial)}.key(),
            ReaderId{QStringLiteral("serial"), digits(r.hardwareSerial)}.key(),
            ReaderId{QStringLiteral("mac"), digits(QByteArray::fromHex("1688") + r.factorySerial)}.key(),
            ReaderId{QStringLiteral("mac"), digits(hcMac)}.key()};
}

QString ReaderId::canonical() const
{
    // The reason is dropped here: a value that cannot be read gives an empty string, and problem()
    // tells why.
    Phrase why;
    const std::optional<QByteArray> bytes =
        kind == QLatin1String("mac") ? readMac(value.trimmed(), &why) : parseHexPairs(normalized(value));
    return bytes ? hexJoined(*bytes, '-') : QString();
}

bool ReaderId::isFactorySerial() const
{
    if (kind != QLatin1String("serial"))
        return false;
    const std::optional<QByteArray> bytes = parseHexPairs(normalized(value));
    // Decided by length alone; whether a reader with that serial exists is not known here.
    return bytes && bytes->size() == kFactorySerialSize;
}

DeviceRecord applied(const DeviceRecord &r, const QMap<int, QString> &changes)
{
    QStringList f = r.fields();
    // Works on a copy of the fields, so r keeps its values. Each key has to be a valid index into
    // the record's list of fields.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        f[it.key()] = it.value();
    return DeviceRecord::fromFields(f);
}

QList<int> differingFields(const PlanRow &row, const DeviceInfoReport &reader)
{
    const DeviceRecord record = tableRow(reader);
    // The reader's present settings as a frame. Comparing frames, not texts, means that two
    // spellings which give the same bytes are no difference.
    const QByteArray now = netParamsFrame(record).frame;
    const QStringList fields = record.fields();
    QList<int> out;
    for (auto it = row.changes.cbegin(); it != row.changes.cend(); ++it) {
        // One change at a time on the reader's own record, so a frame that differs does so because
        // of this field and no other.
        const QByteArray planned = netParamsFrame(applied(record, {{it.key(), it.value()}})).frame;
        // The condition is the whole "either frame is empty": with no frame to compare, the texts
        // of the field are compared instead.
        if (now.isEmpty() || planned.isEmpty() ? fields.at(it.key()) != it.value() : planned != now)
            out << it.key();
    }
    return out;
}

std::optional<Destination> plannedAddress(const PlanRow &row, quint16 readerPort)
{
    // A row that changes the port but not the address gives nothing; the port counts only together
    // with a new address.
    if (!row.changes.contains(Column::kIp))
        return std::nullopt;
    // Without a planned port the reader keeps its own, so the new address is paired with
    // readerPort.
    const int port = row.changes.contains(Column::kPort) ? row.changes.value(Column::kPort).toInt() : readerPort;
    return Destination{row.changes.value(Column::kIp), port};
}

QString PlanFault::text() const
{
    // Null and empty differ: a fault without a value names the place alone, while an empty value
    // is shown as ''. Passing both strings to one arg() keeps a "%2" inside the value from being
    // replaced.
    const QString at = value.isNull() ? where.local() : Ctl::tr("%1 '%2'").arg(where.local(), value);
    return warning ? Ctl::tr("warning: %1: %2").arg(at, why.local()) : Ctl::tr("%1: %2").arg(at, why.local());
}

int Plan::errorCount() const
{
    return int(std::count_if(faults.cbegin(), faults.cend(), [](const PlanFault &f) { return !f.warning; }));
}

int Plan::warningCount() const
{
    // Each fault is an error or a warning, so the rest are the warnings and the two counts add up
    // to the list.
    return faults.size() - errorCount();
}

Phrase Plan::where(const PlanRow &row) const
{
    // An empty source means that the values came from options, not from a file, so there is no
    // line to name.
    return source.isEmpty() ? Ctl::both("the reader") : Ctl::both("%1 line %2").arg(source).arg(row.line);
}

Phrase Plan::where(const PlanRow &row, int column) const
{
    const QString name = recordKeys().at(column);
    // A fault can concern a value that the row leaves alone, for example when a change does not go
    // with what the reader has; the text then says whose value it is.
    if (!row.changes.contains(column))
        return Ctl::both("%1 (the reader's own %2)").arg(where(row), name);
    // Names the option: underscores of the record's key become dashes. The replacement works on a
    // copy, as name is still needed below.
    if (source.isEmpty())
        return QStringLiteral("--") + QString(name).replace(QLatin1Char('_'), QLatin1Char('-'));
    return Ctl::both("%1, column %2").arg(where(row), name);
}

Phrase Plan::readingNote() const
{
    // An empty encoding counts as nothing to report, the same as UTF-8.
    const bool otherEncoding = !encoding.isEmpty() && encoding != QLatin1String("UTF-8");
    const bool otherSeparator = separator != QLatin1Char(',');
    if (!otherEncoding && !otherSeparator)
        return Phrase();
    // Means something only when the separator is not a comma, since anything but a semicolon is
    // called tabs here. The returns below use it in just that case.
    const Phrase by = separator == QLatin1Char(';') ? Ctl::both("semicolons") : Ctl::both("tabs");
    Phrase read;
    // A guessed encoding also gets the hint how to name another; one that was not guessed is only
    // stated.
    if (otherEncoding && encodingGuessed)
        read = Ctl::both("read as %1 text: it is not UTF-8, and reads cleanly as %1 (--encoding names another)")
                   .arg(encoding);
    else if (otherEncoding)
        read = Ctl::both("read as %1 text").arg(encoding);
    // At least one of the two differs from here on, so no comma means encoding alone, and the last
    // return is left for both together.
    if (!otherSeparator)
        return Ctl::both("%1: %2").arg(source).arg(read);
    if (!otherEncoding)
        return Ctl::both("%1: its columns separated by %2").arg(source).arg(by);
    return Ctl::both("%1: %2; its columns separated by %3").arg(source).arg(read, by);
}

