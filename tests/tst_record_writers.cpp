// The capture file and the full log without sockets: what they write, read
// back with libpcap and as text, and what they do when the disk refuses.
#include "record/capturefile.h"
#include "record/handover.h"
#include "record/linelog.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <pcap/pcap.h>
#include <sys/resource.h>

namespace {

// Drives the capture file, the line log and the queue HandOver directly, with no socket involved.
// The file tests open a writer inside a block, feed it and let the end of the block destroy it;
// only then do they read the file back, so everything accepted must be on disk by that time.
// Captures are read through libpcap and taken apart at fixed IPv4 and UDP offsets, logs as text.
// Full disks are imitated with /dev/full and with a file size limit, which holds for the whole
// process while its object lives. The queue is tested alone, in one thread.
sockaddr_in address(const char *ip, quint16 port)
{
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, ip, &sa.sin_addr);
    return sa;
}

struct Packet
{
    // Nanoseconds since the epoch, the unit nowNs() gives, so the two can be compared directly.
    qint64 ns = 0;
    QByteArray bytes;   // from the IPv4 header on
};

// Every packet of a capture file; false (with libpcap's reason) when it does
// not open or ends in the middle of a packet.
bool readCapture(const QString &path, QVector<Packet> *packets, int *linkType, QString *why)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    // With nanosecond precision asked for, libpcap puts nanoseconds into ts.tv_usec, whatever the
    // field's name says.
    pcap_t *p = pcap_open_offline_with_tstamp_precision(QFile::encodeName(path).constData(),
                                                        PCAP_TSTAMP_PRECISION_NANO, error);
    if (!p) {
        *why = QString::fromLocal8Bit(error);
        return false;
    }
    *linkType = pcap_datalink(p);
    pcap_pkthdr *header;
    const u_char *data;
    int rc;
    // pcap_next_ex gives 1 for a packet, PCAP_ERROR_BREAK at the proper end of the file and
    // PCAP_ERROR for a damaged or cut one.
    while ((rc = pcap_next_ex(p, &header, &data)) == 1) {
        // caplen is what the file holds, len what the packet had; they differ when a packet was
        // stored shortened.
        if (header->caplen != header->len) {
            *why = QStringLiteral("packet %1 cut in the file").arg(packets->size() + 1);
            pcap_close(p);
            return false;
        }
        // The bytes are copied because libpcap may reuse its buffer at the next read.
        packets->append({qint64(header->ts.tv_sec) * 1000000000 + header->ts.tv_usec,
                         QByteArray(reinterpret_cast<const char *>(data), int(header->caplen))});
    }
    // The error text belongs to the handle, so it is fetched before pcap_close.
    if (rc != PCAP_ERROR_BREAK)
        *why = QString::fromLocal8Bit(pcap_geterr(p));
    pcap_close(p);
    return rc == PCAP_ERROR_BREAK;
}

// Two bytes in network order, high byte first: 99 01 gives 39169. The quint8 casts keep a byte of
// 80 or more from being extended as a negative number.
quint16 be16(const QByteArray &b, int at)
{
    return quint16(quint8(b.at(at)) << 8 | quint8(b.at(at + 1)));
}

// The four address bytes from offset `at` as dotted text; the casts make each one a number from 0
// to 255.
QString ipText(const QByteArray &b, int at)
{
    return QStringLiteral("%1.%2.%3.%4").arg(quint8(b.at(at))).arg(quint8(b.at(at + 1))).arg(quint8(b.at(at + 2)))
        .arg(quint8(b.at(at + 3)));
}

qint64 nowNs()
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Collects the problems a writer reports, from its thread.
struct Problems
{
    // Guards texts, which the writer's thread appends to and the test reads.
    QMutex lock;
    QStringList texts;
    // The function returned holds a pointer to this object, so the object must outlive the writer
    // it is given to.
    std::function<void(const QString &)> sink()
    {
        return [this](const QString &t) {
            QMutexLocker l(&lock);
            texts << t;
        };
    }
    // Returns a copy made under the lock, which stays valid while more problems come in.
    QStringList all()
    {
        QMutexLocker l(&lock);
        return texts;
    }
};

