// rfidctl sector read | write | key | active: the window's card sector
// commands from options, made by the protocol's builders as the window's
// are, each waiting for the reader's answer. Every frame is built (and
// refused) before a socket opens.
#include "ctl/arguments.h"
#include "ctl/output.h"
#include "ctl/sockets.h"
#include "ctl/verbs.h"

#include "protocol/codec.h"
#include "protocol/defaults.h"
#include "protocol/sectorlines.h"
#include "protocol/format.h"
#include "protocol/texts.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// What a sector verb takes and what it reads of it, in the window's order:
// target, device number, card key, then the rest.
struct SectorOptions
{
    CommonOptions common;
    TargetOptions target;
    // Registered only when withCard is set; the active verb does without it.
    QCommandLineOption card{QStringLiteral("card"),
                            Ctl::tr("Card number in hex (default %1: the card on the reader).").arg(Defaults::cardNumber()),
                            QStringLiteral("HEX"), Defaults::cardNumber()};
    QCommandLineOption sector{QStringLiteral("sector"), Ctl::tr("Sector 0 to 15 (default %1).").arg(Defaults::kSector),
                              QStringLiteral("N"), QString::number(Defaults::kSector)};
    QCommandLineOption keyType{QStringLiteral("key-type"),
                               Ctl::tr("Authenticate with key A or B (default %1).").arg(keyTypeText(Defaults::kKeyType)),
                               QStringLiteral("A|B"), keyTypeText(Defaults::kKeyType)};
    QCommandLineOption key{QStringLiteral("key"),
                           Ctl::tr("The card key, 6 bytes in hex (default FFFFFFFFFFFF)."), QStringLiteral("HEX"),
                           QStringLiteral("FFFFFFFFFFFF")};
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               Ctl::tr("Milliseconds to wait for the answer (default 1000)."),
                               QStringLiteral("MS"), QStringLiteral("1000")};
    QCommandLineOption retries{QStringLiteral("retries"), Ctl::tr("Resends after a silent timeout (default 2)."),
                               QStringLiteral("N"), QStringLiteral("2")};

    // Kept as a member because it is needed after read(): the verbs look up their own options in
    // it, and runSector takes --bind from it.
    QCommandLineParser p;
    // A reference, so the verb passed in must outlive this object.
    const Verb &verb;
    const QString name;
    const bool withCard;
    // From here on the values are placeholders until read() replaces them; the frame builders must
    // not be called before that.
    Format format = Format::Human;
    Destination to;
    quint16 device = 0;
    QByteArray keyBytes;
    int sectorNo = 0;
    KeyType type = KeyType::A;
    int timeoutMs = 1000;
    int resends = 2;
    // Stays as typed: read() only checks that it is hex, and the frame builders take the text.
    QString cardText;

    // Registers the shared options but parses nothing yet. A verb with options of its own adds
    // them to p between this constructor and read(); added later, they would be unknown to the
    // parse.
    SectorOptions(const Verb &verb, const QString &answer, bool withCard)
        : verb(verb), name(verb.nameText()), withCard(withCard)
    {
        common.addTo(p, false, true);
        target.addTo(p);
        if (withCard)
            p.addOption(card);
        p.addOption(sector);
        p.addOption(keyType);
        p.addOption(key);
        p.addOption(timeout);
        p.addOption(retries);
        p.setApplicationDescription(Ctl::tr("rfidctl %1: sends the command to --to and waits for %2,\n"
                                                   "resending after each silent --timeout up to --retries times.\n"
                                                   "Exit: 0 done, 1 no answer or the reader refused (its code is "
                                                   "printed),\n2 bad usage (nothing sent), 3 socket.")
                                        .arg(name, answer));
    }

    // Parses first, then checks the values one after another, so the first bad one in this order
    // is the one reported. Nothing is sent here.
    void read(const QStringList &args)
    {
        parseVerb(p, args, verb);
        // Comes before any traffic because the log functions drop their lines while there is no
        // recording.
        startRecording(common.recording.read(p));
        noPositionals(p, name);
        format = formatOf(p, common);
        to = parseTo(p.value(target.to), QStringLiteral("--to"));
        device = parseDevice(p.value(target.device), QStringLiteral("--device"));
        keyBytes = parseHex(p.value(key), QStringLiteral("--key"), 6, Texts::cardKeyError());
        sectorNo = parseInt(p.value(sector), QStringLiteral("--sector"), 0, 15);
        // parseChoice is offered A and B alone, so whatever is not B here is A.
        type = parseChoice(p.value(keyType), QStringLiteral("--key-type"), {QStringLiteral("A"), QStringLiteral("B")})
                       == QLatin1String("B")
                   ? KeyType::B
                   : KeyType::A;
        // At least 1, because the receive loop runs while the elapsed time is below this value:
        // with 0 it would send and never listen.
        timeoutMs = parseInt(p.value(timeout), QStringLiteral("--timeout"), 1, 600000);
        // Counts resends, not sends: 0 still sends once, and 100 allows 101 sends.
        resends = parseInt(p.value(retries), QStringLiteral("--retries"), 0, 100);
        // Without withCard the parser does not know --card, so it must not be asked for it.
        if (withCard) {
            cardText = p.value(card);
            parseHex(cardText, QStringLiteral("--card"), -1, Texts::cardNumberError());
        }
    }
    // The window's key type index: 0 key B, 1 key A.
    quint8 keyTypeIndex() const { return quint8(type); }
};

