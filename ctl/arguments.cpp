/*
 * Reads a verb's options and turns bad ones into refusals. A verb first adds its options to the
 * parser, then parseVerb() parses the arguments, and the remaining functions turn the option texts
 * into values. Several of them call the Checked readers and catch their UsageError, passing its
 * message to refuse() so that it ends the verb like other refusals here.
 */
#include "ctl/arguments.h"

#include "cli/options.h"
#include "ctl/output.h"
#include "ctl/verbs.h"
#include "protocol/parse.h"
#include "protocol/texts.h"

// A verb without `withCsv` does not know --csv at all, so parsing refuses it. The recording flags
// come along with --bind.
void CommonOptions::addTo(QCommandLineParser &p, bool withCsv, bool withBind)
{
    p.addOption(json);
    if (withCsv)
        p.addOption(csv);
    if (withBind) {
        p.addOption(bind);
        recording.addTo(p);
    }
}

// The option carries no default value; 39169 stands only in the help words, so a verb must supply
// the port itself when the option is not set.
QCommandLineOption readerPortOption()
{
    return QCommandLineOption(QStringLiteral("reader-port"),
                              Ctl::tr("The readers' port, where search requests and network parameters "
                                      "go (default 39169)."),
                              QStringLiteral("PORT"));
}

void parseVerb(QCommandLineParser &p, const QStringList &args, const Verb &verb)
{
    // Makes "-json" mean "--json" and not the letters j, s, o and n. It must be set before
    // parse().
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, Ctl::tr("This help."));
    p.addOption(help);
    // parse() only reports an error, where process() would print it and exit the program itself.
    // Since errors are checked before --help, an unknown option is refused even when help is asked
    // for.
    if (!p.parse(args))
        refuse(p.errorText());
    if (p.isSet(help)) {
        QString text = helpText(p, QStringLiteral("rfidctl ") + verb.nameText());
        if (!verb.examples.empty())
            text += QStringLiteral("\n\n") + fittedHelp(examplesText(verb));
        Out::line(text);
        // Help leaves by the same exception as a refusal, but with exit code 0 and no message, so
        // the verb's own work never starts.
        throw CtlError{Exit::kOk, QString()};
    }
}

Format formatOf(const QCommandLineParser &p, const CommonOptions &o)
{
    const bool json = p.isSet(o.json);
    // Looks at the names given and not at isSet(), which prints a warning when asked about an
    // option the parser was never given, as in verbs without --csv.
    const bool csv = p.optionNames().contains(QStringLiteral("csv"));
    if (json && csv)
        refuse(Ctl::tr("--json and --csv: choose one"));
    return json ? Format::Json : csv ? Format::Csv : Format::Human;
}

// Call it after parseVerb(), since the parser has no positional arguments to report before it has
// parsed.
void noPositionals(const QCommandLineParser &p, const QString &verb)
{
    if (!p.positionalArguments().isEmpty())
        refuse(Ctl::tr("%1: unexpected '%2'").arg(verb, p.positionalArguments().first()));
}

Destination parseTo(const QString &text, const QString &option, quint16 defaultPort)
{
    try {
        return Checked::addressAndPort(option, text, defaultPort, Texts::targetError());
    } catch (const UsageError &e) {
        // No return follows because refuse() does not come back; the same holds for the other
        // catch blocks here.
        refuse(e.message);
    }
}

// The text itself is judged by parseDeviceNumber(); this adds the option's name and the range to
// the message.
quint16 parseDevice(const QString &text, const QString &option)
{
    const std::optional<quint16> n = parseDeviceNumber(text);
    if (!n)
        refuse(Ctl::tr("%1 '%2': %3 (0 to 65535)").arg(option, text, Texts::deviceNumberError()));
    return *n;
}

// rfidctl reads its numbers and durations with the checked reader rfidsim
// uses too; a bad one ends the verb (exit 2) with its message.
int parseInt(const QString &text, const QString &option, int min, int max)
{
    try {
        // The cast loses nothing, as the result lies between two int bounds.
        return int(Checked::number(option, text, min, max));
    } catch (const UsageError &e) {
        refuse(e.message);
    }
}

qint64 parseSecondsOption(const QString &text, const QString &option, double min, double max)
{
    try {
        return Checked::seconds(option, text, min, max);
    } catch (const UsageError &e) {
        refuse(e.message);
    }
}

QByteArray parseHex(const QString &text, const QString &option, int size, const QString &message, bool atLeast)
{
    const std::optional<QByteArray> bytes = parseHexInput(text);
    // With size 4, five bytes pass only when atLeast is set. A negative size makes this true even
    // when the text did not parse, so `bytes` is tested again below.
    const bool sized = size < 0 || (atLeast ? bytes && bytes->size() >= size : bytes && bytes->size() == size);
    if (!bytes || !sized) {
        const QString want = size < 0 ? Ctl::tr("pairs of hex digits")
                             : atLeast ? Ctl::tr("at least %1 bytes as pairs of hex digits").arg(size)
                                       : Ctl::tr("%1 bytes as pairs of hex digits").arg(size);
        refuse(Ctl::tr("%1 '%2': %3 (%4)").arg(option, text, message, want));
    }
    return *bytes;
}

QByteArray frameOrRefuse(const FrameResult &built)
{
    // Each error case ends in refuse(), so none runs on into the next. A new FrameError needs its
    // own case: without one, control would reach the return and the frame would be used as if it
    // had been built.
    switch (built.error) {
    case FrameError::DisplayTextNotGbk: refuse(QStringLiteral("--text: ") + Texts::displayTextGbkError());
    case FrameError::TtsTextNotGbk: refuse(QStringLiteral("--tts-text: ") + Texts::ttsTextGbkError());
    case FrameError::TtsTextTooLong: refuse(QStringLiteral("--tts-text: ") + Texts::ttsTextTooLong());
    case FrameError::BadCardNumber: refuse(QStringLiteral("--card: ") + Texts::cardNumberError());
    case FrameError::None: break;
    }
    return built.frame;
}

QString parseChoice(const QString &text, const QString &option, const QStringList &choices)
{
    try {
        // Gives back the spelling in `choices`, not the typed one, so verbs can compare it
        // directly.
        return Checked::choice(option, text, choices);
    } catch (const UsageError &e) {
        refuse(e.message);
    }
}
