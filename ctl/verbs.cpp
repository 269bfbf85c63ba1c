// rfidctl: the table of verbs, the help made from it, and the one place where
// a refusal becomes a message and an exit code.
#include "ctl/verbs.h"

#include "ctl/errors.h"
#include "ctl/output.h"
#include "ctl/words.h"

#include "cli/cli.h"
#include "cli/translation.h"

#include <QCoreApplication>

// The summaries, the examples and the help are marked for lupdate here and
// translated where they are printed, once the catalogue is installed.
const std::vector<Verb> &verbs()
{
    // The table is built at the first call and never changes after that, so the pointers verbsOf
    // hands out stay good until the program ends. A row fills the members of Verb by position:
    // name, operands, summary, function, examples, neighbours. A member added in the middle of
    // Verb would shift the values after it. The order of the rows is the order of the help, of the
    // listing and of the sub-verbs named in a refusal.
    static const std::vector<Verb> table = {
        {"search", "", QT_TRANSLATE_NOOP("rfidctl", "find readers: broadcast, --to ADDR, or a --subnet sweep"), searchVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Every reader that hears a broadcast, in a table:"), "rfidctl search"},
          {QT_TRANSLATE_NOOP("rfidctl", "Sweep a range that a broadcast cannot reach, into a spreadsheet:"),
           "rfidctl search --subnet 192.168.10.0/24 --csv >readers.csv"}},
         "netparams get, netparams apply, listen"},
        {"listen", "", QT_TRANSLATE_NOOP("rfidctl", "handle reports like the window (acknowledge, reply) and print them"), listenVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Answer card reports as the window does, until two have come:"), "rfidctl listen --count 2"},
          {QT_TRANSLATE_NOOP("rfidctl", "Record a session for Wireshark and its full log, until Ctrl-C:"),
           "rfidctl listen --capture session.pcap --log session.log"}},
         "decode, search"},
        {"display", "", QT_TRANSLATE_NOOP("rfidctl", "show a text with a beep pattern (5A)"), displayVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Show a text on one reader and beep:"),
           "rfidctl display --to 192.168.1.228 --device 1 --text 请通行 --beep 3"}},
         "voice, tts, relay"},
        {"voice", "", QT_TRANSLATE_NOOP("rfidctl", "show a text, play the voice prompts, switch the relays (5B)"), voiceVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Greet at one reader and open its door for 3 seconds:"),
           "rfidctl voice --to 192.168.1.228 --device 1 --text 欢迎光临 --relay-delay 300"}},
         "display, tts, relay"},
        {"tts", "", QT_TRANSLATE_NOOP("rfidctl", "show a text and speak a text (5C)"), ttsVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Show a text and speak another, a little louder:"),
           "rfidctl tts --to 192.168.1.228 --device 1 --text 请通行 --tts-text 欢迎光临 --volume 12"}},
         "display, voice, relay"},
        {"relay", "on|off", QT_TRANSLATE_NOOP("rfidctl", "switch a relay or all of them (78)"), relayVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Switch relay 2 of one reader on for one second:"),
           "rfidctl relay on --to 192.168.1.228 --device 1 --relay 2 --relay-delay 100"},
          {QT_TRANSLATE_NOOP("rfidctl", "Switch every relay of every reader off:"), "rfidctl relay off"}},
         "voice, tts, display"},
        {"sector read", "", QT_TRANSLATE_NOOP("rfidctl", "read one sector of a card (3B, answer C5)"), sectorReadVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Read sector 1 of the card on a reader, opened with key A:"),
           "rfidctl sector read --to 192.168.1.228 --device 1 --sector 1 --key FFFFFFFFFFFF"}},
         "sector write, sector key, sector active"},
        {"sector write", "", QT_TRANSLATE_NOOP("rfidctl", "write one sector (3D, answer CD)"), sectorWriteVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Write the 48 bytes of a file of hex pairs into sector 1:"),
           "rfidctl sector write --to 192.168.1.228 --device 1 --sector 1 --data \"$(cat sector1.hex)\""}},
         "sector read, sector key"},
        {"sector key", "", QT_TRANSLATE_NOOP("rfidctl", "change a sector's keys and access bytes (3A, answer CD)"), sectorKeyVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Give sector 1 a new key A, keeping its access bytes and key B:"),
           "rfidctl sector key --to 192.168.1.228 --device 1 --sector 1 --key FFFFFFFFFFFF "
           "--new-trailer 5C3A96E1D07BFF078069FFFFFFFFFFFF --mode 0"}},
         "sector read, sector write"},
        {"sector active", "", QT_TRANSLATE_NOOP("rfidctl", "set the active read mode (4B)"), sectorActiveVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Have a reader send sector 1 of every card it reads:"),
           "rfidctl sector active --to 192.168.1.228 --device 1 --sector 1 --key FFFFFFFFFFFF"},
          {QT_TRANSLATE_NOOP("rfidctl", "Back to card numbers only:"), "rfidctl sector active --to 192.168.1.228 --device 1 --off"}},
         "sector read, listen"},
        {"netparams get", "", QT_TRANSLATE_NOOP("rfidctl", "show readers' network parameters"), netparamsGetVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "One reader's parameters, named by its factory serial, as JSON:"),
           "rfidctl netparams get --serial 20-00-05-01 --json"}},
         "netparams set, netparams apply, search"},
        {"netparams set", "", QT_TRANSLATE_NOOP("rfidctl", "change one reader's parameters (F9) and confirm them"), netparamsSetVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Move one reader to a new address and make it report to this machine:"),
           "rfidctl netparams set --serial 20-00-05-01 --ip 192.168.1.30 --server 192.168.1.10"}},
         "netparams get, netparams apply, search"},
        {"netparams apply", "PLAN.csv", QT_TRANSLATE_NOOP("rfidctl", "commission many readers and report as found / as left"),
         netparamsApplyVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "Check a plan against the site and show what would be sent:"),
           "rfidctl netparams apply --dry-run plan.csv"},
          {QT_TRANSLATE_NOOP("rfidctl", "Commission the site, the report kept as CSV:"), "rfidctl netparams apply plan.csv --csv >report.csv"}},
         "netparams set, netparams get, search"},
        {"decode", "[HEX...]", QT_TRANSLATE_NOOP("rfidctl", "decode datagrams offline into the lines the window shows"), decodeVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "What the window would show for a card report:"),
           "rfidctl decode \"C1 C0 A8 01 E4 01 00 07 00 00 01 02 03 04 A1 B2\""},
          {QT_TRANSLATE_NOOP("rfidctl", "Datagrams from a file, one a line, as JSON lines:"), "rfidctl decode --json <datagrams.txt"}},
         "listen"},
        {"watch", "", QT_TRANSLATE_NOOP("rfidctl", "watch a site: readers up or down, drift from a plan, reports; Prometheus metrics"),
         watchVerb,
         {{QT_TRANSLATE_NOOP("rfidctl", "A live table of every reader that answers a broadcast, every 5 seconds:"),
           "rfidctl watch"},
          {QT_TRANSLATE_NOOP("rfidctl", "Watch a commissioned site against its plan, be its server, and serve Prometheus:"),
           "rfidctl watch --plan plan.csv --listen --metrics 0.0.0.0:9469"},
          {QT_TRANSLATE_NOOP("rfidctl", "Events as JSON lines for another system, a range a broadcast cannot reach:"),
           "rfidctl watch --subnet 192.168.10.0/24 --interval 10 >events.jsonl"}},
         "search, listen, netparams apply"},
    };
    return table;
}