// The answer a sector verb waits for, shown as the window shows it.
using Accept = std::function<std::optional<SectorReport>(const DecodedFrame &, QByteArray &cardNuff)>;

// The datagram is kept beside the report because the JSON result names the address it came from,
// which matters when the request was broadcast.
struct Answer
{
    SectorReport report;
    Received datagram;
};

// Sends the frame and waits for the answer `accept` takes, sending again
// after each silent timeout; nothing after the last try.
std::optional<Answer> askReader(int fd, Outlet &out, const QByteArray &frame, const SectorOptions &o,
                                const Accept &accept)
{
    // Scratch space for `accept`, which may need more than one datagram to reach an answer. It
    // lives outside the receive loop so that what one datagram leaves there is seen with the next.
    QByteArray cardNuff;
    // The first send plus the resends: with the default of 2 this runs three times.
    for (int attempt = 0; attempt <= o.resends; ++attempt) {
        // A failed send ends the whole exchange at once; only silence is worth another try.
        if (!sendAndLog(out, frame, o.to))
            return std::nullopt;
        // Started after the send and anew for each attempt, so every try gets the full timeout.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < o.timeoutMs) {
            // Waits only for what is left, so unrelated datagrams cannot stretch the timeout: with
            // 1000 ms allowed and 300 gone, the next wait is 700. If the time runs out between the
            // two readings the difference turns negative, which receiveWithin raises to 0.
            const std::optional<Received> r = receiveWithin(fd, int(o.timeoutMs - t.elapsed()));
            // A failed receive ends this attempt just as silence does.
            if (!r)
                break;
            // Compares the address and not the port. After a broadcast any reader may answer, so
            // the test is left out then.
            if (o.to.address != kBroadcastAddress && r->from.address != o.to.address)
                continue;   // another reader's
            const DecodedFrame d = decodeFrame(r->data);
            // A datagram that does not decode is passed over and the wait goes on; the same holds
            // for a frame that `accept` turns down.
            if (!d.ok())
                continue;
            if (std::optional<SectorReport> s = accept(d, cardNuff))
                return Answer{*s, *r};
        }
        // What was gathered from an unfinished answer must not mix with the answer to the resend.
        cardNuff.clear();
    }
    return std::nullopt;
}

// The readers' own words for a code (the same in every language), or ours.
Phrase resultMeaning(int result)
{
    // The cast keeps one byte, so callers must rule out the negative value that stands for no
    // result; both calls below do.
    const QString meaning = sectorResultMeaning(quint8(result));
    return meaning.isEmpty() ? Ctl::both("a code of no known meaning") : Phrase(meaning);
}

