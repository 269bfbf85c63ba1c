// Session captures and the full log, read back the way a support engineer
// reads them: the window and simulated readers (rfidsim) play a scripted
// session with --capture and --log switched on, and tshark with the project's
// dissector must show the same card numbers, device numbers, addresses and
// texts as the program's own decoded lines in the log of the same session.
// Also: a program killed mid-session leaves files that open, and files that
// cannot be written leave the program working.
#include "record/sessionrecording.h"
#include "testing/apptest.h"
#include "testing/isolation.h"
#include "testing/simprocess.h"

#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

namespace {

constexpr int kWait = 10000;   // upper bound of every wait; they end when the condition holds
const QString kWelcome = QStringLiteral("欢迎您使用我们的网络读卡器！");

// One tshark run over a capture with the project's dissector and no user
// settings. Exit status, standard output, standard error.
struct TsharkRun
{
    int status = -1;
    QString out;
    QString err;
};

TsharkRun tshark(const QStringList &args)
{
    static QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("WIRESHARK_CONFIG_DIR"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("tshark"),
            QStringList{QStringLiteral("-n"), QStringLiteral("-X"), QStringLiteral("lua_script:" RFIDREADER_LUA)}
                + args);
    TsharkRun run;
    if (!p.waitForStarted(kWait) || !p.waitForFinished(60000))
        return run;
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

using Frame = QHash<QString, QString>;

// The given fields of every frame (all occurrences, joined by ',').
QVector<Frame> frameFields(const QString &capture, const QStringList &fields, QString *errors)
{
    QStringList args{QStringLiteral("-r"), capture, QStringLiteral("-T"), QStringLiteral("fields"),
                     QStringLiteral("-E"), QStringLiteral("separator=/t"), QStringLiteral("-E"),
                     QStringLiteral("occurrence=a"), QStringLiteral("-E"), QStringLiteral("aggregator=,"),
                     QStringLiteral("-E"), QStringLiteral("quote=n")};
    for (const QString &f : fields)
        args << QStringLiteral("-e") << f;
    const TsharkRun run = tshark(args);
    *errors = run.err;
    QVector<Frame> frames;
    if (run.status != 0) {
        *errors += QStringLiteral("\ntshark exit status %1").arg(run.status);
        return frames;
    }
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        Frame f;
        for (int i = 0; i < fields.size(); ++i)
            f.insert(fields.at(i), cells.value(i));
        frames << f;
    }
    return frames;
}

// The lines of a --log file without their times; false when a line has no
// well-formed time or the times run backwards.
bool readLog(const QString &path, QStringList *lines, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    static const QRegularExpression timed(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d) (.*)$"));
    QDateTime last;
    const QStringList raw = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < raw.size(); ++i) {
        if (i == raw.size() - 1 && raw.at(i).isEmpty())
            break;   // the file ends with its last line's break
        const QRegularExpressionMatch m = timed.match(raw.at(i));
        const QDateTime at = m.hasMatch() ? QDateTime::fromString(m.captured(1), Qt::ISODateWithMs) : QDateTime();
        if (!at.isValid() || (last.isValid() && at < last)) {
            *why = QStringLiteral("%1 line %2: %3").arg(path).arg(i + 1).arg(raw.at(i));
            return false;
        }
        last = at;
        *lines << m.captured(2);
    }
    return true;
}

// The dump after "Data：" of a send or receive line, as bytes.
QByteArray dumpedBytes(const QString &line)
{
    const int at = line.indexOf(QStringLiteral("Data："));
    return QByteArray::fromHex(line.mid(at + 5).remove(QLatin1Char(' ')).toLatin1());
}

// The program itself (rfidtool) with these options, on the offscreen platform.
class Program
{
public:
    explicit Program(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(RFIDTOOL_PATH), args);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool started() { return m_process.waitForStarted(kWait); }
    void kill()
    {
        m_process.kill();   // SIGKILL: no chance to write anything more
        m_process.waitForFinished(kWait);
    }
    QString errors()
    {
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_errors;
    }

private:
    QProcess m_process;
    QString m_errors;
};

// An IC card report as a reader at 127.0.0.9 sends it, packet number `packet`.
QByteArray cardReport(int packet)
{
    QByteArray r = QByteArray::fromHex("C17F000009090000000A0B0C0D4843000000000009");
    r[7] = char(packet & 0xFF);
    r[8] = char(packet >> 8);
    return r;
}

