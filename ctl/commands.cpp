// rfidctl display | voice | tts | relay, and rfidctl sector read | write | key | active:
// the window's output and card sector commands from flags, through the same
// builders. Every frame is built (and refused) before a socket is opened.
#include "ctl/common.h"
#include "ctl/verbs.h"

#include "net/builders.h"
#include "protocol/format.h"
#include "protocol/outputs.h"
#include "protocol/sectors.h"
#include "protocol/kinds.h"
#include "protocol/sectors.h"
#include "protocol/texts.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// The target and device number of every command verb.
struct TargetOptions
{
    // Both options take the parser's text as it is and check nothing. outputVerb and sectorVerb
    // turn it into values with parseTo and parseDevice once parsing has succeeded.
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("The reader (default 255.255.255.255:39169, every reader, as the window starts)."),
                          QStringLiteral("ADDR[:PORT]"), Destination{kBroadcastAddress, kReaderPort}.text()};
    QCommandLineOption device{QStringLiteral("device"), QStringLiteral("Device number, 0 to 65535 (default 0)."),
                              QStringLiteral("N"), QStringLiteral("0")};
    // The parser keeps its own copy of the options, while the verbs go on using these members as
    // handles for p.value(), so the struct has to outlive the parsing step in the verb.
    void addTo(QCommandLineParser &p)
    {
        p.addOption(to);
        p.addOption(device);
    }
};

// Turns a builder's refusal into the message for the flag that caused it, so the user sees which
// option to correct. None yields an empty string, a case buildOrRefuse never passes in.
QString frameRefusal(FrameError e)
{
    switch (e) {
    case FrameError::DisplayTextNotGbk: return QStringLiteral("--text: ") + Texts::displayTextGbkError();
    case FrameError::TtsTextNotGbk: return QStringLiteral("--tts-text: ") + Texts::ttsTextGbkError();
    case FrameError::TtsTextTooLong: return QStringLiteral("--tts-text: ") + Texts::ttsTextTooLong();
    case FrameError::BadCardNumber: return QStringLiteral("--card: ") + Texts::cardNumberError();
    case FrameError::None: break;
    }
    return QString();
}

// Runs a builder against a holder first: a refused frame ends the verb
// with nothing on the wire. Then the same frame goes out through the
// socket and the send path.
template <typename Build>
QByteArray buildOrRefuse(Build build)
{
    // The builder takes an Outlet and would normally send through it. Given a holder instead, it
    // does all its checks and leaves the finished frame in hold.frame without a socket existing
    // yet.
    HoldingOutlet hold;
    const SendOutcome o = build(hold);
    // refuse throws, so a bad frame never reaches the return below and the caller needs no check
    // of its own.
    if (o.error != FrameError::None)
        refuse(frameRefusal(o.error));
    return hold.frame;
}

// Second half of the fire-and-forget verbs: binds, sends the finished frame once and reports only
// whether the socket took it. It never listens, so kOk says nothing about a reader having acted.
// The frame must come from buildOrRefuse, since nothing is checked here.
int sendOnce(const QCommandLineParser &p, const CommonOptions &common, Format format, const QByteArray &frame,
             const Destination &to)
{
    BoundSocket socket;
    // Default port 0 lets the system pick a free port, which is enough as no answer is expected.
    // sectorVerb binds to kReaderPort by default instead. A failed bind leaves through CtlError
    // with the socket exit code.
    openSocket(socket, parseBind(p.value(common.bind), 0));
    SocketOutlet out(socket.fd, format);
    if (!sendAndLog(out, frame, to)) {
        Out::note(QStringLiteral("the socket refused the datagram to %1").arg(to.text()));
        return Exit::kNoAnswer;
    }
    return Exit::kOk;
}

} // namespace

