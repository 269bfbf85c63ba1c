// rfidctl decode: datagrams given as hex through the window's own handling
// of a datagram, offline: the lines the window would show, and the record.
#include "ctl/arguments.h"
#include "ctl/output.h"
#include "ctl/pastedhex.h"
#include "ctl/report.h"
#include "ctl/verbs.h"

#include "net/datagramhandler.h"
#include "net/records.h"
#include "net/sharedstate.h"
#include "protocol/codec.h"
#include "protocol/format.h"
#include "protocol/wire.h"
#include "protocol/parse.h"

#include <QJsonObject>

namespace {

// A line or argument that holds no datagram: its reason, and decoding
// goes on. Binary data is never shown as it is.
void printInputFault(const DatagramInput::Item &item, Format format)
{
    // The reason comes in two wordings: JSON takes the English one, which stays the same in every
    // user language, and the text line takes the local one.
    const PastedDatagram &d = item.datagram;
    if (format == Format::Json) {
        // A fault has the same type as a decoded report and is told apart by ok false, so the
        // output stays one sequence of report objects in input order.
        QJsonObject o{{QStringLiteral("type"), QStringLiteral("report")},
                      {item.fromLine ? QStringLiteral("line") : QStringLiteral("argument"), item.number},
                      {QStringLiteral("ok"), false},
                      {QStringLiteral("error"), d.problem.english()}};
        // An item without text gets no input key at all, rather than an empty one.
        if (!item.text.isEmpty())
            o[QStringLiteral("input")] = elided(item.text, 200);
        Out::json(o);
        return;
    }
    // All values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a %3 inside the pasted text would itself be taken for a place and replaced.
    Out::line(item.text.isEmpty() ? Ctl::tr("%1: not decoded: %2").arg(item.whereLocal, d.problem.local())
                       : Ctl::tr("%1 '%2': not decoded: %3").arg(item.whereLocal, elided(item.text), d.problem.local()));
}

// The names of the kinds (protocol/kindtable.cpp), for the translations.
const struct
{
    // Nothing reads these pairs at run time; they mark the texts for Qt's lupdate, which cannot
    // see a name passed as a variable. Qt looks a translation up by source text and comment, so a
    // name must match the kind table letter for letter, and the comment must stay the "kind" that
    // kindName() passes.
    const char *source, *comment;
} kKindNames[] = {
    QT_TRANSLATE_NOOP3("rfidctl", "Search request", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Acknowledgement", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Network parameters command", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Display and beep command", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Display, voice and relay command", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Display, TTS and relay command", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Relay command", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Sector read command", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Sector write command", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Key change command", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Active read mode command", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Device information report", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Address report", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "IC card report", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "ID card report", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "IC card leave report", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "ID card leave report", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Sector data report", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Sector read reply", "kind"),
    QT_TRANSLATE_NOOP3("rfidctl", "Sector write reply", "kind"),
};

QString kindName(const char *name)
{
    (void)kKindNames;
    return Ctl::tr(name, "kind");
}

// Why a datagram is no frame, in the user's words: the dissector's English
// for programs, a translation for people.
Phrase decodeFault(const DecodedFrame &d)
{
    // The English text is fetched before the fault is examined, because it is both half of the
    // result and the fallback for the local half.
    const QString english = faultText(d);
    // Empty when the decoder found no kind; the UnknownKind case below tests d.kind itself and
    // then names the raw code byte instead.
    const QString kind = d.kind ? Ctl::tr("%1 (%2)", "kind").arg(kindText(d.kind->code), kindName(d.kind->name))
                                : QString();
    QString local;
    // There is no default case: a new FrameFault value leaves local empty and so reaches the
    // fallback after the switch.
    switch (d.fault) {
    case FrameFault::None:
        return Phrase();
    case FrameFault::Empty:
        local = Ctl::tr("Empty datagram: a frame needs at least its kind byte");
        break;
    case FrameFault::UnknownKind:
        local = d.kind ? Ctl::tr("Not a datagram of kind %1").arg(kind)
                       : Ctl::tr("Unknown kind 0x%1").arg(kindText(quint8(d.code)));
        break;
    case FrameFault::TooShort:
        local = Ctl::tr("Datagram too short for its kind: %1 needs at least %2 bytes, the datagram has %3")
                    .arg(kind)
                    .arg(d.needed)
                    .arg(d.size);
        break;
    case FrameFault::WrongLength:
        // Here needed is the length the frame takes, while for TooShort it is a minimum. With
        // needed 8 and size 10, the message says that 8 of the 10 bytes are used, which leaves 2
        // after the end.
        local = Ctl::tr("Bytes after the end of the frame: %1 takes only %2 of the datagram's %3 bytes")
                    .arg(kind)
                    .arg(d.needed)
                    .arg(d.size);
        break;
    case FrameFault::NoGuard:
        local = Ctl::tr("Command guard missing: %1 must end in %2").arg(kind, hexDump(kCommandGuard).trimmed());
        break;
    case FrameFault::UnknownVariant:
        local = Ctl::tr("Unknown form of its kind: the byte that chooses the form of %1 names none").arg(kind);
        break;
    }
    // A reason this list does not know yet stays in the dissector's words.
    return Phrase(english, local.isEmpty() ? english : local);
}

} // namespace