// Files may grow to `bytes` at most in this process while it lives; a write
// past that fails with EFBIG instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The signal is ignored before the limit goes down; its default action would end the
        // process at the first write past the limit.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = m_old;
        // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
        // limit again without privileges.
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        // Limit first, handler second: the other way round the lowered limit would for a moment
        // meet the default action again.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old;
    void (*m_oldHandler)(int);
};

} // namespace

class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    void captureHoldsEachDatagramAsIpv4Udp_data();
    void captureHoldsEachDatagramAsIpv4Udp();
    void logKeepsOrderTimesAndLineBreaks();
    void unwritableFileIsRefusedAtOpen_data();
    void unwritableFileIsRefusedAtOpen();
    void fullDiskKeepsWholeRecordsAndSaysSoOnce_data();
    void fullDiskKeepsWholeRecordsAndSaysSoOnce();
    void fullQueueDropsAndCounts();

private:
    // Shared by all tests and removed with the object; each test uses file names of its own.
    QTemporaryDir m_dir;
};

void TestRecording::captureHoldsEachDatagramAsIpv4Udp_data()
{
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<int>("peerPort");
    QTest::addColumn<QByteArray>("payload");
    // The peer is the source of a received datagram and the destination of a sent one.
    QTest::newRow("a card report received") << false << "127.0.0.5" << 39169
                                            << QByteArray::fromHex("C17F000005050001000012345678");
    QTest::newRow("a search broadcast sent") << true << "255.255.255.255" << 39169 << QByteArray::fromHex("A6");
    // No payload still makes a packet: 28 bytes of headers and nothing after them.
    QTest::newRow("an empty datagram") << false << "10.1.2.3" << 40000 << QByteArray();
    QTest::newRow("a datagram larger than the listener's buffer") << true << "192.168.0.200" << 1
                                                                  << QByteArray(3000, '\x5A');
}

void TestRecording::captureHoldsEachDatagramAsIpv4Udp()
{
    QFETCH(bool, sent);
    QFETCH(QString, peer);
    QFETCH(int, peerPort);
    QFETCH(QByteArray, payload);
    // Every row uses the same name and then expects one packet, so opening has to start the file
    // afresh.
    const QString path = m_dir.filePath(QStringLiteral("one.pcap"));
    QString error;
    // This time and the one after the block enclose the packet's time stamp.
    const qint64 before = nowNs();
    {
        auto capture = CaptureFile::open(path, nullptr, &error);
        QVERIFY2(capture, qPrintable(error));
        // No socket: the local side is unknown, 0.0.0.0 port 0.
        capture->datagram(sent ? DatagramTap::Sent : DatagramTap::Received, -1, payload.constData(), payload.size(),
                          address(peer.toLatin1().constData(), quint16(peerPort)));
    }
    const qint64 after = nowNs();
    QVector<Packet> packets;
    int link = 0;
    QVERIFY2(readCapture(path, &packets, &link, &error), qPrintable(error));
    // The packets start with the IPv4 header, with no link header before it, so the offsets below
    // count from 0.
    QCOMPARE(link, DLT_IPV4);
    QCOMPARE(packets.size(), 1);
    const QByteArray &ip = packets.first().bytes;
    QVERIFY(packets.first().ns >= before && packets.first().ns <= after);
    // 20 bytes of IPv4 header and 8 of UDP come before the payload: 14 bytes of payload make a
    // packet of 42.
    QCOMPARE(ip.size(), 28 + payload.size());
    // Version 4 and a header of five 32-bit words. With no options, UDP starts at 20 and the
    // payload at 28.
    QCOMPARE(quint8(ip.at(0)), quint8(0x45));
    QCOMPARE(int(be16(ip, 2)), 28 + payload.size());
    // 17 is the protocol number of UDP.
    QCOMPARE(quint8(ip.at(9)), quint8(17));
    // A header whose checksum is right sums to FFFF.
    quint32 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum += be16(ip, i);
    // Carries above 16 bits are added back in at the bottom: 2FFFD becomes FFFD + 2 = FFFF.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    QCOMPARE(sum, quint32(0xFFFF));
    const QString src = ipText(ip, 12), dst = ipText(ip, 16);
    const int sport = be16(ip, 20), dport = be16(ip, 22);
    QCOMPARE(sent ? dst : src, peer);
    QCOMPARE(sent ? dport : sport, peerPort);
    QCOMPARE(sent ? src : dst, QStringLiteral("0.0.0.0"));
    // The UDP length counts its own 8 bytes of header as well as the payload.
    QCOMPARE(int(be16(ip, 24)), 8 + payload.size());
    QCOMPARE(ip.mid(28), payload);
}

