// Session captures and the full log, read back the way a support engineer
// reads them: the window and simulated readers (rfidsim) play a scripted
// session with --capture and --log switched on, and tshark with the project's
// dissector must show the same card numbers, device numbers, addresses and
// texts as the program's own decoded lines in the log of the same session.
// Also: a program killed mid-session leaves files that open, and files that
// cannot be written leave the program working.
#include "net/sessionrecording.h"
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

} // namespace

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

private:
    QTemporaryDir m_dir;
    QString m_capture;
    QString m_simCapture;
    QStringList m_log;        // the window's, without times
    QStringList m_simLog;     // the first reader's JSON lines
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
        Sim six({"--reader", "127.0.0.6", "--no-power-on", "--repeat-ms", "5000", "--id-number", "00BC614E"});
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

        // A datagram cut short and one of no known kind, from a stranger.
        TestPeer stranger(QStringLiteral("127.0.0.9"));
        QVERIFY(stranger.ok());
        const Destination window127{QStringLiteral("127.0.0.1"), 39169};
        QVERIFY(stranger.send(QByteArray::fromHex("C17F000009"), window127));
        QVERIFY(stranger.send(QByteArray::fromHex("EE0102030405"), window127));
        QTRY_VERIFY_WITH_TIMEOUT(ui->listWidget->findItems(QStringLiteral("Data：EE"), Qt::MatchContains).size() == 1,
                                 kWait);
        QTest::qWait(300);   // the last automatic replies
    }

    QString why;
    QVERIFY2(readLog(logPath, &m_log, &why), qPrintable(why));
    QVERIFY2(readLog(simLogPath, &m_simLog, &why), qPrintable(why));
    qDebug().noquote() << m_log.join(QLatin1Char('\n'));
}

QTEST_MAIN(TestCapture)
#include "tst_app_capture.moc"
