/*
 * Turns option text as typed into checked values. Each reader in Checked parses the text and tests
 * the result; a value that passes is returned, anything else goes to refuseValue, which throws a
 * UsageError quoting the option and the text. Because that call never returns, the code after it
 * may use the parsed result without testing it again.
 */
#include "cli/options.h"

#include "cli/cli.h"
#include "protocol/parse.h"


#include <cmath>

void refuseOption(const QString &option, const QString &why)
{
    throw UsageError{option.isEmpty() ? why : option + QStringLiteral(": ") + why};
}

namespace {


// The three-argument arg() fills all places in one pass, so a "%1" inside the typed text is
// printed as typed and not filled in.
[[noreturn]] void refuseValue(const QString &option, const QString &text, const QString &why)
{
    throw UsageError{CheckedWords::tr("%1 '%2': %3").arg(option, text, why)};
}

} // namespace

namespace Checked {

// Both bounds are allowed values: with 1 to 10, "10" is returned and "11" refused.
qint64 number(const QString &option, const QString &text, qint64 min, qint64 max)
{
    const std::optional<qint64> n = parseDecimal(text);
    if (!n || *n < min || *n > max)
        refuseValue(option, text, CheckedWords::tr("a whole number from %1 to %2").arg(min).arg(max));
    return *n;
}

double real(const QString &option, const QString &text, double min, double max)
{
    bool good = false;
    // Text with blanks around it is never converted, so `good` stays false and it is refused.
    const double v = text.trimmed() == text ? text.toDouble(&good) : 0;
    if (!good || !std::isfinite(v) || !(v >= min && v <= max))
        refuseValue(option, text, CheckedWords::tr("a number from %1 to %2").arg(min, 0, 'g', 12).arg(max, 0, 'g', 12));
    return v;
}

double share(const QString &option, const QString &text)
{
    bool good = false;
    const double v = text.toDouble(&good);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!good || !(v >= 0 && v <= 1))
        refuseValue(option, text, CheckedWords::tr("a share from 0 to 1"));
    return v;
}

qint64 seconds(const QString &option, const QString &text, double minS, double maxS)
{
    const std::optional<qint64> ms = parseSeconds(text);
    // The bounds are rounded to whole milliseconds because minS * 1000 may land a hair beside the
    // whole number. A maxS of 0.5 becomes 500, so "0.5" passes.
    if (!ms || *ms < qint64(std::llround(minS * 1000)) || *ms > qint64(std::llround(maxS * 1000)))
        refuseValue(option, text, CheckedWords::tr("a number of seconds from %1 to %2").arg(minS).arg(maxS));
    return *ms;
}

Ipv4 address(const QString &option, const QString &text)
{
    const std::optional<Ipv4> ip = Ipv4::parse(text);
    if (!ip)
        refuseValue(option, text, CheckedWords::tr("not a dotted IPv4 address"));
    return *ip;
}

Destination addressAndPort(const QString &option, const QString &text, quint16 defaultPort, const QString &why)
{
    const std::optional<Destination> d = parseAddressAndPort(text, defaultPort);
    if (!d)
        refuseValue(option, text,
                    CheckedWords::tr("%1 (ADDR[:PORT], ADDR a dotted IPv4 address, PORT 0 to 65535)")
                        .arg(why.isEmpty() ? CheckedWords::tr("not an address") : why));
    return *d;
}

QByteArray hex(const QString &option, const QString &text, int size, const QString &what)
{
    QString pairs = text;
    // Separators are dropped wherever they stand: "1A-2B:3C" becomes "1A2B3C", 3 bytes. `text`
    // stays untouched for the message.
    pairs.remove(QLatin1Char('-')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    const std::optional<QByteArray> bytes = parseHexPairs(pairs);
    if (!bytes || bytes->isEmpty() || (size >= 0 && bytes->size() != size))
        refuseValue(option, text, what);
    return *bytes;
}

// The first match wins, and the list's spelling is returned, so callers can compare the result
// exactly.
QString choice(const QString &option, const QString &text, const QStringList &choices)
{
    for (const QString &c : choices)
        if (text.compare(c, Qt::CaseInsensitive) == 0)
            return c;
    refuseValue(option, text, choices.join(CheckedWords::tr(" or ")));
}

} // namespace Checked