// Sends around the endpoint, so that nothing of this process is captured.
bool rawSend(int fd, const QByteArray &datagram, const char *address, quint16 port)
{
    sockaddr_in to;
    return toSockaddr(QString::fromLatin1(address), port, &to)
           && ::sendto(fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&to),
                       sizeof to) == datagram.size();
}

// Datagrams waiting on the socket now, without waiting for more.
int drainNow(int fd)
{
    int n = 0;
    char buffer[2048];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0)
        ++n;
    return n;
}

} // namespace

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void dissectorAgreesWithTheProgram_data();
    void dissectorAgreesWithTheProgram();
    void everyDatagramOfTheLogIsCaptured();
    void badDatagramsShowExpertInfo_data();
    void badDatagramsShowExpertInfo();
    void tsharkReportsNoLuaError();
    void logHoldsTheLinesTheWindowEmptiesAway();
    void killedProgramLeavesReadableFiles();
    void unwritableFilesLeaveTheProgramWorking_data();
    void unwritableFilesLeaveTheProgramWorking();

private:
    static QStringList tableFields();
    // The nth (from 1) frame of this kind in a capture ("window" or "reader").
    const Frame *frame(const QString &capture, const QString &kind, int nth) const;

    QTemporaryDir m_dir;
    QString m_capture;
    QString m_simCapture;
    QStringList m_log;                       // the window's, without times
    QHash<QString, QStringList> m_logs;      // "window", and the readers' "five" and "six"
    QHash<QString, QVector<Frame>> m_frames; // "window", "reader" (the first reader's)
    QString m_tsharkErrors;
};

