/*
 * Turns one typed line into a ConsoleCommand without carrying anything out. The line is split into
 * words, an optional '@' selector is taken off the front, then the verb, and what is left is
 * checked against that verb. A blank or '#' line comes back as Empty and a mistake as Invalid with
 * its reason, so a caller has to look at the verb before the other fields.
 */
#include "sim/console.h"

#include "protocol/parse.h"

#include <QStringList>

namespace {

ConsoleCommand invalid(const QString &why)
{
    // Starts afresh, so nothing parsed before the mistake, not even the selector, reaches the
    // caller.
    ConsoleCommand c;
    c.verb = ConsoleCommand::Invalid;
    c.error = why;
    return c;
}

} // namespace

ConsoleCommand parseConsoleLine(const QString &line)
{
    QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A '#' makes a comment at the start of a line alone; after a command it is an ordinary word.
    if (!words.isEmpty() && words.first().startsWith(QLatin1Char('#')))
        words.clear();
    ConsoleCommand c;
    if (words.isEmpty())
        return c;
    if (words.first().startsWith(QLatin1Char('@'))) {
        // Kept as typed: whether such a reader exists is not checked here.
        c.selector = words.takeFirst().mid(1);
        if (c.selector.isEmpty())
            return invalid(QStringLiteral("'@' names no reader"));
        if (words.isEmpty())
            return invalid(QStringLiteral("a reader but no command"));
    }
    const QString verb = words.takeFirst().toLower();
    const int args = words.size();

    if (verb == QLatin1String("ic") || verb == QLatin1String("id")) {
        c.verb = verb == QLatin1String("ic") ? ConsoleCommand::Ic : ConsoleCommand::Id;
        if (args > 1)
            return invalid(QStringLiteral("%1 takes one card number").arg(verb));
        if (args == 1) {
            QString digits = words.first();
            // 01-02-03-04 and 01:02:03:04 both become 01020304, four bytes.
            digits.remove(QLatin1Char('-')).remove(QLatin1Char(':'));
            // A word holds no blank, so this takes exactly pairs of hex digits.
            const std::optional<QByteArray> bytes = parseHexInput(digits);
            if (!bytes || bytes->size() != 4)
                return invalid(QStringLiteral("a card number is 8 hex digits"));
            c.number = *bytes;
        }
        return c;
    }
    if (verb == QLatin1String("remove") || verb == QLatin1String("away")) {
        c.verb = ConsoleCommand::Remove;
    } else if (verb == QLatin1String("status")) {
        c.verb = ConsoleCommand::Status;
    } else if (verb == QLatin1String("announce")) {
        c.verb = ConsoleCommand::Announce;
    } else if (verb == QLatin1String("help")) {
        c.verb = ConsoleCommand::Help;
    } else if (verb == QLatin1String("quit") || verb == QLatin1String("exit")) {
        c.verb = ConsoleCommand::Quit;
    } else if (verb == QLatin1String("dump")) {
        c.verb = ConsoleCommand::Dump;
        if (args > 1)
            return invalid(QStringLiteral("dump takes at most a sector"));
        if (args == 1) {
            bool ok = false;
            c.value = words.first().toInt(&ok);
            if (!ok || c.value < 0 || c.value > 15)
                return invalid(QStringLiteral("sectors are 0 to 15"));
        }
        return c;
    } else if (verb == QLatin1String("wait")) {
        c.verb = ConsoleCommand::Wait;
        bool ok = false;
        // With no argument or several, ok stays false, so the one test below refuses them as it
        // does "wait soon".
        c.value = args == 1 ? words.first().toInt(&ok) : -1;
        if (!ok || c.value < 0)
            return invalid(QStringLiteral("wait takes milliseconds"));
        return c;
    } else {
        return invalid(QStringLiteral("unknown command '%1' (try help)").arg(verb));
    }
    // The verbs that take arguments have returned by now; the rest accept none.
    if (args != 0)
        return invalid(QStringLiteral("%1 takes no arguments").arg(verb));
    return c;
}