void TestRecording::logKeepsOrderTimesAndLineBreaks()
{
    const QString path = m_dir.filePath(QStringLiteral("lines.log"));
    const QStringList lines{QStringLiteral("Socket is bind to :127.0.0.1:39169"),
                            QStringLiteral("数据解析：读IC卡号标识：C1，设备IP：127.0.0.5"),
                            QStringLiteral("two\nlines and a\rreturn"), QString()};
    QString error;
    // One millisecond of slack here and after the block, since the times in the log are no finer
    // than that.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    {
        auto log = LineLog::open(path, nullptr, &error);
        QVERIFY2(log, qPrintable(error));
        // 500 rounds of four lines make 2000 records, added as fast as the loop runs.
        for (int round = 0; round < 500; ++round)
            for (const QString &line : lines)
                log->add(line);
    }
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> written = file.readAll().split('\n');
    // Each record ends in a line break, so the split yields one more piece than there are records,
    // and that last piece is empty.
    QCOMPARE(written.size(), 500 * lines.size() + 1);
    QVERIFY(written.last().isEmpty());
    // Date and time with milliseconds and offset, one blank, then the text, which may be empty as
    // it is for the fourth line.
    const QRegularExpression timed(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d) (.*)$"));
    QDateTime last = before;
    for (int i = 0; i < written.size() - 1; ++i) {
        const QRegularExpressionMatch m = timed.match(QString::fromUtf8(written.at(i)));
        QVERIFY2(m.hasMatch(), written.at(i).constData());
        const QDateTime at = QDateTime::fromString(m.captured(1), Qt::ISODateWithMs);
        // Times may repeat, as many lines fall into one millisecond, but must not go back.
        QVERIFY2(at.isValid() && at >= last && at <= after, written.at(i).constData());
        // The offset written is the local one of that moment.
        QCOMPARE(at.offsetFromUtc(), at.toLocalTime().offsetFromUtc());
        last = at;
        QString expected = lines.at(i % lines.size());
        // Line breaks inside a text are written as a backslash and a letter, so one record stays
        // one line in the file and the count above holds.
        expected.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        QCOMPARE(m.captured(2), expected);
    }
}

void TestRecording::unwritableFileIsRefusedAtOpen_data()
{
    QTest::addColumn<bool>("capture");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("capture into a missing folder") << true << "/nonexistent-folder/x.pcap" << "No such file or directory";
    QTest::newRow("log into a missing folder") << false << "/nonexistent-folder/x.log" << "No such file or directory";
    // The capture writes its file header at once.
    QTest::newRow("capture onto a full disk") << true << "/dev/full" << "No space left on device";
    QTest::newRow("capture onto a folder") << true << "/tmp" << "Is a directory";
}

void TestRecording::unwritableFileIsRefusedAtOpen()
{
    QFETCH(bool, capture);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QString error;
    // A writer that did open is destroyed again at the end of this statement; just whether it
    // opened is kept.
    const bool opened = capture ? bool(CaptureFile::open(path, nullptr, &error)) : bool(LineLog::open(path, nullptr, &error));
    QVERIFY(!opened);
    // The reason is the system's text alone, without the path.
    QCOMPARE(error, reason);
}

void TestRecording::fullDiskKeepsWholeRecordsAndSaysSoOnce_data()
{
    QTest::addColumn<bool>("capture");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("limit");   // bytes a file may grow to; 0: none
    QTest::newRow("capture on a disk that fills") << true << "filling.pcap" << 20000;
    QTest::newRow("log on a disk that fills") << false << "filling.log" << 20000;
    // Opening succeeds here, since the log writes nothing until it has lines; a capture would
    // already be refused at open.
    QTest::newRow("log on a full disk") << false << "/dev/full" << 0;
}