void TestCapture::initTestCase()
{
    requireIsolatedNetwork("tst_app_capture");
    QVERIFY(QFileInfo(QStringLiteral(RFIDSIM_PATH)).isExecutable());
    QVERIFY(QFileInfo(QStringLiteral(RFIDREADER_LUA)).isReadable());
    QVERIFY(m_dir.isValid());
    m_capture = m_dir.filePath(QStringLiteral("window.pcap"));
    m_simCapture = m_dir.filePath(QStringLiteral("reader.pcap"));
    const QString logPath = m_dir.filePath(QStringLiteral("window.log"));
    const QString simLogPath = m_dir.filePath(QStringLiteral("reader.log"));
    const QString sixLogPath = m_dir.filePath(QStringLiteral("reader6.log"));
    QTemporaryFile cardFile;

    {
        // As the program's own start-up does it, from the same two options.
        const auto recording = SessionRecording::start({m_capture, logPath});
        QVERIFY(recording->capture() && recording->log());
        SharedState state;
        MainWindow window(state);
        window.record(recording.get());
        window.start(QStringList{QStringLiteral("127.0.0.1")});
        Ui_Frame *ui = window.ui();

        Sim five({"--reader", "127.0.0.5", "--card-file", writeCardFile(cardFile), "--active-sectors", "3",
                  "--repeat-ms", "5000", "--capture", m_simCapture, "--log", simLogPath});
        Sim six({"--reader", "127.0.0.6", "--no-power-on", "--repeat-ms", "5000", "--id-number", "00BC614E",
                 "--log", sixLogPath});
        QTRY_VERIFY_WITH_TIMEOUT(five.has(QStringLiteral("listening")) && six.has(QStringLiteral("listening")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(ui->tableWidget, QStringLiteral("127.0.0.5")) >= 0, kWait);   // power-on

        // The search: both readers answer.
        QTest::mouseClick(ui->PBSearch, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ui->tableWidget->rowCount(), 2, kWait);

        // Cards read and taken away, each acknowledged and the reads answered.
        five.send("ic");
        QTRY_VERIFY2_WITH_TIMEOUT(five.has(QStringLiteral("display")), qPrintable(five.dump()), kWait);
        five.send("remove");
        QTRY_VERIFY_WITH_TIMEOUT(five.has(QStringLiteral("acked"), {{"kind", "CF"}}), kWait);
        six.send("id");
        QTRY_VERIFY2_WITH_TIMEOUT(six.has(QStringLiteral("display")), qPrintable(six.dump()), kWait);
        six.send("remove");
        QTRY_VERIFY_WITH_TIMEOUT(six.has(QStringLiteral("acked"), {{"kind", "DF"}}), kWait);
        five.send("ic");
        QTRY_COMPARE_WITH_TIMEOUT(five.count(QStringLiteral("acked"), {{"kind", "C1"}}), 2, kWait);

        // The operator's commands to the first reader.
        ui->textEdit_7->setPlainText(QStringLiteral("127.0.0.5:39169"));
        ui->textEdit_8->setPlainText(QStringLiteral("00005"));
        QTest::mouseClick(ui->PBSendDispBeep, Qt::LeftButton);
        QTest::mouseClick(ui->PBSendDispSpk, Qt::LeftButton);
        QTest::mouseClick(ui->PBSendDispTTS, Qt::LeftButton);
        ui->CBSwitch->setCurrentIndex(2);
        QTest::mouseClick(ui->PBSwitchOn, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(five.has(QStringLiteral("relay"), {{"command", "78"}}), qPrintable(five.dump()), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(five.has(QStringLiteral("tts")), kWait);

        // A sector read, a write and a key change.
        ui->textEdit_3->setPlainText(QStringLiteral("0A0B0C0D"));
        ui->CBPage->setCurrentIndex(1);
        ui->CBauth->setCurrentIndex(1);
        ui->textEdit_4->setPlainText(QStringLiteral("FFFFFFFFFFFF"));
        QTest::mouseClick(ui->PBReadCard, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(five.has(QStringLiteral("sector_read"), {{"result", 0}}), kWait);
        QByteArray pattern;
        for (int i = 0; i < 48; ++i)
            pattern += char(0xA0 + i);
        ui->textEdit_5->setPlainText(hexDump(pattern));
        QTest::mouseClick(ui->PBWriteCard, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(five.has(QStringLiteral("sector_written"), {{"result", 0}}), kWait);
        ui->textEdit_6->setPlainText(QStringLiteral("A0 A1 A2 A3 A4 A5 7F 07 88 69 B0 B1 B2 B3 B4 B5"));
        ui->comboBox_3->setCurrentIndex(2);
        answerNextQuestion(QMessageBox::Yes);
        QTest::mouseClick(ui->PBChangeKey, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(five.has(QStringLiteral("keys_changed"), {{"result", 0}}), kWait);

        // Active read mode: the next card read brings sectors 4 to 6 in three C3 packets.
        ui->CBPage->setCurrentIndex(4);
        answerNextQuestion(QMessageBox::Yes);
        QTest::mouseClick(ui->PBSetRW, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(five.has(QStringLiteral("active_read"), {{"enabled", true}}), kWait);
        five.send("remove");
        QTRY_COMPARE_WITH_TIMEOUT(five.count(QStringLiteral("acked"), {{"kind", "CF"}}), 2, kWait);
        ui->textEdit_5->clear();
        five.send("ic");
        QTRY_COMPARE_WITH_TIMEOUT(five.count(QStringLiteral("send"), {{"kind", "C3"}}), 3, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!ui->textEdit_5->toPlainText().isEmpty(), kWait);

        // New network parameters for the second reader (F9), which restarts with them.
        QTableWidget *t = ui->tableWidget;
        const int row = rowOf(t, QStringLiteral("127.0.0.6"));
        t->setCurrentCell(row, 0);
        t->item(row, 0)->setText(QStringLiteral("00042"));
        QTest::mouseClick(ui->PBEditpara, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(six.has(QStringLiteral("params_changed")), qPrintable(six.dump()), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(t->rowCount(), 3, kWait);

        // A datagram cut short and one of no known kind, from a stranger
        // that sends around the endpoint: what it sends is not the window's.
        TestPeer stranger(QStringLiteral("127.0.0.9"));
        QVERIFY(stranger.ok());
        sockaddr_in to;
        QVERIFY(toSockaddr(QStringLiteral("127.0.0.1"), 39169, &to));
        for (const QByteArray &d : {QByteArray::fromHex("C17F000009"), QByteArray::fromHex("EE0102030405")})
            QCOMPARE(::sendto(stranger.fd(), d.constData(), size_t(d.size()), 0, reinterpret_cast<sockaddr *>(&to),
                              sizeof to),
                     ssize_t(d.size()));
        QTRY_VERIFY_WITH_TIMEOUT(ui->listWidget->findItems(QStringLiteral("Data：EE"), Qt::MatchContains).size() == 1,
                                 kWait);
        QTest::qWait(300);   // the last automatic replies
    }

    QString why;
    QVERIFY2(readLog(logPath, &m_log, &why), qPrintable(why));
    QVERIFY2(readLog(simLogPath, &m_logs[QStringLiteral("five")], &why), qPrintable(why));
    QVERIFY2(readLog(sixLogPath, &m_logs[QStringLiteral("six")], &why), qPrintable(why));
    m_logs[QStringLiteral("window")] = m_log;

    // Each capture read once, with every field the tests below look at.
    const QStringList fields{QStringLiteral("frame.number"), QStringLiteral("ip.src"), QStringLiteral("ip.dst"),
                             QStringLiteral("udp.srcport"), QStringLiteral("udp.dstport"),
                             QStringLiteral("udp.payload"), QStringLiteral("rfidreader.kind"),
                             QStringLiteral("_ws.expert.message")};
    for (const QString &which : {QStringLiteral("window"), QStringLiteral("reader")}) {
        QString errors;
        const QString path = which == QLatin1String("window") ? m_capture : m_simCapture;
        m_frames[which] = frameFields(path, fields + tableFields(), &errors);
        QVERIFY2(!m_frames[which].isEmpty(), qPrintable(errors));
        m_tsharkErrors += errors;
    }
    if (qEnvironmentVariableIsSet("KEEP_CAPTURE")) {
        QFile::copy(m_capture, QStringLiteral("/tmp/capture/window.pcap"));
        QFile::copy(m_simCapture, QStringLiteral("/tmp/capture/reader.pcap"));
    }
}

QStringList TestCapture::tableFields()
{
    return {QStringLiteral("rfidreader.card.hex"), QStringLiteral("rfidreader.card.dec"),
            QStringLiteral("rfidreader.devno"), QStringLiteral("rfidreader.ip"), QStringLiteral("rfidreader.packet"),
            QStringLiteral("rfidreader.mask"), QStringLiteral("rfidreader.text"), QStringLiteral("rfidreader.tts"),
            QStringLiteral("rfidreader.voice"), QStringLiteral("rfidreader.relay.number")};
}

const Frame *TestCapture::frame(const QString &capture, const QString &kind, int nth) const
{
    const QString wanted = QStringLiteral("0x") + kind.toLower();
    for (const Frame &f : m_frames.value(capture)) {
        if (f.value(QStringLiteral("rfidreader.kind")) == wanted && --nth == 0)
            return &f;
    }
    return nullptr;
}

namespace {

// Numbers compare as numbers (the log pads device and card numbers with
// zeros), byte dumps without their blanks, texts without the padding blanks
// the readers' displays get.
QString normalized(QString value)
{
    value = value.trimmed();
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok, 10);
    if (ok)
        return QString::number(number);
    static const QRegularExpression dump(QStringLiteral("^[0-9A-Fa-f]{2}( [0-9A-Fa-f]{2})*$"));
    if (dump.match(value).hasMatch())
        return value.remove(QLatin1Char(' ')).toUpper();
    return value;
}

// The first group of the pattern in the nth (from 1) line it matches.
QString nthMatch(const QStringList &lines, const QString &pattern, int nth)
{
    const QRegularExpression re(pattern);
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = re.match(line);
        if (m.hasMatch() && --nth == 0)
            return m.captured(1);
    }
    return QString();
}

} // namespace

void TestCapture::dissectorAgreesWithTheProgram_data()
{
    // A frame of a capture, picked by kind and count, and a tshark field of
    // it (the first group of `shown` in its value); the program's own
    // decoding of the same datagram, the first group of `pattern` in the
    // nth line of a log that matches it. Both must be `expected`.
    QTest::addColumn<QString>("capture");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("frameNth");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("lineNth");
    QTest::addColumn<QString>("expected");
    const QString all = QStringLiteral("(.*)");
    const QString w = QStringLiteral("window");
    const QString cap = w;
    // Card reports and the window's decoded lines.
    QTest::newRow("IC card number, hex") << cap << "C1" << 1 << "rfidreader.card.hex" << all << w
                                         << "读IC卡号标识：C1.*16进制卡号：([0-9A-F]+)" << 1 << "0A0B0C0D";
    QTest::newRow("IC card number, decimal") << cap << "C1" << 1 << "rfidreader.card.dec" << all << w
                                             << "读IC卡号标识：C1.*转10进制卡号：(\\d+)" << 1 << "218893066";
    QTest::newRow("IC card reader's device number") << cap << "C1" << 1 << "rfidreader.devno" << all << w
                                                    << "读IC卡号标识：C1.*机号：(\\d+)" << 1 << "5";
    QTest::newRow("IC card reader's address") << cap << "C1" << 1 << "rfidreader.ip" << all << w
                                              << "读IC卡号标识：C1，设备IP：([\\d.]+)" << 1 << "127.0.0.5";
    QTest::newRow("IC card packet number") << cap << "C1" << 3 << "rfidreader.packet" << all << w
                                           << "读IC卡号标识：C1.*数据包号：(\\d+)" << 3 << "5";
    QTest::newRow("IC card leaving, number") << cap << "CF" << 1 << "rfidreader.card.hex" << all << w
                                             << "IC卡离开标识：CF.*16进制卡号：([0-9A-F]+)" << 1 << "0A0B0C0D";
    QTest::newRow("IC card leaving, packet number") << cap << "CF" << 2 << "rfidreader.packet" << all << w
                                                    << "IC卡离开标识：CF.*数据包号：:?(\\d+)" << 2 << "4";
    QTest::newRow("ID card number, decimal") << cap << "D1" << 1 << "rfidreader.card.dec" << all << w
                                             << "读ID卡号标识：D1.*转10进制卡号：(\\d+)" << 1 << "1315027968";
    QTest::newRow("ID card reader's device number") << cap << "D1" << 1 << "rfidreader.devno" << all << w
                                                    << "读ID卡号标识：D1.*机号：(\\d+)" << 1 << "6";
    QTest::newRow("ID card leaving, number") << cap << "DF" << 1 << "rfidreader.card.hex" << all << w
                                             << "ID卡离开标识：DF.*16进制卡号：([0-9A-F]+)" << 1 << "00BC614E";
    // Sector reports.
    QTest::newRow("sector read reply, card") << cap << "C5" << 1 << "rfidreader.card.hex" << all << w
                                             << "读IC卡扇区标识：C5.*16进制卡号：([0-9A-F]+)" << 1 << "0A0B0C0D";
    QTest::newRow("sector read reply, reader's address") << cap << "C5" << 1 << "rfidreader.ip" << all << w
                                                         << "读IC卡扇区标识：C5，设备IP：([\\d.]+)" << 1 << "127.0.0.5";
    QTest::newRow("last of three sector data packets") << cap << "C3" << 3 << "rfidreader.packet" << all << w
                                                       << "读IC卡扇区标识：C3.*数据包号：(\\d+)" << 1 << "8";
    QTest::newRow("sector data, card") << cap << "C3" << 3 << "rfidreader.card.hex" << all << w
                                       << "读IC卡扇区标识：C3.*16进制卡号：([0-9A-F]+)" << 1 << "0A0B0C0D";
    QTest::newRow("write reply, card") << cap << "CD" << 1 << "rfidreader.card.hex" << all << w
                                       << "写IC卡扇区标识：CD.*16进制卡号：([0-9A-F]+)，写卡成功" << 1 << "0A0B0C0D";
    QTest::newRow("key change reply, device number") << cap << "CD" << 2 << "rfidreader.devno" << all << w
                                                     << "写IC卡扇区标识：CD.*机号：(\\d+).*更改卡密码成功" << 1 << "5";
    // Device information and network parameters; the second reader's own
    // log tells what it took.
    QTest::newRow("device information, address") << cap << "F2" << 1 << "rfidreader.ip" << all << w
                                                  << "FromIP：([\\d.]+):\\d+ +Data：F2" << 1 << "127.0.0.5";
    QTest::newRow("network parameters, device number") << cap << "F9" << 1 << "rfidreader.devno" << all << "six"
                                                       << "\"event\":\"params_changed\".*\"device_no\":(\\d+)" << 1
                                                       << "42";
    QTest::newRow("network parameters, mask") << cap << "F9" << 1 << "rfidreader.mask" << all << "six"
                                              << "\"event\":\"params_changed\".*\"mask\":\"([\\d.]+)\"" << 1
                                              << "255.255.255.0";
    QTest::newRow("device information after them") << cap << "F2" << 4 << "rfidreader.devno" << all << "six"
                                                   << "\"event\":\"params_changed\".*\"device_no\":(\\d+)" << 1 << "42";
    // The window's automatic reply shows the decimal card number it decoded;
    // the operator's texts arrive as the reader decodes them (GBK).
    QTest::newRow("automatic reply, card number") << cap << "5A" << 1 << "rfidreader.text" << "^卡号:(\\d+)" << w
                                                  << "读IC卡号标识：C1.*转10进制卡号：(\\d+)" << 1 << "218893066";
    QTest::newRow("automatic reply to an ID card") << cap << "5A" << 2 << "rfidreader.text" << "^卡号:(\\d+)" << w
                                                   << "读ID卡号标识：D1.*转10进制卡号：(\\d+)" << 1 << "1315027968";
    QTest::newRow("display text") << cap << "5A" << 4 << "rfidreader.text" << all << "five"
                                  << "\"command\":\"5A\".*\"text\":\"([^\"]*)\"" << 3 << kWelcome;
    QTest::newRow("TTS text") << cap << "5C" << 1 << "rfidreader.tts" << "^\\[v10\\](.*)" << "five"
                              << "\"event\":\"tts\".*\"text\":\"([^\"]*)\"" << 1 << kWelcome;
    QTest::newRow("voice codes") << cap << "5B" << 1 << "rfidreader.voice" << all << "five"
                                 << "\"codes\":\\[([\\d,]+)\\]" << 1 << "55,41,53";
    QTest::newRow("relay") << cap << "78" << 1 << "rfidreader.relay.number" << all << "five"
                           << "\"command\":\"78\".*\"relay\":(\\d+)" << 1 << "2";
    // The reader's own capture: the search as it arrived, at the broadcast address.
    QTest::newRow("search heard by the reader, from") << "reader" << "A6" << 1 << "ip.src" << all << "five"
                                                      << "\"event\":\"recv\",\"from\":\"([\\d.]+):\\d+\",\"hex\":\"A6\""
                                                      << 1 << "127.0.0.1";
    QTest::newRow("search heard by the reader, to") << "reader" << "A6" << 1 << "ip.dst" << all << "five"
                                                    << "\"broadcast\":\"([\\d.]+):" << 1 << "255.255.255.255";
    QTest::newRow("card report sent by the reader") << "reader" << "C1" << 1 << "rfidreader.card.hex" << all << "five"
                                                    << "\"event\":\"card\".*\"number\":\"([0-9A-F]+)\"" << 1
                                                    << "0A0B0C0D";
}

void TestCapture::dissectorAgreesWithTheProgram()
{
    QFETCH(QString, capture);
    QFETCH(QString, kind);
    QFETCH(int, frameNth);
    QFETCH(QString, field);
    QFETCH(QString, shown);
    QFETCH(QString, log);
    QFETCH(QString, pattern);
    QFETCH(int, lineNth);
    QFETCH(QString, expected);
    const Frame *f = frame(capture, kind, frameNth);
    QVERIFY2(f, qPrintable(QStringLiteral("no %1 frame #%2 in the %3 capture").arg(kind).arg(frameNth).arg(capture)));
    const QRegularExpressionMatch m = QRegularExpression(shown).match(f->value(field));
    QVERIFY2(m.hasMatch(), qPrintable(field + QStringLiteral(" = ") + f->value(field)));
    const QString fromTshark = normalized(m.captured(1));
    const QString fromLog = normalized(nthMatch(m_logs.value(log), pattern, lineNth));
    QCOMPARE(fromTshark, fromLog);
    QCOMPARE(fromTshark, normalized(expected));
}

// Every datagram the window's log shows sent or received is in the capture,
// with the same addresses, ports and bytes: received ones in the order they
// were handled, sent ones in any order (a command's send line is written once
// the send is done, after what the listener did meanwhile).
void TestCapture::everyDatagramOfTheLogIsCaptured()
{
    static const QRegularExpression line(QStringLiteral("^(FromIP|SendTo)： ?([\\d.]+):(\\d+) +Data："));
    QStringList loggedIn, loggedOut;
    for (const QString &l : m_log) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch())
            continue;
        const QString item = m.captured(2) + QLatin1Char(':') + m.captured(3) + QLatin1Char(' ')
                             + QString::fromLatin1(dumpedBytes(l).toHex());
        (m.captured(1) == QLatin1String("FromIP") ? loggedIn : loggedOut) << item;
    }
    QStringList capturedIn, capturedOut;
    for (const Frame &f : m_frames.value(QStringLiteral("window"))) {
        const QString payload = f.value(QStringLiteral("udp.payload"));
        if (f.value(QStringLiteral("ip.dst")) == QLatin1String("127.0.0.1"))
            capturedIn << f.value(QStringLiteral("ip.src")) + QLatin1Char(':') + f.value(QStringLiteral("udp.srcport"))
                              + QLatin1Char(' ') + payload;
        else if (f.value(QStringLiteral("ip.src")) == QLatin1String("127.0.0.1")
                 && f.value(QStringLiteral("udp.srcport")) == QLatin1String("39169"))
            capturedOut << f.value(QStringLiteral("ip.dst")) + QLatin1Char(':') + f.value(QStringLiteral("udp.dstport"))
                               + QLatin1Char(' ') + payload;
        else
            QFAIL(qPrintable(QStringLiteral("frame %1 is not the window's").arg(f.value(QStringLiteral("frame.number")))));
    }
    QVERIFY2(loggedIn.size() >= 20 && loggedOut.size() >= 15,
             qPrintable(QStringLiteral("%1 received, %2 sent").arg(loggedIn.size()).arg(loggedOut.size())));
    QCOMPARE(capturedIn, loggedIn);
    loggedOut.sort();
    capturedOut.sort();
    QCOMPARE(capturedOut, loggedOut);
}

void TestCapture::badDatagramsShowExpertInfo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("cut short") << "C1"
                               << "Datagram too short for its kind: C1 (IC card report) needs at least 14 bytes, "
                                  "the datagram has 5";
    QTest::newRow("unknown kind") << "EE" << "Unknown kind 0xEE";
}

void TestCapture::badDatagramsShowExpertInfo()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const Frame *bad = nullptr;
    for (const Frame &f : m_frames.value(QStringLiteral("window")))
        if (f.value(QStringLiteral("ip.src")) == QLatin1String("127.0.0.9")
            && f.value(QStringLiteral("rfidreader.kind")) == QStringLiteral("0x") + kind.toLower())
            bad = &f;
    QVERIFY(bad);
    QCOMPARE(bad->value(QStringLiteral("_ws.expert.message")), message);
    // Nothing else in the session was taken for a bad datagram.
    int withExpertInfo = 0;
    for (const QString &which : {QStringLiteral("window"), QStringLiteral("reader")})
        for (const Frame &f : m_frames.value(which))
            withExpertInfo += f.value(QStringLiteral("_ws.expert.message")).isEmpty() ? 0 : 1;
    QCOMPARE(withExpertInfo, 2);
}

void TestCapture::tsharkReportsNoLuaError()
{
    QString all = m_tsharkErrors;
    for (const QString &path : {m_capture, m_simCapture}) {
        const TsharkRun run = tshark({QStringLiteral("-r"), path, QStringLiteral("-V")});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains(QStringLiteral("RFID")));
        all += run.out + run.err;
    }
    for (const QString &bad : {QStringLiteral("Lua Error"), QStringLiteral("Lua: Error"),
                               QStringLiteral("[Malformed Packet"), QStringLiteral("cut short"),
                               QStringLiteral("appears to be damaged")})
        QVERIFY2(!all.contains(bad, Qt::CaseInsensitive), qPrintable(bad));
}

// The message log keeps its last few lines, and a batch of many lines puts
// only those into the list; the full log holds every one, in order, with the
// lines the window writes directly.
void TestCapture::logHoldsTheLinesTheWindowEmptiesAway()
{
    const QString logPath = m_dir.filePath(QStringLiteral("emptied.log"));
    QStringList expected;
    int shown = 0;
    {
        const auto recording = SessionRecording::start({QString(), logPath});
        SharedState state;
        MainWindow window(state);
        window.record(recording.get());
        window.start(QStringList{QStringLiteral("127.0.0.1")});
        Ui_Frame *ui = window.ui();
        QTRY_COMPARE(ui->listWidget->count(), 1);   // the bind line
        expected << ui->listWidget->item(0)->text();
        for (int i = 1; i <= 30; ++i) {
            expected << QStringLiteral("line %1 of a batch").arg(i);
            ui->feed->post(kEventLog, expected.last());
        }
        ui->feed->drain();
        for (int i = 1; i <= 3; ++i) {
            expected << QStringLiteral("line %1 written directly").arg(i);
            ui->ListAddItem(expected.last());
        }
        shown = ui->listWidget->count();
    }
    QVERIFY(shown < 11);
    QStringList lines;
    QString why;
    QVERIFY2(readLog(logPath, &lines, &why), qPrintable(why));
    QCOMPARE(lines, expected);
}

// Killed at any moment, the program leaves a capture that opens and holds
// every datagram up to its last flush, and a log of whole, timed lines.
void TestCapture::killedProgramLeavesReadableFiles()
{
    const QString capture = m_dir.filePath(QStringLiteral("killed.pcap"));
    const QString logPath = m_dir.filePath(QStringLiteral("killed.log"));
    Program program({QStringLiteral("--capture"), capture, QStringLiteral("--log"), logPath});
    QVERIFY(program.started());
    TestPeer reader(QStringLiteral("127.0.0.9"));
    QVERIFY(reader.ok());

    // 30 card reports, each acknowledged and answered: 90 datagrams.
    int answers = 0;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(logPath).size() > 0, kWait);   // bound, and the log flushed once
    for (int packet = 1; packet <= 30; ++packet) {
        QVERIFY(rawSend(reader.fd(), cardReport(packet), "127.0.0.1", 39169));
        QTest::qWait(5);
        answers += drainNow(reader.fd());
    }
    QTRY_VERIFY_WITH_TIMEOUT((answers += drainNow(reader.fd())) == 60, kWait);
    QTest::qWait(1200);   // more than the longest time between two flushes

    // Then a burst, and the kill in the middle of it.
    for (int packet = 31; packet <= 400; ++packet) {
        QVERIFY(rawSend(reader.fd(), cardReport(packet), "127.0.0.1", 39169));
        if (packet == 250)
            program.kill();
    }

    const TsharkRun run = tshark({QStringLiteral("-r"), capture, QStringLiteral("-T"), QStringLiteral("fields"),
                                  QStringLiteral("-e"), QStringLiteral("rfidreader.kind"), QStringLiteral("-e"),
                                  QStringLiteral("rfidreader.packet")});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("cut short")) && !run.err.contains(QStringLiteral("damaged")),
             qPrintable(run.err));
    QMap<QString, QSet<int>> packets;   // kind: packet numbers seen
    for (const QString &l : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        packets[l.section(QLatin1Char('\t'), 0, 0)] << l.section(QLatin1Char('\t'), 1, 1).toInt();
    for (int packet = 1; packet <= 30; ++packet) {
        QVERIFY2(packets.value(QStringLiteral("0xc1")).contains(packet), qPrintable(QString::number(packet)));
        QVERIFY2(packets.value(QStringLiteral("0x69")).contains(packet), qPrintable(QString::number(packet)));
    }
    QVERIFY(packets.value(QStringLiteral("0x5a")).size() >= 1);   // the replies carry no packet number

    QStringList lines;
    QString why;
    QVERIFY2(readLog(logPath, &lines, &why), qPrintable(why));
    for (int packet = 1; packet <= 30; ++packet)
        QVERIFY2(!lines.filter(QStringLiteral("读IC卡号标识：C1，设备IP：127.0.0.9，机号：00009，数据包号：%1，").arg(packet))
                      .isEmpty(),
                 qPrintable(QString::number(packet)));
}

