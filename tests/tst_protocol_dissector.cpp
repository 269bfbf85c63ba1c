// The Wireshark dissector and the program say the same of every datagram.
// Every kind of the table at every length from 1 to 71 bytes, in seven
// fills (byte i = i, all zero, all one, all FF and three of random bytes:
// between them the bytes that choose a layout take their telling values), the codec's round-trip corpus whole
// and cut to every length, and every byte that is no kind, go once as a
// capture through tshark with the built dissector and once through
// `rfidctl decode --json`. Datagram by datagram they must agree on the kind
// and its name, on the verdict (the program's error, word for word, is the
// dissector's one expert info; no error, no expert info) and on the main
// values of what the program decodes. Each datagram is in the capture twice:
// on the readers' port, and on another one, where the dissector takes it by
// its first byte (its heuristic) exactly when the program decodes it.
#include "testing/codeccorpus.h"

#include "protocol/codec.h"
#include "protocol/format.h"
#include "protocol/wire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pcap/pcap.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kLongest = 71;
constexpr quint16 kPort = kReaderPort;  // the dissector's own port
constexpr quint16 kOtherPort = 40000;   // where its heuristic decides
constexpr quint8 kNoKind = 0;           // the map's key for the bytes that are no kind

struct Datagram
{
    QByteArray bytes;
    QString origin;   // which fill or corpus row, for the failure messages
};

// All datagrams of the comparison, kind by kind.
QMap<quint8, QList<Datagram>> datagrams()
{
    QMap<quint8, QList<Datagram>> out;
    int count = 0;
    const KindInfo *table = kindTable(&count);
    // Random bytes, the same in every run, reach the values a fill never
    // takes: counts of one, texts of any byte, sectors and results in range.
    const auto random = [](quint32 seed) {
        return [seed](int i) {
            quint32 x = seed ^ (quint32(i) * 2654435761u);
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return char(x >> 24);
        };
    };
    const std::pair<const char *, std::function<char(int)>> fills[] = {
        {"byte i = i", [](int i) { return char(i); }},
        {"zeros", [](int) { return char(0x00); }},
        {"ones", [](int) { return char(0x01); }},
        {"FF", [](int) { return char(0xFF); }},
        {"random, seed 1", random(1)},
        {"random, seed 2", random(2)},
        {"random, seed 3", random(3)},
    };
    for (int k = 0; k < count; ++k) {
        for (const auto &[name, fill] : fills) {
            for (int n = 1; n <= kLongest; ++n) {
                QByteArray d(n, '\0');
                d[0] = char(table[k].code);
                for (int i = 1; i < n; ++i)
                    d[i] = fill(i);
                out[table[k].code] << Datagram{d, QStringLiteral("%1, %2 bytes").arg(QLatin1String(name)).arg(n)};
            }
        }
    }
    for (const corpus::Row &row : corpus::roundTrip()) {
        const QByteArray whole = encodeFrame(row.value);
        out[row.kind] << Datagram{whole, row.name};
        for (int n = 1; n < whole.size() && n <= kLongest; ++n)
            out[row.kind] << Datagram{whole.left(n), QStringLiteral("%1, cut to %2").arg(row.name).arg(n)};
    }
    Q_ASSERT(!kindInfo(kNoKind));
    for (int code = 0; code < 256; ++code) {
        if (kindInfo(quint8(code)))
            continue;
        for (int n : {1, 2, 9, 20}) {
            QByteArray d(n, char(n));
            d[0] = char(code);
            out[kNoKind] << Datagram{d, QStringLiteral("no kind, %1 bytes").arg(n)};
        }
    }
    return out;
}

void put16(uchar *at, quint16 v)
{
    at[0] = uchar(v >> 8);
    at[1] = uchar(v & 0xFF);
}