// Sends, waits and prints; `extra` adds keys of the verb's own to its JSON result.
int runSector(SectorOptions &o, const QByteArray &frame, const Accept &accept,
              const QJsonObject &extra = QJsonObject())
{
    // The frame is complete before this point, so bad usage never gets as far as a socket. The
    // socket closes on every way out, through its destructor.
    BoundSocket socket;
    openSocket(socket, parseBind(o.p.value(o.common.bind), kReaderPort));
    SocketOutlet out(socket.fd, o.format);
    // Drops the first word of the verb's name: "sector key" gives "key".
    const QString command = o.name.section(QLatin1Char(' '), 1);
    const std::optional<Answer> a = askReader(socket.fd, out, frame, o, accept);
    if (!a) {
        // Tries are resends plus the first send: 2 resends make 3 tries. The phrase carries both
        // languages, English for the JSON and the local one for people.
        const Phrase why = Ctl::both("no answer from %1 after %2 tries").arg(o.to.text()).arg(o.resends + 1);
        if (o.format == Format::Json)
            Out::json({{QStringLiteral("type"), QStringLiteral("result")}, {QStringLiteral("command"), command},
                       {QStringLiteral("ok"), false}, {QStringLiteral("to"), o.to.text()},
                       {QStringLiteral("error"), why.english()}, {QStringLiteral("time"), isoNow()}});
        else
            Out::note(why.local());
        return Exit::kFailed;
    }
    // Refers into `a`, which must stay alive as long as s is used. A negative result means the
    // answer had none, 0 means done, and a positive one is the reader's refusal code.
    const SectorReport &s = a->report;
    // An answer to 4B carries no result the window reads: taken as done.
    const bool ok = s.result <= 0;
    if (o.format == Format::Json) {
        QJsonObject j{{QStringLiteral("type"), QStringLiteral("result")},
                      {QStringLiteral("command"), command},
                      {QStringLiteral("ok"), ok},
                      {QStringLiteral("from"), a->datagram.from.text()},
                      {QStringLiteral("device_no"), int(s.deviceNo)},
                      {QStringLiteral("line"), s.line},
                      {QStringLiteral("time"), isoNow()}};
        // Zero is included, so a success reported by the reader shows its code, while an answer
        // without a result has none of these three keys.
        if (s.result >= 0) {
            j[QStringLiteral("result")] = s.result;
            j[QStringLiteral("result_hex")] = hex2(quint8(s.result));
            j[QStringLiteral("result_meaning")] = resultMeaning(s.result).english();
        }
        // Negative when the answer names no sector; the key is then left out instead of showing a
        // false number.
        if (s.sector >= 0)
            j[QStringLiteral("sector")] = s.sector;
        if (!s.data.isEmpty())
            j[QStringLiteral("data")] = hexString(s.data);
        // Added last, so a verb's own key replaces a standard one of the same name.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            j[it.key()] = it.value();
        Out::json(j);
    } else {
        Out::line(s.line);
        if (!s.data.isEmpty())
            Out::line(hexDump(s.data).trimmed());
        // The window's line gives the code; what it means goes beside it.
        if (s.result > 0)
            Out::line(Ctl::tr("result %1: %2").arg(hex2(quint8(s.result)), resultMeaning(s.result).local()));
    }
    // Logged in both formats. The raw datagram is in the log already, put there by receiveWithin,
    // so this line follows it.
    logLine(s.line);
    return ok ? Exit::kOk : Exit::kFailed;
}

// The CD answering `command`.
Accept writeReplyTo(quint8 command)
{
    // Captures the command by value because the returned function outlives this call.
    return [command](const DecodedFrame &d, QByteArray &) -> std::optional<SectorReport> {
        const auto *reply = std::get_if<SectorWriteReply>(&d.frame);
        // A reply to some other command, perhaps a late one, must not pass for this answer;
        // returning nothing keeps askReader waiting.
        if (!reply || reply->command != command)
            return std::nullopt;
        const SectorReport s = sectorWriteReplyLine(*reply);
        return s.hasLine ? std::optional<SectorReport>(s) : std::nullopt;
    };
}

} // namespace

int sectorReadVerb(const Verb &verb, const QStringList &args)
{
    SectorOptions o(verb, Ctl::tr("the 48 bytes (C5)"), true);
    o.read(args);
    // Built before runSector opens the socket; values the builder turns down end the verb here.
    const QByteArray frame =
        frameOrRefuse(sectorReadFrame(o.device, o.cardText, quint8(o.sectorNo), o.keyTypeIndex(), o.keyBytes));
    // Holding `o` by reference is enough: the function is used only inside runSector, which
    // returns before `o` goes away.
    return runSector(o, frame, [&o](const DecodedFrame &d, QByteArray &) -> std::optional<SectorReport> {
        const auto *reply = std::get_if<SectorReadReply>(&d.frame);
        // The sector has to match, or a late reply to an earlier read could be shown as this
        // sector's data.
        if (!reply || reply->sector != o.sectorNo)
            return std::nullopt;
        const SectorReport s = sectorReadReplyLine(*reply);
        return s.hasLine ? std::optional<SectorReport>(s) : std::nullopt;
    });
}