void TestCapture::unwritableFilesLeaveTheProgramWorking_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("capture into a missing folder")
        << QStringList{"--capture", "/nonexistent-folder/s.pcap"}
        << "rfidtool: cannot write the capture to /nonexistent-folder/s.pcap (No such file or directory); going on "
           "without it";
    QTest::newRow("capture onto a full disk")
        << QStringList{"--capture", "/dev/full"}
        << "rfidtool: cannot write the capture to /dev/full (No space left on device); going on without it";
    QTest::newRow("log onto a full disk")
        << QStringList{"--log", "/dev/full"}
        << "rfidtool: log /dev/full: writing failed (No space left on device); no more lines are written to it";
}

void TestCapture::unwritableFilesLeaveTheProgramWorking()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    Program program(options);
    QVERIFY(program.started());
    TestPeer reader(QStringLiteral("127.0.0.9"));
    QVERIFY(reader.ok());
    // Card reports are still acknowledged and answered, several times over,
    // and the message comes once.
    for (int packet = 1; packet <= 3; ++packet) {
        int answers = 0;
        QTRY_VERIFY_WITH_TIMEOUT((rawSend(reader.fd(), cardReport(packet), "127.0.0.1", 39169),
                                  (answers += drainNow(reader.fd())) >= 2),
                                 kWait);
        QTest::qWait(300);
    }
    QTRY_VERIFY_WITH_TIMEOUT(program.errors().contains(message), kWait);
    QCOMPARE(program.errors().count(message), 1);
}

QTEST_MAIN(TestCapture)
#include "tst_app_capture.moc"