// One capture (raw IPv4) of the datagrams, in order, each from and to the
// port given with it; the error, or empty.
QString writeCapture(const QString &path, const QList<QPair<QByteArray, quint16>> &all)
{
    pcap_t *dead = pcap_open_dead(DLT_IPV4, 65535);
    pcap_dumper_t *dumper = dead ? pcap_dump_open(dead, QFile::encodeName(path).constData()) : nullptr;
    if (!dumper) {
        const QString error = dead ? QString::fromLocal8Bit(pcap_geterr(dead)) : QStringLiteral("pcap_open_dead");
        if (dead)
            pcap_close(dead);
        return error;
    }
    constexpr int kHeaders = 28;
    std::vector<uchar> packet;
    for (int i = 0; i < all.size(); ++i) {
        const QByteArray &d = all.at(i).first;
        const quint16 port = all.at(i).second;
        packet.assign(kHeaders, 0);
        packet.insert(packet.end(), d.constBegin(), d.constEnd());
        uchar *ip = packet.data();
        ip[0] = 0x45;
        put16(ip + 2, quint16(packet.size()));
        ip[8] = 64;
        ip[9] = 17;   // UDP
        const uchar addresses[8] = {192, 0, 2, 10, 192, 0, 2, 20};
        std::memcpy(ip + 12, addresses, 8);
        quint32 sum = 0;
        for (int j = 0; j < 20; j += 2)
            sum += quint32(ip[j] << 8 | ip[j + 1]);
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        put16(ip + 10, quint16(~sum));
        put16(ip + 20, port);
        put16(ip + 22, port);
        put16(ip + 24, quint16(8 + d.size()));
        pcap_pkthdr header = {};
        header.ts.tv_sec = i;
        header.caplen = header.len = bpf_u_int32(packet.size());
        pcap_dump(reinterpret_cast<u_char *>(dumper), &header, packet.data());
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
    return QString();
}

// What one side says of one datagram, as comparable texts.
struct Said
{
    QString kind;       // two upper-case hex digits
    QString name;       // the kind's name; tshark: its Info column, which starts with it
    QString verdict;    // the program's error; tshark: its expert infos
    QMap<QString, QString> values;
    bool taken = true;  // tshark, on another port: whether the dissector took it
};

// The main values, by the program's JSON key and the dissector's field.
struct Value
{
    const char *json;   // "reader.ip": a key of the object under "reader"
    const char *field;  // after "rfidreader."
    QString (*fromTshark)(const QString &);
    const char *only = nullptr;   // the one kind whose value this is, when the key serves two
};

QString asIs(const QString &v) { return v; }
QString upperHex(const QString &v) { return v.toUpper(); }
QString kindByte(const QString &v) { return v.mid(2).toUpper(); }   // 0xc1
QString dashedHex(const QString &v)                                  // 00:11:22 or 001122
{
    QString bytes = v.toUpper().remove(QLatin1Char(':'));
    for (int i = bytes.size() - 2; i > 0; i -= 2)
        bytes.insert(i, QLatin1Char('-'));
    return bytes;
}

const QList<Value> &values()
{
    static const QList<Value> v = {
        {"device_no", "devno", asIs},
        {"packet", "packet", asIs},
        {"card", "card.hex", asIs},
        {"card_decimal", "card.dec", asIs},
        {"hardware_serial", "serial", upperHex},
        {"address", "ip", asIs},
        {"sector", "sector", asIs},
        {"result", "result", asIs},
        // C3's data is its joined transfer, which no single packet shows.
        {"data", "sector_data", upperHex, "C5"},
        {"command", "answered", kindByte},
        {"reader.device_no", "devno", asIs},
        {"reader.ip", "ip", asIs},
        {"reader.mask", "mask", asIs},
        {"reader.port", "port", asIs},
        {"reader.gateway", "gateway", asIs},
        {"reader.gateway_mac", "gateway.mac", dashedHex},
        {"reader.server", "server", asIs},
        {"reader.server_mac", "server.mac", dashedHex},
        {"reader.flags", "flags", asIs},
        {"reader.flags_value", "flags.value", asIs},
        {"reader.factory_serial", "factory_serial", dashedHex},
        {"reader.mac", "mac.stc", asIs},
        {"reader.hardware_serial", "serial", upperHex},
        {"reader.hc_mac", "mac.ch", asIs},
    };
    return v;
}

QString jsonText(const QJsonValue &v)
{
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

Said fromJson(const QJsonObject &o)
{
    Said s;
    s.kind = o.value(QStringLiteral("kind")).toString();
    s.name = o.value(QStringLiteral("kind_name")).toString();
    s.verdict = o.value(QStringLiteral("error")).toString();
    for (const Value &v : values()) {
        if (v.only && s.kind != QLatin1String(v.only))
            continue;
        const QStringList path = QString::fromLatin1(v.json).split(QLatin1Char('.'));
        QJsonValue at = o;
        for (const QString &key : path)
            at = at.toObject().value(key);
        if (!at.isUndefined())
            s.values[QLatin1String(v.json)] = jsonText(at);
    }
    return s;
}

// The columns of tshark's output: frame number, kind, Info, expert infos,
// then each field of a value once (tshark prints a field named twice once).
QStringList tsharkFields()
{
    QStringList f = {QStringLiteral("frame.number"), QStringLiteral("rfidreader.kind"), QStringLiteral("_ws.col.Info"),
                     QStringLiteral("_ws.expert.message")};
    for (const Value &v : values()) {
        const QString field = QStringLiteral("rfidreader.") + QLatin1String(v.field);
        if (!f.contains(field))
            f << field;
    }
    return f;
}

Said fromTshark(const QStringList &cells)
{
    static const QStringList columns = tsharkFields();
    Said s;
    s.kind = kindByte(cells.value(1));
    s.name = cells.value(2);
    s.verdict = cells.value(3);
    for (const Value &v : values()) {
        const QString cell = cells.value(columns.indexOf(QStringLiteral("rfidreader.") + QLatin1String(v.field)));
        if (v.only && s.kind != QLatin1String(v.only))
            continue;
        if (!cell.isEmpty())
            s.values[QLatin1String(v.json)] = v.fromTshark(cell);
    }
    return s;
}

} // namespace

class TstProtocolDissector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void agree_data();
    void agree();
    void cleanupTestCase();

private:
    QMap<quint8, QList<Datagram>> m_datagrams;
    QMap<quint8, QList<Said>> m_program;
    QMap<quint8, QList<Said>> m_dissector;
    QMap<quint8, QList<Said>> m_heuristic;
    int m_compared = 0;
    int m_tooShort = 0;
    int m_disagreeing = 0;
};

