/*
 * Turns a packet capture into a timed list of card reports and chooses the address at which each
 * captured reader is simulated. Reading unwraps every packet from link layer to IPv4 to UDP,
 * decodes the payload and keeps the card reports, skipping whatever fails a step. A reader is told
 * apart by its sending address and port, and reports refer to it by its index in the readers list.
 * mapReaders answers in that same order, so the index also finds the reader's new address, with
 * parsed mappings taking precedence over its own choices.
 */
#include "sim/replay.h"

#include "cli/cli.h"
#include "protocol/codec.h"
#include "protocol/ipv4.h"
#include "protocol/kinds.h"
#include "protocol/parse.h"
#include "sim/words.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <pcap/pcap.h>

namespace {

// The IPv4 packet in a frame of this link type; nothing when it holds none.
std::optional<QByteArray> ipPacket(int linkType, const u_char *data, quint32 size)
{
    quint32 skip = 0;
    // Reads two bytes in network order, or gives 0 when the captured bytes end too early. As 0 is
    // not the IPv4 type 0x0800, a short frame is refused without being read past its end.
    auto etherType = [&](quint32 at) { return size >= at + 2 ? (quint32(data[at]) << 8 | data[at + 1]) : 0u; };
    switch (linkType) {
    case DLT_RAW:
#ifdef DLT_IPV4
    case DLT_IPV4:
#endif
        break;
    case DLT_EN10MB:
        // The type follows two six-byte MAC addresses. A VLAN-tagged frame has its tag type here
        // instead and is left out.
        if (etherType(12) != 0x0800)
            return std::nullopt;
        skip = 14;
        break;
    case DLT_LINUX_SLL:
        if (etherType(14) != 0x0800)
            return std::nullopt;
        skip = 16;
        break;
#ifdef DLT_LINUX_SLL2
    case DLT_LINUX_SLL2:
        if (etherType(0) != 0x0800)
            return std::nullopt;
        skip = 20;
        break;
#endif
    case DLT_NULL:
    case DLT_LOOP:
        // The address family, in the writer's or network byte order: 2 is IPv4.
        if (size < 4 || !((data[0] == 2 && data[3] == 0) || (data[0] == 0 && data[3] == 2)))
            return std::nullopt;
        skip = 4;
        break;
    default:
        return std::nullopt;
    }
    // Besides refusing an empty packet, this keeps the unsigned subtraction below from wrapping.
    if (size <= skip)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(data) + skip, int(size - skip));
}

// Must list the same link types as the switch in ipPacket. A type added only here would pass the
// check on opening, and then each of its packets would be dropped.
bool knownLinkType(int linkType)
{
    switch (linkType) {
    case DLT_RAW:
#ifdef DLT_IPV4
    case DLT_IPV4:
#endif
    case DLT_EN10MB:
    case DLT_LINUX_SLL:
#ifdef DLT_LINUX_SLL2
    case DLT_LINUX_SLL2:
#endif
    case DLT_NULL:
    case DLT_LOOP:
        return true;
    default:
        return false;
    }
}

struct Udp
{
    Destination from, to;
    QByteArray payload;
};

// A whole UDP datagram over IPv4 (no fragment); nothing for anything else.
std::optional<Udp> udpOf(const QByteArray &ip)
{
    const auto byte = [&](int i) { return quint8(ip.at(i)); };
    // The size test comes first because at() needs a valid index, and the reads down to byte 9
    // rely on these 20 bytes.
    if (ip.size() < 20 || (byte(0) >> 4) != 4)
        return std::nullopt;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
    const int headerSize = (byte(0) & 0x0F) * 4;
    const int total = byte(2) << 8 | byte(3);
    // The mask drops the don't-fragment bit but keeps more-fragments and the offset. Bytes 40 00
    // are thus a whole datagram, while 20 00 are a first fragment.
    const bool fragment = ((byte(6) & 0x3F) << 8 | byte(7)) != 0;
    // Protocol 17 is UDP. A packet cut short by the capture is refused, but one longer than its
    // stated total is accepted, since Ethernet pads short frames. Passing this also guarantees
    // that the eight UDP header bytes are there to read.
    if (byte(9) != 17 || headerSize < 20 || fragment || total < headerSize + 8 || ip.size() < total)
        return std::nullopt;
    const int udpLength = byte(headerSize + 4) << 8 | byte(headerSize + 5);
    if (udpLength < 8 || headerSize + udpLength > total)
        return std::nullopt;
    Udp u;
    u.from = {Ipv4::fromBytes(ip.mid(12, 4)).text(), byte(headerSize) << 8 | byte(headerSize + 1)};
    u.to = {Ipv4::fromBytes(ip.mid(16, 4)).text(), byte(headerSize + 2) << 8 | byte(headerSize + 3)};
    // The length comes from the UDP header and not from the end of the buffer, which keeps link
    // padding out of the payload.
    u.payload = ip.mid(headerSize + 8, udpLength - 8);
    return u;
}

} // namespace

