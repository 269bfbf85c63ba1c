// rfidctl: the verbs, the top-level help and the one place where a refusal
// becomes a message and an exit code.
#include "ctl/common.h"
#include "ctl/verbs.h"


#include <QCoreApplication>

namespace {

// In this raw literal line breaks and quotes stand as typed, and it ends at the first closing
// parenthesis directly followed by a double quote, so the text must not hold that pair. The verbs
// and exit codes are written out by hand: a change to namespace Exit or to the chain of verbs in
// runCtl() has to be repeated here.
const char kHelp[] = R"(Usage: rfidctl VERB [options]   (rfidctl VERB --help for each)

Commission and test network RFID card readers from the command line, with
the same protocol and network code as the window.

Verbs
  search          find readers: broadcast, --to ADDR, or a --subnet sweep
  listen          handle reports like the window (acknowledge, reply) and print them
  display         show a text with a beep pattern (5A)
  voice           show a text, play the voice prompts, switch the relays (5B)
  tts             show a text and speak a text (5C)
  relay on|off    switch a relay or all of them (78)
  sector read     read one sector of a card (3B, answer C5)
  sector write    write one sector (3D, answer CD)
  sector key      change a sector's keys and access bytes (3A, answer CD)
  sector active   set the active read mode (4B)
  netparams get   show readers' network parameters
  netparams set   change one reader's parameters (F9) and confirm them
  netparams apply PLAN.csv   commission many readers and report as found / as left
  decode HEX...   decode datagrams offline into the lines the window shows

Binding: like the window, the first local IPv4 address and port 39169;
--bind ADDR[:PORT] chooses (port 0: a free one). Broadcasts go to
255.255.255.255 at the readers' port (--port, default 39169).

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
  report      (listen, decode) time, from, size, hex, kind, kind_name, fate
              (dispatched | repeat | shown), ok, lines (the window's lines);
              F2: reader {as above}; C1 D1 CF DF: device_no, packet, card (8
              hex digits as received), card_decimal (the window's decimal),
              hardware_serial, card_read; C5: device_no, sector, result, data;
              CD: device_no, command, result; C3: transfer_complete, data
  sent        (command verbs) time, to, kind, hex, line
  result      (sector) command, ok, from, device_no, line, result,
              result_hex, sector, data; or ok false and error
  commission  (netparams set/apply) row, reader, verdict (confirmed |
              differs | no answer | not found | refused | not sent | dry run),
              detail, frame, sent_to, as_found {reader}, as_left {reader}
  summary     (listen) time, seconds, datagrams, reports, repeats, failed, unprinted
  Numbers are JSON numbers; times are ISO 8601 with the local offset.
)";

} // namespace

// The result is a verb's return value, the fixed code of help or version, or the code of a caught
// CtlError. Exceptions of other types are not caught here.
int runCtl(int argc, char **argv)
{
    // QCoreApplication keeps a reference to argc, so the variable has to outlive app; a parameter
    // of this function does. The object must also exist before arguments() is called.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rfidctl"));
    // RFID_VERSION has to expand to a string literal, since QStringLiteral builds its string at
    // compile time.
    QCoreApplication::setApplicationVersion(QStringLiteral(RFID_VERSION));
    const QStringList args = QCoreApplication::arguments();
    // value(1) gives an empty string when there is no second entry, where at(1) would read out of
    // range. A bare rfidctl and one given an empty first argument therefore both count as having
    // no verb.
    const QString verb = args.value(1);

    int code = Exit::kOk;
    try {
        // Just the first word is tested, so in "rfidctl search --help" the option goes on to the
        // verb's own parser.
        if (verb.isEmpty() || verb == QLatin1String("--help") || verb == QLatin1String("-h")
            || verb == QLatin1String("help")) {
            Out::line(QString::fromUtf8(kHelp).trimmed());
            // The same text is printed either way, but a missing verb is bad usage and ends with
            // 2, while help that was asked for ends with 0.
            code = verb.isEmpty() ? Exit::kUsage : Exit::kOk;
        } else if (verb == QLatin1String("--version") || verb == QLatin1String("-v")) {
            Out::line(QStringLiteral("rfidctl ") + QCoreApplication::applicationVersion());
        } else {
            // For "rfidctl decode C1" this list is decode, C1. The verbs sector and netparams get
            // the uncut args instead, so in "rfidctl sector read" the SUB stands at index 2.
            QStringList verbArgs = args.mid(1);   // the verb stands where the program's name would
            if (verb == QLatin1String("search"))
                code = searchVerb(verbArgs);
            else if (verb == QLatin1String("listen"))
                code = listenVerb(verbArgs);
            else if (verb == QLatin1String("display") || verb == QLatin1String("voice") || verb == QLatin1String("tts")
                     || verb == QLatin1String("relay"))
                code = outputVerb(verb, verbArgs);
            else if (verb == QLatin1String("sector"))
                code = sectorVerb(args);
            else if (verb == QLatin1String("netparams"))
                code = netparamsVerb(args);
            else if (verb == QLatin1String("decode"))
                code = decodeVerb(verbArgs);
            else
                refuse(QStringLiteral("'%1' is no verb (rfidctl --help lists them)").arg(verb));
        }
    } catch (const CtlError &e) {
        // An empty message ends the verb silently; the code still counts, and it may be 0.
        if (!e.message.isEmpty())
            Out::note(QStringLiteral("rfidctl: ") + e.message);
        code = e.code;
    }
    // Reached after a normal return and after a caught CtlError alike, so lines still buffered
    // when a verb was cut short are written too.
    Out::flush();
    return code;
}