void TstProtocolDissector::initTestCase()
{
    m_datagrams = datagrams();
    QList<QByteArray> all;
    for (const QList<Datagram> &kind : qAsConst(m_datagrams))
        for (const Datagram &d : kind)
            all << d.bytes;
    QList<QPair<QByteArray, quint16>> packets;
    for (const quint16 port : {kPort, kOtherPort})
        for (const QByteArray &d : qAsConst(all))
            packets << qMakePair(d, port);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString capture = dir.filePath(QStringLiteral("all.pcap"));
    const QString error = writeCapture(capture, packets);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // tshark with the built dissector, and nothing of this user's Wireshark
    // set-up (preferences, disabled protocols, personal plugins).
    QProcess tshark;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("home")));
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("WIRESHARK_CONFIG_DIR"), dir.filePath(QStringLiteral("home")));
    tshark.setProcessEnvironment(env);
    QStringList args = {QStringLiteral("-n"), QStringLiteral("-X"), QStringLiteral("lua_script:" RFIDREADER_LUA),
                        QStringLiteral("-r"), capture, QStringLiteral("-T"), QStringLiteral("fields"),
                        QStringLiteral("-E"), QStringLiteral("separator=/t"), QStringLiteral("-E"),
                        QStringLiteral("occurrence=a"), QStringLiteral("-E"), QStringLiteral("aggregator=|"),
                        QStringLiteral("-E"), QStringLiteral("quote=n")};
    for (const QString &f : tsharkFields())
        args << QStringLiteral("-e") << f;
    tshark.start(QStringLiteral("tshark"), args);
    QVERIFY2(tshark.waitForFinished(120000), "tshark did not finish");
    const QString errors = QString::fromLocal8Bit(tshark.readAllStandardError());
    QVERIFY2(tshark.exitStatus() == QProcess::NormalExit && tshark.exitCode() == 0, qPrintable(errors));
    QVERIFY2(!errors.contains(QLatin1String("Lua"), Qt::CaseInsensitive), qPrintable(errors));
    const QStringList lines = QString::fromUtf8(tshark.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                                    Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), packets.size());

    // rfidctl, one datagram a line, each after a datagram of no kind with
    // another header, so that none is taken for a repeat of the one before.
    QByteArray input;
    const QByteArray other = "00FFFFFFFFFFFFFFFF\n";
    for (const QByteArray &d : qAsConst(all))
        input += other + d.toHex() + '\n';
    QProcess ctl;
    ctl.start(QStringLiteral(RFIDCTL_PATH), {QStringLiteral("decode"), QStringLiteral("--json")});
    QVERIFY(ctl.waitForStarted());
    ctl.write(input);
    ctl.closeWriteChannel();
    QVERIFY2(ctl.waitForFinished(120000), "rfidctl decode did not finish");
    // Most of these datagrams are no frame of their kind, and decode says so
    // in its exit code.
    QVERIFY2(ctl.exitStatus() == QProcess::NormalExit && ctl.exitCode() == 1, ctl.readAllStandardError().constData());
    const QList<QByteArray> output = ctl.readAllStandardOutput().split('\n');
    QList<QJsonObject> records;
    for (int i = 1; i < output.size(); i += 2)   // every other line answers a datagram between
        records << QJsonDocument::fromJson(output.at(i)).object();
    QCOMPARE(records.size(), all.size());

    int at = 0;
    for (auto k = m_datagrams.cbegin(); k != m_datagrams.cend(); ++k) {
        for (int i = 0; i < k.value().size(); ++i, ++at) {
            m_program[k.key()] << fromJson(records.at(at));
            m_dissector[k.key()] << fromTshark(lines.at(at).split(QLatin1Char('\t')));
            Said other = fromTshark(lines.at(all.size() + at).split(QLatin1Char('\t')));
            other.taken = !lines.at(all.size() + at).section(QLatin1Char('\t'), 1, 1).isEmpty();
            m_heuristic[k.key()] << other;
        }
    }
}