std::optional<ReplayCapture> readReplayCapture(const QString &path, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        *error = Sim::tr("%1: no such file").arg(path);
        return std::nullopt;
    }
    char why[PCAP_ERRBUF_SIZE] = {};
    // With this precision libpcap scales the times of microsecond files too, so tv_usec holds
    // nanoseconds whichever kind of file was opened. The time computation in the loop depends on
    // it.
    pcap_t *pcap = pcap_open_offline_with_tstamp_precision(path.toLocal8Bit().constData(),
                                                           PCAP_TSTAMP_PRECISION_NANO, why);
    if (!pcap) {
        *error = Sim::tr("%1: not a capture file, or a damaged one (%2)").arg(path, QString::fromLocal8Bit(why));
        return std::nullopt;
    }
    // Closes the capture on every way out below, the error returns included.
    struct Close { pcap_t *p; ~Close() { pcap_close(p); } } close{pcap};
    const int linkType = pcap_datalink(pcap);
    if (!knownLinkType(linkType)) {
        const char *link = pcap_datalink_val_to_name(linkType);
        *error = Sim::tr("%1: a capture of link type %2, which carries no IPv4 datagrams of readers")
                     .arg(path, link ? QString::fromLatin1(link) : QString::number(linkType));
        return std::nullopt;
    }

    ReplayCapture out;
    quint64 udp = 0, ours = 0;
    qint64 firstNs = -1;
    QHash<QString, int> readerOf;                 // "ADDR:PORT" -> index
    QHash<quint64, ScriptedReport> lastOfPacket;  // reader << 16 | packet -> its report
    QSet<quint32> cards;
    for (;;) {
        pcap_pkthdr *header = nullptr;
        const u_char *data = nullptr;
        const int got = pcap_next_ex(pcap, &header, &data);
        // For a file, -2 means the end was reached; other negative values are read errors and
        // discard what was gathered so far.
        if (got == PCAP_ERROR_BREAK || got == -2)
            break;
        if (got < 0) {
            *error = Sim::tr("%1: damaged after %2 packet(s): %3")
                         .arg(path)
                         .arg(out.packets)
                         .arg(QString::fromLocal8Bit(pcap_geterr(pcap)));
            return std::nullopt;
        }
        if (got == 0)
            continue;
        ++out.packets;
        // caplen is the number of bytes really stored, which can be less than the packet had on
        // the wire.
        const std::optional<QByteArray> ip = ipPacket(linkType, data, header->caplen);
        const std::optional<Udp> u = ip ? udpOf(*ip) : std::nullopt;
        if (!u)
            continue;
        ++udp;
        const DecodedFrame f = decodeFrame(u->payload);
        if (!f.ok())
            continue;
        ++ours;
        const CardReport *report = std::get_if<CardReport>(&f.frame);
        // The index is checked here because it later selects a slot in kinds.
        if (!report || reportKindIndex(report->kind) < 0)
            continue;
        const qint64 ns = qint64(header->ts.tv_sec) * 1000000000LL + qint64(header->ts.tv_usec);
        // Time zero is the first card report, so other traffic before it adds no delay to the
        // replay.
        if (firstNs < 0) {
            firstNs = ns;
            out.host = u->to.text();
        }
        const QString at = u->from.text();
        int reader = readerOf.value(at, -1);
        if (reader < 0) {
            reader = out.readers.size();
            readerOf.insert(at, reader);
            out.readers << ReplayCapture::Reader{u->from, report->deviceNo, 0};
        }
        ScriptedReport s;
        // A packet stamped earlier than the first report is put at 0; a negative difference would
        // become a huge unsigned time.
        s.atNs = quint64(std::max<qint64>(0, ns - firstNs));
        s.reader = quint32(reader);
        s.kind = report->kind;
        s.card = report->cardNumber;
        // The same header and card again within a minute: a repeat.
        const quint64 key = quint64(reader) << 16 | report->packet;
        const auto before = lastOfPacket.constFind(key);
        // A repeat does not refresh the stored report, so the minute runs from the one that was
        // kept. With the same report at 0, 40 and 70 seconds, the second is left out and the third
        // is played again.
        if (before != lastOfPacket.constEnd() && before->kind == s.kind && before->card == s.card
            && s.atNs - before->atNs < 60ull * 1000000000ull) {
            ++out.repeats;
            continue;
        }
        lastOfPacket.insert(key, s);
        ++out.readers[reader].reports;
        ++out.kinds[size_t(reportKindIndex(s.kind))];
        cards.insert(s.card);
        out.reports << s;
    }
    // The counters show how far any packet got through the decoding, and the first one at zero
    // picks the message.
    if (out.reports.isEmpty()) {
        if (udp == 0)
            *error = Sim::tr("%1 holds no UDP datagram (%2 packet(s)): not a capture of readers").arg(path).arg(out.packets);
        else if (ours == 0)
            *error = Sim::tr("%1 holds %2 UDP datagram(s), none of them of the readers' protocol: a capture of "
                             "another protocol")
                         .arg(path)
                         .arg(udp);
        else
            *error = Sim::tr("%1 holds %2 datagram(s) of the readers' protocol but no card report from a reader: "
                             "nothing to replay")
                         .arg(path)
                         .arg(ours);
        return std::nullopt;
    }
    // Ordering by time lets spanSeconds take the last report as the end. The sort is stable so
    // that reports with equal times, such as those put at 0, stay in capture order.
    std::stable_sort(out.reports.begin(), out.reports.end(),
                     [](const ScriptedReport &a, const ScriptedReport &b) { return a.atNs < b.atNs; });
    out.cards = cards.size();
    return out;
}