// Runs display, voice, tts and relay in one pass: register the options that fit the verb, parse,
// check each value, build the frame, then hand it to sendOnce. Any verb other than the first three
// is treated as relay when the frame is built. The parser skips the first entry of args as a
// program name, so the verb must stand there; otherwise it would be counted as a positional
// argument and refused.
int outputVerb(const QString &verb, const QStringList &args)
{
    QCommandLineParser p;
    CommonOptions common;
    // No --csv here, but --bind, --capture and --log are offered. formatOf can therefore return
    // only Json or Human for these verbs.
    common.addTo(p, false, true);
    TargetOptions target;
    target.addTo(p);
    // All options are created for every verb but only registered below where they apply. An option
    // that isn't registered is an unknown option to the parser, so "display --volume 5" ends as
    // bad usage instead of being ignored.
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Display text (GBK)."), QStringLiteral("TEXT"), Texts::welcome());
    const QCommandLineOption beep(QStringLiteral("beep"), QStringLiteral("Beep pattern 0 to 11 (default 0)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption delay(QStringLiteral("display-delay"), QStringLiteral("Display delay 0 to 255 (default 20)."), QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption relayDelay(QStringLiteral("relay-delay"), QStringLiteral("Relay delay 0 to 65535 (default 200)."), QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption volume(QStringLiteral("volume"), QStringLiteral("Voice volume 0 to 25, sent capped at 16 (default 10)."), QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption tts(QStringLiteral("tts-text"), QStringLiteral("Text to speak (GBK)."), QStringLiteral("TEXT"), Texts::welcome());
    const QCommandLineOption relay(QStringLiteral("relay"), QStringLiteral("Relay 1 to 8, or 0 for all (default 0)."), QStringLiteral("N"), QStringLiteral("0"));

    const bool display = verb == QLatin1String("display");
    const bool voice = verb == QLatin1String("voice");
    const bool speech = verb == QLatin1String("tts");
    if (display || voice || speech) {
        p.addOption(text);
        p.addOption(beep);
        p.addOption(delay);
    }
    if (voice || speech || !display)
        p.addOption(relayDelay);
    if (speech) {
        p.addOption(volume);
        p.addOption(tts);
    }
    // --relay and the on|off argument exist for this verb alone. Declaring the positional argument
    // only feeds the help text; its presence and spelling are checked by hand further down.
    if (verb == QLatin1String("relay")) {
        p.addOption(relay);
        p.addPositionalArgument(QStringLiteral("on|off"), QStringLiteral("Switch on or off."));
    }
    const char *what = display ? "Shows a text with a beep pattern (5A)."
                       : voice ? "Shows a text, plays the voice prompts 55 41 53 and switches all relays on (5B)."
                       : speech ? "Shows a text, speaks the TTS text and switches all relays on (5C)."
                                : "Switches a relay, or all of them, on or off (78).";
    p.setApplicationDescription(QString::fromUtf8(what)
                                + QStringLiteral("\nFire and forget: the readers do not answer. Exit: 0 sent, "
                                                 "1 the socket refused it, 2 bad usage (nothing sent), 3 socket."));
    // From here on the options can be read. This call may also leave by exception, for --help or a
    // parse error, so nothing after it runs in those cases.
    parseVerb(p, args, verb);
    const Format format = formatOf(p, common);

    const Destination to = parseTo(p.value(target.to), QStringLiteral("--to"));
    const quint16 device = parseDevice(p.value(target.device), QStringLiteral("--device"));
    OutputSettings s;
    if (display || voice || speech) {
        // parseInt checks the range before the cast, so narrowing to quint8 loses nothing: 11
        // passes, while 256 is refused and can't wrap round to 0.
        s.beepPattern = quint8(parseInt(p.value(beep), QStringLiteral("--beep"), 0, 11));
        s.displayDelay = quint8(parseInt(p.value(delay), QStringLiteral("--display-delay"), 0, 255));
    }
    // value() may only be asked for options the parser knows. --relay-delay is registered for
    // every verb but display, and this condition holds for the same verbs, so display keeps the
    // default that OutputSettings sets.
    if (p.optionNames().contains(QStringLiteral("relay-delay")) || !display)
        s.relayDelay = quint16(parseInt(p.value(relayDelay), QStringLiteral("--relay-delay"), 0, 65535));
    QByteArray frame;
    if (display || voice || speech) {
        if (!p.positionalArguments().isEmpty())
            refuse(QStringLiteral("%1: unexpected '%2'").arg(verb, p.positionalArguments().first()));
        // The text is padded before the builder sees it, and all three display builders get the
        // same padded form. The TTS text goes into the settings without padding.
        const QString padded = paddedDisplayText(p.value(text));
        if (speech) {
            s.volume = parseInt(p.value(volume), QStringLiteral("--volume"), 0, 25);
            s.ttsText = p.value(tts);
        }
        // The lambda picks the builder by verb. It runs inside buildOrRefuse while the locals it
        // captures by reference are still alive, and it isn't kept afterwards.
        frame = buildOrRefuse([&](Outlet &o) {
            return display ? SendDispBeep(padded, to, device, s, o)
                   : voice ? SendDispSpk(padded, to, device, s, o)
                           : SendDispTTS(padded, to, device, s, o);
        });
    } else {
        const QStringList pos = p.positionalArguments();
        // Exactly one word is accepted, and only in lower case: no word, "ON" or "on off" all end
        // here with nothing sent. The size test comes first, so first() is never called on an
        // empty list.
        if (pos.size() != 1 || (pos.first() != QLatin1String("on") && pos.first() != QLatin1String("off")))
            refuse(QStringLiteral("relay: say on or off (rfidctl relay --help)"));
        s.relayNumber = parseInt(p.value(relay), QStringLiteral("--relay"), 0, 8);
        const int onOff = pos.first() == QLatin1String("on") ? 1 : 0;
        frame = buildOrRefuse([&](Outlet &o) { return SendSwitch(device, to, onOff, s, o); });
    }
    // Every value has been checked and the frame built by now, so what can still fail is the bind
    // address, the socket or the send.
    return sendOnce(p, common, format, frame, to);
}

// ------------------------------------------------------------------ sector

namespace {

// An accepted answer with the datagram it came in. The report holds the decoded fields, and the
// datagram is kept for the sender's address, which the JSON result prints as "from".
struct Answer
{
    SectorReport report;
    Received datagram;
};

// Sends the frame and waits for the answer the predicate accepts, sending
// again after each silent timeout; nothing after the last try.
std::optional<Answer> askReader(int fd, Outlet &out, const QByteArray &frame, const Destination &to, int timeoutMs,
                                int resends, const std::function<std::optional<SectorReport>(const Received &)> &accept,
                                QByteArray &cardNuff)
{
    // resends counts the repeats after the first send, so 2 gives attempts 0, 1 and 2: three sends
    // and, at 1000 ms each, about three seconds when no answer comes.
    for (int attempt = 0; attempt <= resends; ++attempt) {
        if (!sendAndLog(out, frame, to))
            return std::nullopt;
        // The clock starts after the send and covers the whole attempt. Datagrams that are skipped
        // or not accepted use up its time and don't restart it, so steady traffic from others
        // can't hold an attempt open.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            // Waits only for what is left of this attempt: with a 1000 ms timeout and 300 ms gone,
            // at most 700. If the clock runs out between the loop test and this call the value
            // drops below zero, which receiveWithin raises to 0.
            const std::optional<Received> r = receiveWithin(fd, int(timeoutMs - t.elapsed()));
            if (!r)
                break;
            // With a single target, only its address counts; the port isn't compared. With the
            // broadcast address any reader may answer, and the first accepted answer ends the
            // wait.
            if (to.address != kBroadcastAddress && r->from.address != to.address)
                continue;   // another reader's
            // A datagram the predicate turns down isn't an error: the loop goes on listening for
            // the rest of the attempt.
            if (std::optional<SectorReport> s = accept(*r))
                return Answer{*s, *r};
        }
        // The accept function carries this buffer from one sector data datagram to the next.
        // Emptying it here keeps what was gathered in one attempt out of the following one.
        cardNuff.clear();
    }
    return std::nullopt;
}

// A negative result means the answer carried none, shown as empty text. Zero is a real result and
// is printed as hex.
QString resultText(const SectorReport &s)
{
    return s.result < 0 ? QString() : hex2(quint8(s.result));
}

} // namespace

// Runs the four sector commands: pick the sub-verb, register its options, check the values, build
// the frame, ask for confirmation when keys change, then send and wait through askReader. The
// order matters: bad usage and a declined confirmation both end before the socket is opened. A
// result above zero and a missing answer share the exit code kNoAnswer; the printed output tells
// them apart.
int sectorVerb(const QStringList &args)
{
    const QString sub = subVerb(args, QStringLiteral("sector"),
                                {QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("key"), QStringLiteral("active")},
                                QStringLiteral(
                                    "Usage: rfidctl sector read|write|key|active [options]\n"
                                    "  read    reads one sector (3B) and prints its 48 bytes (C5)\n"
                                    "  write   writes one sector (3D) and prints the result (CD)\n"
                                    "  key     changes a sector's keys and access bytes (3A); needs --yes or a typed yes\n"
                                    "  active  sets the active read mode (4B), or --off for card numbers only\n"
                                    "rfidctl sector SUB --help for the options."));
    const QStringList verbArgs = args.mid(2);   // the sub-verb stands where the program's name would

    QCommandLineParser p;
    CommonOptions common;
    common.addTo(p, false, true);
    TargetOptions target;
    target.addTo(p);
    const QCommandLineOption card(QStringLiteral("card"), QStringLiteral("Card number in hex (default 00000000: the card on the reader)."), QStringLiteral("HEX"), QStringLiteral("00000000"));
    const QCommandLineOption sector(QStringLiteral("sector"), QStringLiteral("Sector 0 to 15 (default 0)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption keyType(QStringLiteral("key-type"), QStringLiteral("Authenticate with key A or B (default A)."), QStringLiteral("A|B"), QStringLiteral("A"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("The card key, 6 bytes in hex (default FFFFFFFFFFFF)."), QStringLiteral("HEX"), QStringLiteral("FFFFFFFFFFFF"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Sector data, 48 bytes in hex (more are sent as given)."), QStringLiteral("HEX"));
    const QCommandLineOption trailer(QStringLiteral("new-trailer"), QStringLiteral("New sector trailer: key A, access bytes, key B: 16 bytes in hex."), QStringLiteral("HEX"));
    const QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("0 new key A only, 1 key A and access bytes, 2 keys A and B and access bytes (default 0)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("Change the keys without asking: a forgotten key locks the sector for good."));
    const QCommandLineOption off(QStringLiteral("off"), QStringLiteral("Card numbers only, no sector read (the reader's No)."));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("Milliseconds to wait for the answer (default 1000)."), QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption retries(QStringLiteral("retries"), QStringLiteral("Resends after a silent timeout (default 2)."), QStringLiteral("N"), QStringLiteral("2"));
    // The active mode has no --card, so giving one there is refused as an unknown option. The
    // sub-verb's own flags below work the same way, such as --data for write only.
    if (sub != QLatin1String("active"))
        p.addOption(card);
    p.addOption(sector);
    p.addOption(keyType);
    p.addOption(key);
    if (sub == QLatin1String("write"))
        p.addOption(data);
    if (sub == QLatin1String("key")) {
        p.addOption(trailer);
        p.addOption(mode);
        p.addOption(yes);
    }
    if (sub == QLatin1String("active")) {
        p.addOption(off);
    }
    p.addOption(timeout);
    p.addOption(retries);
    const QString answer = sub == QLatin1String("read") ? QStringLiteral("the 48 bytes (C5)")
                                                          : QStringLiteral("the reader's result (CD)");
    p.setApplicationDescription(QStringLiteral("rfidctl sector %1: sends the command to --to and waits for %2,\n"
                                               "resending after each silent --timeout up to --retries times.\n"
                                               "Exit: 0 done, 1 no answer or the reader refused (its code is printed),\n"
                                               "2 bad usage (nothing sent), 3 socket.")
                                    .arg(sub, answer));
    parseVerb(p, verbArgs, QStringLiteral("sector ") + sub);
    // No sub-verb takes a plain argument, so a stray word, for instance a value whose flag was
    // forgotten, stops the command instead of being ignored.
    if (!p.positionalArguments().isEmpty())
        refuse(QStringLiteral("sector %1: unexpected '%2'").arg(sub, p.positionalArguments().first()));
    const Format format = formatOf(p, common);

    // The window's order: target, device number, card key, then the rest.
    const Destination to = parseTo(p.value(target.to), QStringLiteral("--to"));
    const quint16 device = parseDevice(p.value(target.device), QStringLiteral("--device"));
    // Exactly 6 bytes, so 12 hex digits. Ten digits make 5 bytes and are refused with the card key
    // message.
    const QByteArray keyBytes = parseHex(p.value(key), QStringLiteral("--key"), 6, Texts::cardKeyError());
    const int sectorNo = parseInt(p.value(sector), QStringLiteral("--sector"), 0, 15);
    // Upper-casing first makes "a" and "b" valid too. The refusal quotes what the user typed, not
    // the upper-cased form.
    const QString kt = p.value(keyType).toUpper();
    if (kt != QLatin1String("A") && kt != QLatin1String("B"))
        refuse(QStringLiteral("--key-type '%1': A or B").arg(p.value(keyType)));
    const bool keyB = kt == QLatin1String("B");
    const quint8 auth = keyB ? 0 : 1;   // the window's key type index: 0 key B, 1 key A
    // The lower limit of 1 matters: with 0 the receive loop in askReader would never run and no
    // answer could be read.
    const int timeoutMs = parseInt(p.value(timeout), QStringLiteral("--timeout"), 1, 600000);
    const int resends = parseInt(p.value(retries), QStringLiteral("--retries"), 0, 100);
    // The builders take the card number as text, so parseHex is called only for its check and its
    // bytes are dropped. Size -1 allows any length here. For active, cardText stays empty because
    // --card isn't registered and must not be asked for.
    const QString cardText = sub == QLatin1String("active") ? QString() : p.value(card);
    if (sub != QLatin1String("active"))
        parseHex(cardText, QStringLiteral("--card"), -1, Texts::cardNumberError());

    QByteArray frame;
    // The command code a write reply has to name to count as the answer to this frame. It stays 0
    // for read, whose reply is matched by sector number instead.
    quint8 answeredCommand = 0;
    if (sub == QLatin1String("read")) {
        frame = buildOrRefuse([&](Outlet &o) { return ReadCardInf(device, to, cardText, quint8(sectorNo), auth, keyBytes, o); });
    } else if (sub == QLatin1String("write")) {
        // --data has no default, so its absence is caught here and gets the same sector data
        // message as a wrong value.
        if (!p.isSet(data))
            refuse(QStringLiteral("--data: ") + Texts::sectorDataError());
        // The last argument makes 48 a minimum: 47 bytes are refused, while 48 or 50 go to
        // WriteCard uncut.
        const QByteArray bytes = parseHex(p.value(data), QStringLiteral("--data"), 48, Texts::sectorDataError(), true);
        frame = buildOrRefuse([&](Outlet &o) { return WriteCard(device, to, cardText, quint8(sectorNo), auth, keyBytes, bytes, o); });
        answeredCommand = Kind::SectorWrite;
    } else if (sub == QLatin1String("key")) {
        if (!p.isSet(trailer))
            refuse(QStringLiteral("--new-trailer: ") + Texts::newTrailerError());
        // Here the size is exact. Unlike sector data, a trailer of 17 bytes is refused just as one
        // of 15 is.
        const QByteArray bytes = parseHex(p.value(trailer), QStringLiteral("--new-trailer"), 16, Texts::newTrailerError());
        const int m = parseInt(p.value(mode), QStringLiteral("--mode"), 0, 2);
        frame = buildOrRefuse([&](Outlet &o) {
            return ChangCardKey(device, to, cardText, quint8(sectorNo), quint8(auth + m), keyBytes, bytes, o);
        });
        answeredCommand = Kind::KeyChange;
        // The question comes after the frame has been built, so the user is never asked to confirm
        // a command that would be refused anyway, and before the socket opens, so declining leaves
        // the wire untouched.
        if (!p.isSet(yes)) {
            // Without a terminal there is nobody to answer, so a script must pass --yes. This ends
            // as bad usage instead of waiting on or consuming piped input.
            if (!isatty(STDIN_FILENO))
                refuse(QStringLiteral("sector key: this can lock the card for good; add --yes to go on"));
            Out::note(Texts::warningTitle() + QStringLiteral(": ") + Texts::keyChangeWarning().trimmed());
            // Warning and prompt go to stderr, which keeps stdout free for the result when --json
            // output is piped.
            fputs("Type yes to change the keys: ", stderr);
            fflush(stderr);
            QTextStream in(stdin);
            // Only the full lower-case word counts, with surrounding spaces allowed. "y", "YES",
            // an empty line and end of input all mean no.
            if (in.readLine().trimmed() != QLatin1String("yes")) {
                Out::note(QStringLiteral("nothing sent"));
                return Exit::kNoAnswer;
            }
        }
    } else {
        // With --off the frame is made from the device number alone. --sector, --key and
        // --key-type have still been checked above, so a bad value is refused even though it
        // wouldn't be used.
        frame = p.isSet(off) ? cardNumberOnlyFrame(device) : activeReadFrame(quint8(sectorNo), keyB, keyBytes);
        answeredCommand = Kind::ActiveRead;
    }

    BoundSocket socket;
    // Answers are awaited on kReaderPort unless --bind names another port. The same socket sends
    // and receives.
    openSocket(socket, parseBind(p.value(common.bind), kReaderPort));
    SocketOutlet out(socket.fd, format);
    // Shared by the accept lambda, which hands it to decodeSectorData, and askReader, which
    // empties it after each attempt. It must outlive both.
    QByteArray cardNuff;
    // Decides whether a datagram answers this very command. Returning nothing makes askReader keep
    // listening, so replies to other commands or for other sectors are passed over without ending
    // the wait.
    const auto accept = [&](const Received &r) -> std::optional<SectorReport> {
        // Datagrams may be empty, and at(0) must not be called on one; kind 0 stands in for the
        // missing byte.
        const quint8 kind = r.data.isEmpty() ? 0 : quint8(r.data.at(0));
        if (sub == QLatin1String("read") && kind == Kind::SectorReadReply) {
            const SectorReport s = decodeSectorReadReply(r.data);
            // The sector number must match as well: when sector 5 was asked for, a reply for
            // sector 4 is passed over.
            if (s.hasLine && s.sector == sectorNo)
                return s;
        } else if (sub != QLatin1String("read") && kind == Kind::SectorWriteReply) {
            // Write, key and active share this reply kind, so the command code inside the reply is
            // what tells their answers apart.
            const SectorReport s = decodeSectorWriteReply(r.data);
            if (s.hasLine && s.command == answeredCommand)
                return s;
        } else if (sub == QLatin1String("active") && kind == Kind::SectorData) {
            // A card presented at once: its sector data is the answer too.
            const SectorReport s = decodeSectorData(r.data, cardNuff);
            if (s.hasLine)
                return s;
        }
        return std::nullopt;
    };
    const std::optional<Answer> a = askReader(socket.fd, out, frame, to, timeoutMs, resends, accept, cardNuff);
    if (!a) {
        // The count includes the first send, so --retries 2 reports 3 tries.
        const QString why = QStringLiteral("no answer from %1 after %2 tries").arg(to.text()).arg(resends + 1);
        if (format == Format::Json)
            Out::json({{QStringLiteral("type"), QStringLiteral("result")}, {QStringLiteral("command"), sub},
                       {QStringLiteral("ok"), false}, {QStringLiteral("to"), to.text()},
                       {QStringLiteral("error"), why}, {QStringLiteral("time"), isoNow()}});
        else
            Out::note(why);
        return Exit::kNoAnswer;
    }
    // A reference into a, which stays alive until the function returns.
    const SectorReport &s = a->report;
    // An answer to 4B carries no result the window reads: taken as done.
    const bool ok = s.result <= 0;
    if (format == Format::Json) {
        QJsonObject o{{QStringLiteral("type"), QStringLiteral("result")},
                      {QStringLiteral("command"), sub},
                      {QStringLiteral("ok"), ok},
                      {QStringLiteral("from"), a->datagram.from.text()},
                      {QStringLiteral("device_no"), int(s.deviceNo)},
                      {QStringLiteral("line"), s.line},
                      {QStringLiteral("time"), isoNow()}};
        // Fields that the answer doesn't carry are left out instead of being written as -1 or
        // empty text, so a reader of the JSON can test for the key. Result 0 is present, since it
        // is a real value.
        if (s.result >= 0) {
            o[QStringLiteral("result")] = s.result;
            o[QStringLiteral("result_hex")] = resultText(s);
        }
        if (s.sector >= 0)
            o[QStringLiteral("sector")] = s.sector;
        if (!s.data.isEmpty())
            o[QStringLiteral("data")] = hexString(s.data);
        Out::json(o);
    } else {
        // People get the decoded line and, when data came with it, the dump, trimmed because
        // Out::line adds its own line break.
        Out::line(s.line);
        if (!s.data.isEmpty())
            Out::line(s.dump.trimmed());
    }
    // Written to the log in both formats, and it does nothing when --log wasn't given.
    logLine(s.line);
    return ok ? Exit::kOk : Exit::kNoAnswer;
}