void TstProtocolDissector::agree_data()
{
    QTest::addColumn<int>("kind");
    int count = 0;
    const KindInfo *table = kindTable(&count);
    for (int i = 0; i < count; ++i)
        QTest::addRow("%s %s", qPrintable(kindText(table[i].code)), table[i].name) << int(table[i].code);
    QTest::newRow("bytes that are no kind") << int(kNoKind);
}

void TstProtocolDissector::agree()
{
    QFETCH(int, kind);
    const QList<Datagram> &sent = m_datagrams.value(quint8(kind));
    const QList<Said> &program = m_program.value(quint8(kind));
    const QList<Said> &dissector = m_dissector.value(quint8(kind));
    const QList<Said> &heuristic = m_heuristic.value(quint8(kind));
    QVERIFY(!sent.isEmpty());
    QStringList disagreements;
    for (int i = 0; i < sent.size(); ++i) {
        const Said &p = program.at(i);
        const Said &d = dissector.at(i);
        QStringList what;
        if (p.kind != d.kind)
            what << QStringLiteral("kind %1 / %2").arg(p.kind, d.kind);
        // The Info column: the name, then what it shows of the datagram; of
        // a byte that is no kind, the words that say so.
        const bool named = p.name.isEmpty() ? d.name == p.verdict
                                            : d.name == p.name || d.name.startsWith(p.name + QLatin1String(", "))
                                                  || d.name.startsWith(p.name + QLatin1String(" ["));
        if (!named)
            what << QStringLiteral("name \"%1\" / Info \"%2\"").arg(p.name, d.name);
        if (heuristic.at(i).taken != p.verdict.isEmpty())
            what << QStringLiteral("on another port %1").arg(heuristic.at(i).taken ? QStringLiteral("taken")
                                                                                     : QStringLiteral("not taken"));
        if (p.verdict != d.verdict)
            what << QStringLiteral("verdict \"%1\" / \"%2\"").arg(p.verdict, d.verdict);
        // The values of what the program decoded (the dissector shows more).
        for (auto v = p.values.cbegin(); v != p.values.cend(); ++v) {
            if (d.values.value(v.key()) != v.value())
                what << QStringLiteral("%1 %2 / %3").arg(v.key(), v.value(), d.values.value(v.key()));
        }
        ++m_compared;
        m_tooShort += p.verdict.startsWith(faultPattern(FrameFault::TooShort).section(QLatin1Char(':'), 0, 0));
        if (!what.isEmpty()) {
            ++m_disagreeing;
            disagreements << QStringLiteral("%1 (%2): %3").arg(hexString(sent.at(i).bytes.left(24)), sent.at(i).origin,
                                                               what.join(QLatin1String("; ")));
        }
    }
    QVERIFY2(disagreements.isEmpty(),
             qPrintable(QStringLiteral("%1 of %2 datagrams disagree, the first:\n  ")
                            .arg(disagreements.size())
                            .arg(sent.size())
                            + QStringList(disagreements.mid(0, 10)).join(QLatin1String("\n  "))));
}

void TstProtocolDissector::cleanupTestCase()
{
    qInfo("%d datagrams compared (%d of them too short for their kind), %d disagreeing", m_compared, m_tooShort,
          m_disagreeing);
}

QTEST_APPLESS_MAIN(TstProtocolDissector)
#include "tst_protocol_dissector.moc"