std::optional<ReplayMapping> ReplayMapping::parse(const QString &text, QString *error)
{
    const int eq = text.indexOf(QLatin1Char('='));
    const auto side = [](const QString &t) -> std::optional<Destination> {
        const std::optional<Destination> d = parseAddressAndPort(t.trimmed(), 0);
        return d;
    };
    // Requiring a position above 0 refuses both a missing equals sign (-1) and an empty left side.
    const std::optional<Destination> from = eq > 0 ? side(text.left(eq)) : std::nullopt;
    const std::optional<Destination> to = eq > 0 ? side(text.mid(eq + 1)) : std::nullopt;
    if (!from || !to) {
        *error = Sim::tr("'%1' is not FROM=TO, each ADDR or ADDR:PORT (e.g. 192.168.1.50=127.0.0.5)").arg(text);
        return std::nullopt;
    }
    return ReplayMapping{*from, *to};
}

QVector<Destination> mapReaders(const QVector<ReplayCapture::Reader> &readers, const QVector<ReplayMapping> &maps)
{
    QVector<Destination> out(readers.size());
    QVector<bool> placed(readers.size(), false);
    QSet<QString> taken;
    // Mapped and loopback readers are all placed before any address is handed out, so a chosen
    // address cannot collide with that of a reader further down the list.
    for (int i = 0; i < readers.size(); ++i) {
        const Destination &at = readers.at(i).at;
        // The first matching rule wins, so a rule for one port has to stand before a rule for the
        // whole address to have effect.
        for (const ReplayMapping &m : maps) {
            if (m.from.address != at.address || (m.from.port != 0 && m.from.port != at.port))
                continue;
            out[i] = {m.to.address, m.to.port ? m.to.port : at.port};
            placed[i] = true;
            break;
        }
        if (!placed[i] && at.address.startsWith(QLatin1String("127."))) {
            out[i] = at;
            placed[i] = true;
        }
        if (placed[i])
            taken.insert(out[i].text());
    }
    quint32 next = Ipv4::parse(QStringLiteral("127.0.0.5"))->value();
    for (int i = 0; i < readers.size(); ++i) {
        if (placed[i])
            continue;
        for (;; ++next) {
            const Destination d{Ipv4::fromValue(next).text(), readers.at(i).at.port};
            if (!taken.contains(d.text())) {
                out[i] = d;
                taken.insert(d.text());
                ++next;
                break;
            }
        }
    }
    return out;
}