int sectorWriteVerb(const Verb &verb, const QStringList &args)
{
    SectorOptions o(verb, Ctl::tr("the reader's result (CD)"), true);
    const QCommandLineOption data(QStringLiteral("data"),
                                  Ctl::tr("Sector data, 48 bytes in hex (more are sent as given)."),
                                  QStringLiteral("HEX"));
    // Has to come before read(), which does the parsing.
    o.p.addOption(data);
    o.read(args);
    // --data has no default, so its absence is tested on its own and answered with the same text
    // as bad data.
    if (!o.p.isSet(data))
        refuse(QStringLiteral("--data: ") + Texts::sectorDataError());
    const QByteArray bytes = parseHex(o.p.value(data), QStringLiteral("--data"), 48, Texts::sectorDataError(), true);
    const QByteArray frame = frameOrRefuse(
        sectorWriteFrame(o.device, o.cardText, quint8(o.sectorNo), o.keyTypeIndex(), o.keyBytes, bytes));
    return runSector(o, frame, writeReplyTo(Kind::SectorWrite));
}

namespace {

// What the readers will do with the new trailer under the reading of the
// byte: which parts change to what, and which stay.
QString trailerChanges(const KeyChange &change, const QByteArray &trailer)
{
    // Splits the trailer into key A, access bytes and key B; the caller has already checked that
    // it has 16 bytes.
    const TrailerParts next = trailerParts(trailer);
    QStringList parts{Ctl::tr("key A becomes %1").arg(hexString(next.keyA))};
    // Key A changes in every mode, and each mode adds to the one before. KeyA alone yields "key A
    // becomes ..., the access bytes stay, key B stays"; the middle mode changes the access bytes
    // too, and Whole changes all three.
    parts << (change.mode == KeyChangeMode::KeyA ? Ctl::tr("the access bytes stay")
                                                 : Ctl::tr("the access bytes become %1").arg(hexString(next.accessBytes)));
    parts << (change.mode == KeyChangeMode::Whole ? Ctl::tr("key B becomes %1").arg(hexString(next.keyB))
                                                  : Ctl::tr("key B stays"));
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Settles everything that can be refused, the frame included, before it asks for confirmation, so
// nobody confirms a change that then cannot be sent. The socket opens only after the yes.
int sectorKeyVerb(const Verb &verb, const QStringList &args)
{
    SectorOptions o(verb, Ctl::tr("the reader's result (CD)"), true);
    const QCommandLineOption trailer(QStringLiteral("new-trailer"),
                                     Ctl::tr("New sector trailer: key A, access bytes, key B: 16 bytes in hex."),
                                     QStringLiteral("HEX"));
    const QCommandLineOption mode(QStringLiteral("mode"),
                                  Ctl::tr("0 new key A only, 1 key A and access bytes, 2 keys A and B and "
                                                 "access bytes (default %1). With --key-type B only mode 0 can be "
                                                 "sent: the command's one byte cannot say more.")
                                      .arg(int(Defaults::kKeyChangeMode)),
                                  QStringLiteral("N"), QString::number(int(Defaults::kKeyChangeMode)));
    const QCommandLineOption yes(QStringLiteral("yes"),
                                 Ctl::tr("Change the keys without asking: a forgotten key locks the sector "
                                                "for good."));
    o.p.addOption(trailer);
    o.p.addOption(mode);
    o.p.addOption(yes);
    o.read(args);
    if (!o.p.isSet(trailer))
        refuse(QStringLiteral("--new-trailer: ") + Texts::newTrailerError());
    const QByteArray bytes = parseHex(o.p.value(trailer), QStringLiteral("--new-trailer"), 16, Texts::newTrailerError());
    // The range 0 to 2 is what makes the cast valid, so it must follow the enumerators of
    // KeyChangeMode.
    const KeyChange asked{o.type, KeyChangeMode(parseInt(o.p.value(mode), QStringLiteral("--mode"), 0, 2))};
    const quint8 auth = keyChangeAuth(asked);   // the window's sum
    // The key type and the mode share one byte, so some pairs have no byte of their own. The test
    // stops such a pair before a frame is built from it.
    if (!keyChangeExpressible(asked)) {
        // The byte would be read as something else: never send what was not asked.
        const KeyChange instead{KeyType::A, asked.mode};
        // The message shows what the byte would really do and offers the same mode with key A. The
        // dereference needs readKeyChangeAuth to have a reading for every byte that gets here.
        refuse(Ctl::tr("sector key: --key-type %1 --mode %2 cannot be sent: its authentication byte %3 "
                              "is read by the readers as \"%4\". To change %5, open the sector with key A: "
                              "--key-type A --mode %2 (byte %6).")
                   .arg(keyTypeText(asked.opensWith))
                   .arg(int(asked.mode))
                   .arg(hex2(auth), keyChangeText(*readKeyChangeAuth(auth)), keyChangeModeText(asked.mode),
                        hex2(keyChangeAuth(instead))));
    }
    const QByteArray frame =
        frameOrRefuse(keyChangeFrame(o.device, o.cardText, quint8(o.sectorNo), auth, o.keyBytes, bytes));
    // Without a terminal nobody can be asked, so --yes is required; a "yes" piped into standard
    // input does not count.
    if (!o.p.isSet(yes) && !isatty(STDIN_FILENO))
        refuse(Ctl::tr("sector key: this can lock the card for good; add --yes to go on"));
    const QString changes = trailerChanges(asked, bytes);
    // Printed with --yes as well, so a run from a script also leaves a statement of what it was
    // about to change.
    Out::note(Ctl::tr("sector key: sends authentication byte %1 to %2: key %3 opens sector %4 of card %5; "
                             "it changes %6 (%7).")
                  .arg(hex2(auth), o.to.text(), keyTypeText(asked.opensWith))
                  .arg(o.sectorNo)
                  .arg(o.cardText, keyChangeModeText(asked.mode), changes));
    if (!o.p.isSet(yes)) {
        Out::note(Texts::warningTitle() + QStringLiteral(": ") + Texts::keyChangeWarning().trimmed());
        // Written to standard error and without a line end: the answer is typed beside it, and
        // standard output stays free for the results.
        std::fputs(Ctl::tr("Type yes to change the keys: ").toUtf8().constData(), stderr);
        std::fflush(stderr);
        QTextStream in(stdin);
        // Only the whole word in lower case goes on. "y", "YES", an empty line and the end of
        // input all stop here with nothing sent.
        if (in.readLine().trimmed() != QLatin1String("yes")) {
            Out::note(Ctl::tr("nothing sent"));
            return Exit::kFailed;
        }
    }
    // Tells readers of the JSON which change was requested, since the reader's reply gives only
    // its result.
    const QJsonObject extra{{QStringLiteral("auth"), hex2(auth)},
                            {QStringLiteral("opens_with"), keyTypeText(asked.opensWith)},
                            {QStringLiteral("changes"), keyChangeModeText(asked.mode)}};
    return runSector(o, frame, writeReplyTo(Kind::KeyChange), extra);
}

int sectorActiveVerb(const Verb &verb, const QStringList &args)
{
    // Passes false because neither frame below takes a card number, so --card is not registered.
    SectorOptions o(verb, Ctl::tr("the reader's result (CD)"), false);
    const QCommandLineOption off(QStringLiteral("off"),
                                 Ctl::tr("Card numbers only, no sector read (the reader's No)."));
    o.p.addOption(off);
    o.read(args);
    // The sector and key options are still checked by read() when --off is given, though they do
    // not enter that frame. The device number in turn goes to the --off frame alone.
    const QByteArray frame = o.p.isSet(off) ? cardNumberOnlyFrame(o.device)
                                            : activeReadFrame(quint8(o.sectorNo), o.type == KeyType::B, o.keyBytes);
    const Accept cd = writeReplyTo(Kind::ActiveRead);
    // Takes either of two answers, whichever comes first: the reader's result or a card's sector
    // data.
    return runSector(o, frame, [cd](const DecodedFrame &d, QByteArray &cardNuff) -> std::optional<SectorReport> {
        // A card presented at once: its sector data is the answer too.
        if (const auto *data = std::get_if<SectorDataReport>(&d.frame)) {
            // Works on the scratch space that askReader keeps through one attempt. A report that
            // yields no line yet leaves the wait running.
            const SectorReport s = sectorDataLine(*data, cardNuff);
            return s.hasLine ? std::optional<SectorReport>(s) : std::nullopt;
        }
        return cd(d, cardNuff);
    });
}