void TestRecording::fullDiskKeepsWholeRecordsAndSaysSoOnce()
{
    QFETCH(bool, capture);
    QFETCH(QString, path);
    QFETCH(int, limit);
    const QString file = path.startsWith(QLatin1Char('/')) ? path : m_dir.filePath(path);
    // Declared outside the block so that it is still there when the writers are destroyed.
    Problems problems;
    // Each record takes 344 bytes in the file: 16 of record header, 28 of IPv4 and UDP, 300 of
    // payload. After the 24-byte file header 58 of them fit into 20000 bytes, and 120 are sent.
    const QByteArray payload(300, '\x11');
    // With 29 characters of time, a blank and the line break a record is 181 bytes. 110 fit into
    // 20000 and 120 are added, so a shorter line or fewer rounds could leave the limit unreached.
    const QString line(150, QLatin1Char('x'));
    QString error;
    {
        // Declared before the writers and therefore destroyed after them: their last write still
        // meets the limit.
        std::unique_ptr<FileSizeLimit> sizeLimit;
        if (limit > 0)
            sizeLimit = std::make_unique<FileSizeLimit>(rlim_t(limit));
        std::unique_ptr<CaptureFile> cap;
        std::unique_ptr<LineLog> log;
        if (capture)
            cap = CaptureFile::open(file, problems.sink(), &error);
        else
            log = LineLog::open(file, problems.sink(), &error);
        QVERIFY2(cap || log, qPrintable(error));
        // Several writes: the first ones fit, a later one does not, and the
        // ones after it must not bring a second message.
        for (int round = 0; round < 12; ++round) {
            for (int i = 0; i < 10; ++i) {
                if (cap)
                    cap->datagram(DatagramTap::Received, -1, payload.constData(), payload.size(),
                                  address("127.0.0.5", 39169));
                else
                    log->add(line);
            }
            // Half a flush period after each round spreads the records over several writes.
            QTest::qWait(int(CaptureFile::kFlushPeriod.count()) / 2);
        }
    }
    const QStringList said = problems.all();
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(file) && said.first().contains(QStringLiteral("writing failed")),
             qPrintable(said.first()));
    // There is nothing to read back from /dev/full; it delivers zero bytes without end.
    if (limit == 0)
        return;
    QVERIFY2(said.first().contains(QStringLiteral("File too large")), qPrintable(said.first()));
    if (capture) {
        QVector<Packet> packets;
        int link = 0;
        // readCapture fails on a packet cut at the end, so success shows that the failed write
        // left no partial record behind.
        QVERIFY2(readCapture(file, &packets, &link, &error), qPrintable(error));
        QVERIFY(!packets.isEmpty());
        for (const Packet &p : packets)
            QCOMPARE(p.bytes.mid(28), payload);
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // The last line is whole as well: a partly written one would lack its line break.
        QVERIFY(!text.isEmpty() && text.endsWith('\n'));
        for (const QByteArray &l : text.split('\n'))
            QVERIFY(l.isEmpty() || l.endsWith(line.toLatin1()));
    }
}

void TestRecording::fullQueueDropsAndCounts()
{
    // At most 4 records and 100 bytes; the second argument of push is the size the record counts
    // for. The four records take 40 bytes, so the fifth is refused for the count alone.
    HandOver<int> queue(4, 100);
    for (int i = 0; i < 4; ++i)
        QVERIFY(queue.push(int(i), 10));
    QVERIFY(!queue.push(99, 10));   // a fifth record
    std::vector<int> taken;
    QVERIFY(queue.take(taken, std::chrono::milliseconds(0)));
    QCOMPARE(taken, (std::vector<int>{0, 1, 2, 3}));
    // Taking the records also freed their bytes, so 60 fit again. Another 60 would make 120 and is
    // refused, while 40 make exactly 100, which is still allowed.
    QVERIFY(queue.push(5, 60));
    QVERIFY(!queue.push(6, 60));    // past the byte bound
    QVERIFY(queue.push(7, 40));
    // The refused 99 and 6. The count is read before close(), so it says nothing about pushes
    // refused afterwards.
    QCOMPARE(queue.dropped(), std::uint64_t(2));
    queue.close();
    QVERIFY(!queue.push(8, 1));
    // Closing stops new records but not the delivery of those already queued.
    QVERIFY(queue.take(taken, std::chrono::milliseconds(0)));
    // The four numbers from the first take are gone: take replaces what the vector held.
    QCOMPARE(taken, (std::vector<int>{5, 7}));
    QVERIFY(!queue.take(taken, std::chrono::milliseconds(0)));   // closed and empty: the writer ends
}

QTEST_MAIN(TestRecording)
#include "tst_record_writers.moc"
