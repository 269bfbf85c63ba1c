// rfidctl: the table of verbs, the help made from it, and the one place where
// a refusal becomes a message and an exit code.
#include "ctl/verbs.h"

#include "ctl/arguments.h"
#include "ctl/output.h"

#include <QCoreApplication>

const std::vector<Verb> &verbs()
{
    static const std::vector<Verb> table = {
        {"search", "", "find readers: broadcast, --to ADDR, or a --subnet sweep", searchVerb},
        {"listen", "", "handle reports like the window (acknowledge, reply) and print them", listenVerb},
        {"display", "", "show a text with a beep pattern (5A)", displayVerb},
        {"voice", "", "show a text, play the voice prompts, switch the relays (5B)", voiceVerb},
        {"tts", "", "show a text and speak a text (5C)", ttsVerb},
        {"relay", "on|off", "switch a relay or all of them (78)", relayVerb},
        {"sector read", "", "read one sector of a card (3B, answer C5)", sectorReadVerb},
        {"sector write", "", "write one sector (3D, answer CD)", sectorWriteVerb},
        {"sector key", "", "change a sector's keys and access bytes (3A, answer CD)", sectorKeyVerb},
        {"sector active", "", "set the active read mode (4B)", sectorActiveVerb},
        {"netparams get", "", "show readers' network parameters", netparamsGetVerb},
        {"netparams set", "", "change one reader's parameters (F9) and confirm them", netparamsSetVerb},
        {"netparams apply", "PLAN.csv", "commission many readers and report as found / as left",
         netparamsApplyVerb},
        {"decode", "[HEX...]", "decode datagrams offline into the lines the window shows", decodeVerb},
    };
    return table;
}

namespace {

QString verbLine(const Verb &v)
{
    QString head = v.nameText();
    if (*v.operands)
        head += QLatin1Char(' ') + QLatin1String(v.operands);
    return QStringLiteral("  ") + head.leftJustified(26) + QLatin1String(v.summary);
}

const char kAbout[] = R"(Commission and test network RFID card readers from the command line, with
the same protocol and network code as the window.)";

const char kMore[] = R"(Binding: like the window, the first local IPv4 address and port 39169;
--bind ADDR[:PORT] chooses (port 0: a free one). Broadcasts go to
255.255.255.255 at the readers' port (--reader-port, default 39169).

Options
  -h, --help      this text (and VERB --help for a verb's)
  -v, --version   the version

Exit codes
  0  success
  1  no answer, or the reader refused (its result is printed)
  2  bad usage: a malformed argument, row or column; nothing was sent
  3  the socket could not be opened or bound

Output
  Human-readable by default; --json prints JSON lines, --csv CSV where a
  table fits. JSON objects carry "type" and these stable keys:
  reader      (search, netparams get) device_no, ip, mask, port, gateway,
              gateway_mac, server, server_mac, flags (8 characters 0/1, bit7
              first), flags_value, factory_serial, mac, hardware_serial,
              hc_mac, from, time
  report      (listen, decode) time (listen only), from, size, hex, kind,
              kind_name, fate (dispatched | repeat | shown), ok, error (when
              it is too short for its kind or of no kind), lines (the
              window's lines); F2: reader {as above}; C1 D1 CF DF: device_no,
              packet, card (8 hex digits as received), card_decimal (the
              window's decimal), hardware_serial, card_read; C5: device_no,
              sector, result, data; CD: device_no, command, result; C3:
              transfer_complete, data
  sent        (command verbs) time, to, kind, hex, line
  result      (sector) command, ok, from, device_no, line, result,
              result_hex, result_meaning, sector, data (sector key: auth,
              opens_with, changes); or ok false and error
  fault       (netparams set/apply) where, value, why, warning
  commission  (netparams set/apply) row (the plan's line), reader, verdict
              (confirmed | differs | no answer | not found | refused | not
              sent | dry run), detail, frame, sent_to, as_found {reader},
              as_left {reader}
  summary     (listen) time, seconds, datagrams, reports, repeats, failed,
              unprinted; (netparams set/apply) rows, confirmed, differing,
              not_answering, not_found, refused, not_sent, dry_run; (search,
              after Ctrl-C or SIGTERM) interrupted, readers, requests_sent,
              requests
  Numbers are JSON numbers; times are ISO 8601 with the local offset.)";

QString topHelp()
{
    QStringList lines{QStringLiteral("Usage: rfidctl VERB [options]   (rfidctl VERB --help for each)"), QString(),
                      QString::fromUtf8(kAbout), QString(), QStringLiteral("Verbs")};
    for (const Verb &v : verbs())
        lines << verbLine(v);
    lines << QString() << QString::fromUtf8(kMore);
    return lines.join(QLatin1Char('\n'));
}

// The verbs whose name starts with `word`: one of a single word, or the
// sub-verbs of a group.
std::vector<const Verb *> verbsOf(const QString &word)
{
    std::vector<const Verb *> out;
    for (const Verb &v : verbs())
        if (v.nameText().section(QLatin1Char(' '), 0, 0) == word)
            out.push_back(&v);
    return out;
}

bool isHelp(const QString &word)
{
    return word == QLatin1String("--help") || word == QLatin1String("-h") || word == QLatin1String("help");
}

int dispatch(const QStringList &args)
{
    const QString word = args.value(1);
    if (word.isEmpty() || isHelp(word)) {
        Out::line(topHelp());
        return word.isEmpty() ? Exit::kUsage : Exit::kOk;
    }
    if (word == QLatin1String("--version") || word == QLatin1String("-v")) {
        Out::line(QStringLiteral("rfidctl ") + QCoreApplication::applicationVersion());
        return Exit::kOk;
    }
    const std::vector<const Verb *> found = verbsOf(word);
    if (found.empty())
        refuse(QStringLiteral("'%1' is no verb (rfidctl --help lists them)").arg(word));
    if (found.size() == 1 && !found.front()->nameText().contains(QLatin1Char(' ')))
        return found.front()->run(*found.front(), args.mid(1));   // the verb stands where a program's name would

    // A group: its sub-verb follows.
    const QString sub = args.value(2);
    for (const Verb *v : found)
        if (v->nameText().section(QLatin1Char(' '), 1) == sub)
            return v->run(*v, QStringList{v->nameText()} + args.mid(3));
    QStringList lines{QStringLiteral("Usage: rfidctl %1 SUB [options]   (rfidctl %1 SUB --help for each)").arg(word)};
    QStringList subs;
    for (const Verb *v : found) {
        lines << verbLine(*v);
        subs << v->nameText().section(QLatin1Char(' '), 1);
    }
    if (sub.isEmpty() || isHelp(sub)) {
        Out::line(lines.join(QLatin1Char('\n')));
        return sub.isEmpty() ? Exit::kUsage : Exit::kOk;
    }
    refuse(QStringLiteral("%1: '%2' is none of %3").arg(word, sub, subs.join(QStringLiteral(", "))));
}

} // namespace

int runCtl(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rfidctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RFID_VERSION));

    int code = Exit::kOk;
    try {
        code = dispatch(QCoreApplication::arguments());
    } catch (const CtlError &e) {
        if (!e.message.isEmpty())
            Out::note(QStringLiteral("rfidctl: ") + e.message);
        code = e.code;
    }
    Out::flush();
    return code;
}
