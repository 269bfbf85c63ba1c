// rfidctl decode: datagrams given as hex through the window's own handling
// of a datagram, offline: the lines the window would show, and the record.
#include "ctl/arguments.h"
#include "ctl/output.h"
#include "ctl/report.h"
#include "ctl/verbs.h"

#include "net/datagramhandler.h"
#include "net/records.h"
#include "net/sharedstate.h"
#include "protocol/parse.h"

#include <QFile>
#include <QTextStream>

int decodeVerb(const Verb &verb, const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(Ctl::tr(
        "Decodes datagrams given as hex (one per argument, or one per line of standard\n"
        "input) into exactly the lines the window shows for them, in order, as if they\n"
        "had arrived one after the other (duplicate suppression and sector transfers\n"
        "included); with --json also the structured record. No socket is opened.\n"
        "Exit: 0, 2 when a datagram is not hex (nothing is decoded)."));
    CommonOptions common;
    common.addTo(p, false, false);
    const QCommandLineOption from(QStringLiteral("from"), Ctl::tr("The sender the lines name (default 0.0.0.0:0)."),
                                  QStringLiteral("ADDR:PORT"), QStringLiteral("0.0.0.0:0"));
    p.addOption(from);
    p.addPositionalArgument(QStringLiteral("HEX"), Ctl::tr("A datagram, e.g. \"C1 C0 A8 01 E4 ...\"; none: standard input."), QStringLiteral("[HEX...]"));
    parseVerb(p, args, verb);
    const Format format = formatOf(p, common);
    const Destination sender = parseTo(p.value(from), QStringLiteral("--from"), 0);

    // Every datagram is read before any is decoded: a bad one refuses them all.
    QStringList texts = p.positionalArguments();
    const bool fromStdin = texts.isEmpty();
    if (fromStdin) {
        // Read whole before decoding, so bounded: far more than any capture
        // of a site's datagrams as hex.
        constexpr qint64 kMaxInput = qint64(64) << 20;
        QTextStream in(stdin);
        QString line;
        qint64 size = 0;
        while (in.readLineInto(&line)) {
            size += line.size() + 1;
            if (size > kMaxInput)
                refuse(Ctl::tr("standard input: more than %1 MiB of hex; decode it in parts").arg(kMaxInput >> 20));
            texts << line;
        }
    }
    QList<QByteArray> datagrams;
    for (int i = 0; i < texts.size(); ++i) {
        if (fromStdin && texts.at(i).trimmed().isEmpty())
            continue;
        const std::optional<QByteArray> d = parseHexInput(texts.at(i));
        if (!d || d->isEmpty())
            refuse((fromStdin ? Ctl::tr("line %1 '%2': not a datagram in hex (pairs of hex digits, blanks between "
                                        "pairs allowed)")
                              : Ctl::tr("argument %1 '%2': not a datagram in hex (pairs of hex digits, blanks "
                                        "between pairs allowed)"))
                       .arg(i + 1)
                       .arg(elided(texts.at(i))));
        datagrams << *d;
    }

    // The listener's own handling of each datagram, with every send taken:
    // the acknowledgement and reply lines show as they would.
    SharedState state;
    DatagramHandler handler(state);
    DatagramHandler::Policy policy;
    policy.decodeAll = true;
    handler.setPolicy(policy);
    const std::optional<Ipv4> senderAddress = Ipv4::parse(sender.address);
    const Peer peer{senderAddress.value_or(Ipv4()), quint16(sender.port)};
    Handled handled;
    RecordBuffer one;
    const timespec received = {};   // no time: nothing was received now
    ReportLines lines;
    lines.fault = true;
    for (const QByteArray &d : datagrams) {
        handler.handle(d, peer, handled);
        one.clear();
        one.append(handled, d, received);
        const RecordView record = *one.begin();
        if (format == Format::Json) {
            Out::json(reportJson(record, &handled.frame, QString()));
        } else {
            for (const QString &line : reportLines(record, &handled.frame, lines))
                Out::line(line);
        }
    }
    return Exit::kOk;
}