// Items are handled strictly one after the other, and a bad one is counted without ending the
// loop. Bad usage leaves by a CtlError from the parsing calls, before the first datagram is
// handled.
int decodeVerb(const Verb &verb, const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(Ctl::tr(
        "Decodes datagrams given as hex (one per argument, or one per line of standard\n"
        "input, each line as it comes) into exactly the lines the window shows for them,\n"
        "in order, as if they had arrived one after the other (duplicate suppression and\n"
        "sector transfers included); with --json also the structured record. The hex may\n"
        "be pasted as it comes: blanks, colons, dashes or commas between the bytes, 0x\n"
        "before them. A line that is not hex is named with its reason (ok false in JSON)\n"
        "and decoding goes on. No socket is opened.\n"
        "Exit: 0 all decoded, 1 a line not hex or a datagram not a frame of its kind,\n"
        "2 bad usage or binary standard input."));
    CommonOptions common;
    // Neither --csv nor --bind is offered: the output is no table and no socket is bound.
    common.addTo(p, false, false);
    const QCommandLineOption from(QStringLiteral("from"), Ctl::tr("The sender the lines name (default 0.0.0.0:0)."),
                                  QStringLiteral("ADDR:PORT"), QStringLiteral("0.0.0.0:0"));
    p.addOption(from);
    p.addPositionalArgument(QStringLiteral("HEX"), Ctl::tr("A datagram, e.g. \"C1 C0 A8 01 E4 ...\"; none: standard input."), QStringLiteral("[HEX...]"));
    parseVerb(p, args, verb);
    const Format format = formatOf(p, common);
    const Destination sender = parseTo(p.value(from), QStringLiteral("--from"), 0);

    // The listener's own handling of each datagram, with every send taken:
    // the acknowledgement and reply lines show as they would.
    SharedState state;
    // One handler and one state serve the whole run. Made anew inside the loop, they would forget
    // the previous datagrams, and neither duplicate suppression nor a sector transfer spread over
    // several datagrams would work.
    DatagramHandler handler(state);
    DatagramHandler::Policy policy;
    // The loop reads handled.frame for every datagram, repeats included, so each has to be decoded
    // whatever its fate.
    policy.decodeAll = true;
    handler.setPolicy(policy);
    // parseTo() has already refused an address that is not dotted IPv4; value_or() keeps an empty
    // optional from being dereferenced.
    const std::optional<Ipv4> senderAddress = Ipv4::parse(sender.address);
    const Peer peer{senderAddress.value_or(Ipv4()), quint16(sender.port)};
    Handled handled;
    RecordBuffer one;
    const timespec received = {};   // no time: nothing was received now
    DatagramInput input(p.positionalArguments());
    int failed = 0;
    // Items are drawn one at a time, so each line of standard input is answered before the next is
    // asked for. The item lives for one pass, which keeps the references into it valid to the end
    // of the body.
    while (const std::optional<DatagramInput::Item> item = input.next()) {
        if (!item->datagram.problem.isEmpty()) {
            printInputFault(*item, format);
            ++failed;
            // A faulty item never reaches the handler and so leaves its memory of earlier
            // datagrams as it was.
            continue;
        }
        const QByteArray &d = item->datagram.bytes;
        handler.handle(d, peer, handled);
        // The buffer is reused, so it is emptied first: begin() below must give the record of this
        // datagram, not of the one before. The view taken from it is used within this pass only.
        one.clear();
        one.append(handled, d, received);
        const RecordView record = *one.begin();
        if (format == Format::Json) {
            Out::json(reportJson(record, &handled.frame, QString()));
        } else {
            for (const QString &line : reportLines(record, &handled.frame, ReportLines()))
                Out::line(line);
            // What the window's lines leave unsaid: why it could not be read.
            if (!handled.frame.ok())
                Out::line(Ctl::tr("not decoded: ") + decodeFault(handled.frame).local());
        }
        // A repeat is no failure as long as its frame is sound. Input faults counted above and
        // unreadable frames share this counter.
        failed += handled.frame.ok() ? 0 : 1;
    }
    // One failure among many items is enough for the failing code; input that yields no items at
    // all ends with kOk.
    return failed > 0 ? Exit::kFailed : Exit::kOk;
}