// Two lines an example: its sentence, translated, and below it the command after a "$" as a shell
// would show it, which stays as typed in every language.
QString examplesText(const Verb &verb)
{
    // A verb without examples gives an empty string, not a heading with nothing under it.
    if (verb.examples.empty())
        return QString();
    QStringList lines{Ctl::tr("Examples:")};
    // The commands are read as UTF-8 because some of them hold Chinese text; as Latin-1 each of
    // those characters would come out as several wrong ones.
    for (const Example &e : verb.examples)
        lines << QStringLiteral("  ") + Ctl::tr(e.what) << QStringLiteral("    $ ") + QString::fromUtf8(e.command);
    return lines.join(QLatin1Char('\n'));
}

namespace {

// One line of the verb list, used for the whole table in topHelp and for the sub-verbs of one
// group in dispatch, so both line up alike.
QString verbLine(const Verb &v)
{
    QString head = v.nameText();
    // Tests the first character, not the pointer: a verb without operands has "" here, and a null
    // would crash.
    if (*v.operands)
        head += QLatin1Char(' ') + QLatin1String(v.operands);
    // leftJustified pads but does not cut. The longest head, "netparams apply PLAN.csv", has 24
    // characters, so two blanks remain before its summary. A head of 26 or more would run straight
    // into the summary.
    return QStringLiteral("  ") + head.leftJustified(26) + Ctl::tr(v.summary);
}

// The literals of one constant are joined into a single message, and that whole text is the key
// its translation is found by. Changing even a blank or a line break leaves the catalogue entry
// unmatched until it is updated too.
const char kAbout[] = QT_TRANSLATE_NOOP("rfidctl", "Commission and test network RFID card readers from the command line, with\n"
                         "the same protocol and network code as the window.");

// The port and the broadcast address are plain words in this text, tied to no constant, so a
// changed default has to be changed here and in the translations as well.
const char kBinding[] = QT_TRANSLATE_NOOP("rfidctl", "Binding: like the window, the first local IPv4 address and port 39169;\n"
                           "--bind ADDR[:PORT] chooses (port 0: a free one). Broadcasts go to\n"
                           "255.255.255.255 at the readers' port (--reader-port, default 39169).");

// dispatch also takes a bare "help" in place of --help, and --list-verbs for the packaging tools;
// neither is listed here.
const char kOptions[] = QT_TRANSLATE_NOOP("rfidctl", "Options\n"
                           "  -h, --help      this text (and VERB --help for a verb's)\n"
                           "  -v, --version   the version");

// These numbers are what the process ends with: runCtl returns either what the verb returned or
// the code a CtlError carries. A new code in Exit needs a line here.
const char kExitCodes[] = QT_TRANSLATE_NOOP("rfidctl", "Exit codes\n"
                             "  0  success\n"
                             "  1  no answer, or the reader refused (its result is printed)\n"
                             "  2  bad usage: a malformed argument, row or column; nothing was sent\n"
                             "  3  the socket could not be opened or bound");

// Ends in a colon because the list of keys follows it. The two are separate messages, so a change
// to one key does not undo the translation of this paragraph.
const char kOutput[] = QT_TRANSLATE_NOOP("rfidctl", "Output\n"
                          "  Human-readable by default; --json prints JSON lines, --csv CSV where a\n"
                          "  table fits. JSON objects carry \"type\" and these stable keys:");

// A raw string: its line breaks and leading blanks are printed as they stand, and a backslash
// would be too. A closing parenthesis directly followed by a double quote would end it early. The
// key names are what scripts read, so a translation may change the words around them but not the
// keys.
const char kKeys[] = QT_TRANSLATE_NOOP("rfidctl", R"(  reader      (search, netparams get) device_no, ip, mask, port, gateway,
              gateway_mac, server, server_mac, flags (8 characters 0/1, bit7
              first), flags_value, factory_serial, mac, hardware_serial,
              hc_mac, from, time
  report      (listen, decode) time (listen only), from, size, hex, kind,
              kind_name, fate (dispatched | repeat | shown), ok, error (when
              it is too short for its kind or of no kind), lines (the
              window's lines); F2: reader {as above}; F3: address;
              C1 D1 CF DF: device_no, packet, card (8 hex digits as
              received), card_decimal (the window's decimal),
              hardware_serial, card_read; C5: device_no, sector, result,
              data; CD: device_no, command, result; C3: transfer_complete,
              data; (decode, a line or argument that is not hex) line or
              argument, ok false, error, input (unless binary)
  sent        (command verbs) time, to, kind, hex, line
  result      (sector) time, command, ok, from, device_no, line, result,
              result_hex, result_meaning, sector, data (sector key: auth,
              opens_with, changes); or time, command, ok false, to and error
  plan        (netparams apply) source, encoding, encoding_guessed,
              separator, rows
  fault       (netparams set/apply) where, value, why, warning
  commission  (netparams set/apply) time, row (the plan's line), reader,
              location, verdict (confirmed | differs | no answer | not
              found | refused | not sent | dry run), detail, frame, sent_to,
              as_found {reader}, as_left {reader}
  summary     (listen) time, seconds, datagrams, reports, repeats, failed,
              unprinted; (netparams set/apply) rows, confirmed, differing,
              not_answering, not_found, refused, not_sent, dry_run, faults,
              warnings; (search, after Ctrl-C or SIGTERM) interrupted,
              readers, requests_sent, requests; (watch) time, ended_by,
              seconds, rounds, requests_sent, readers, up, down, drifted,
              unexpected, reports, repeats
  watch       (watch, first) time, probing, interval_seconds, rate,
              probing_from, listening, metrics
  event       (watch) event (up | down | back | unexpected | changed |
              drifted | drift_cleared), time, reader {serial,
              hardware_serial, device_no, address, from, location,
              plan_line, plan_id}, rtt_seconds, fields [{field, before, now}
              or {field, planned, found}]
  Numbers are JSON numbers; times are ISO 8601 with the local offset.
  Machine output is the same in every language: the keys, the verbs and
  the options, and the words in the values, stay English.)");

// Puts the help together in the language installed by then. It does no fitting itself; dispatch
// passes the result through fittedHelp before printing.
QString topHelp()
{
    QStringList lines{Ctl::tr("Usage: rfidctl VERB [options]"), QString(), Ctl::tr(kAbout), QString(),
                      Ctl::tr("Verbs")};
    for (const Verb &v : verbs())
        lines << verbLine(v);
    // Each constant is one entry of the list although it holds several lines, and each empty
    // QString becomes the blank line between two sections when the list is joined.
    lines << QString() << Ctl::tr(kBinding) << QString() << Ctl::tr(kOptions) << QString() << Ctl::tr(kExitCodes)
          << QString() << Ctl::tr(kOutput) << QString() << Ctl::tr(kKeys);
    return lines.join(QLatin1Char('\n'));
}

// For the shell completion and the manual pages (packaging/): one verb a
// line, its name, its operands, its summary and its neighbours between tabs.
QString verbListing()
{
    QStringList lines;
    // There are three tabs in a line even when a field is empty: for "search", which has no
    // operands, two tabs stand side by side, so a reader can split by position. The four values go
    // into one arg call, which fills all places in one pass; in a chain of calls a "%2" inside a
    // value would be taken for a place. Only the summary follows the language.
    for (const Verb &v : verbs())
        lines << QStringLiteral("%1\t%2\t%3\t%4")
                     .arg(v.nameText(), QLatin1String(v.operands), Ctl::tr(v.summary), QLatin1String(v.neighbours));
    return lines.join(QLatin1Char('\n'));
}

// The verbs whose name starts with `word`: one of a single word, or the
// sub-verbs of a group.
std::vector<const Verb *> verbsOf(const QString &word)
{
    // Holds pointers into the static table, not copies. An unknown word leaves it empty, which
    // dispatch turns into a refusal.
    std::vector<const Verb *> out;
    // Compares the whole first word of the name: "sector" finds "sector read", "sector write",
    // "sector key" and "sector active", while "sect" finds nothing. A quoted "sector read" given
    // as one argument finds nothing either, since a first word has no blank in it.
    for (const Verb &v : verbs())
        if (v.nameText().section(QLatin1Char(' '), 0, 0) == word)
            out.push_back(&v);
    return out;
}

// Asked only about the word in a verb's or a sub-verb's place. In "rfidctl search --help" dispatch
// does not look at the --help; it reaches the verb among its arguments.
bool isHelp(const QString &word)
{
    return word == QLatin1String("--help") || word == QLatin1String("-h") || word == QLatin1String("help");
}

// Chooses what to run from the first one or two words and returns its exit code. The help, listing
// and version words are tried before the table. A refusal leaves by exception and is turned into a
// message and a code in runCtl, so nothing after a call of refuse is reached.
int dispatch(const QStringList &args)
{
    // value gives an empty string where the list is too short, so a missing verb and an empty
    // argument take the same path, with no check of the length.
    const QString word = args.value(1);
    if (word.isEmpty() || isHelp(word)) {
        Out::line(fittedHelp(topHelp()));
        // The same text in both cases, but only help that was asked for counts as success; a bare
        // "rfidctl" ends as bad usage, so a script that lost its verb notices.
        return word.isEmpty() ? Exit::kUsage : Exit::kOk;
    }
    // Printed without fittedHelp, because its readers count on one verb a line.
    if (word == QLatin1String("--list-verbs")) {
        Out::line(verbListing());
        return Exit::kOk;
    }
    if (word == QLatin1String("--version") || word == QLatin1String("-v")) {
        Out::line(QStringLiteral("rfidctl ") + QCoreApplication::applicationVersion());
        return Exit::kOk;
    }
    const std::vector<const Verb *> found = verbsOf(word);
    // Has to come before the next test, which looks at the first element of found.
    if (found.empty())
        refuse(Ctl::tr("'%1' is no verb (rfidctl --help lists them)").arg(word));
    // The blank in the name tells a sub-verb from a verb of one word, so a group that had a single
    // sub-verb would still ask for it. For "rfidctl relay on --relay 2" the verb receives "relay",
    // "on", "--relay", "2".
    if (found.size() == 1 && !found.front()->nameText().contains(QLatin1Char(' ')))
        return found.front()->run(*found.front(), args.mid(1));   // the verb stands where a program's name would

    // A group: its sub-verb follows.
    const QString sub = args.value(2);
    // Here section gives all that follows the first blank. For "rfidctl sector read --sector 1"
    // the verb gets "sector read", "--sector", "1": the two words become one name, and mid(3)
    // drops the program, the group and the sub-verb.
    for (const Verb *v : found)
        if (v->nameText().section(QLatin1Char(' '), 1) == sub)
            return v->run(*v, QStringList{v->nameText()} + args.mid(3));
    // Reached when no sub-verb matched. Both the usage and the plain names are gathered before it
    // is known which is needed. One arg call fills both places of %1.
    QStringList lines{Ctl::tr("Usage: rfidctl %1 SUB [options]   (rfidctl %1 SUB --help for each)").arg(word)};
    QStringList subs;
    for (const Verb *v : found) {
        lines << verbLine(*v);
        subs << v->nameText().section(QLatin1Char(' '), 1);
    }
    // Follows the same rule as the top help: a missing sub-verb is bad usage, a request for help
    // is success.
    if (sub.isEmpty() || isHelp(sub)) {
        Out::line(fittedHelp(lines.join(QLatin1Char('\n'))));
        return sub.isEmpty() ? Exit::kUsage : Exit::kOk;
    }
    // "rfidctl sector wipe" ends here with "sector: 'wipe' is none of read, write, key, active".
    // The function needs no return after this because refuse throws.
    refuse(Ctl::tr("%1: '%2' is none of %3").arg(word, sub, subs.join(QStringLiteral(", "))));
}

} // namespace

// Sets up the application, runs the chosen verb and turns a CtlError into a line and an exit code.
// Only CtlError is caught; any other exception passes through.
int runCtl(int argc, char **argv)
{
    // Has to exist before QCoreApplication::arguments is called below, and it lives until runCtl
    // returns, so the verbs run within its lifetime.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rfidctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RFID_VERSION));
    // Comes before dispatch because texts are translated at the moment they are put together;
    // anything built earlier would stay English.
    installTranslation(QStringLiteral("rfidctl"));

    int code = Exit::kOk;
    try {
        code = dispatch(QCoreApplication::arguments());
    } catch (const CtlError &e) {
        // An error may carry a code alone; then nothing is printed, not even the "rfidctl: "
        // prefix.
        if (!e.message.isEmpty())
            Out::note(QStringLiteral("rfidctl: ") + e.message);
        code = e.code;
    }
    // Stands after the catch so that what a verb had written before it was refused goes out as
    // well.
    Out::flush();
    return code;
}
