// The window's command handlers against plain loopback peers: what leaves the
// socket, where it goes, and what the message log says.
#include "testing/apptest.h"

#include "protocol/texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

// A worked F2 report as hex text; fromHex() skips the spaces. Two-byte numbers stand low byte
// first: the port at offset 9 is 01 99, or 0x9901 = 39169, and the device number at offset 11 is
// 01 00, or 1.
const char kWorkedF2[] = "F2C0A801E4FFFFFF00019901 00C0A80101001122334455C0A80164 66778899AABB02251234 5678A1B2C3D4E5F60708";

// Answers the next modal question box with `button`, from the event loop.
void answerNextBox(QMessageBox::StandardButton button, QString *title = nullptr, QString *text = nullptr)
{
    // The box may run its own event loop inside the call that opens it, so the answer has to come
    // from a timer. Call this only when a box will follow: the timer has no parent and keeps
    // polling until it finds one, and a leftover would answer the box of a later test.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        // The cast gives null both when no modal widget is open and when it is not a message box;
        // the next tick tries again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The lambda holds copies of the pointers, so the caller's strings must still exist when
        // the box appears.
        if (title)
            *title = box->windowTitle();
        if (text)
            *text = box->text();
        // Stopped before the button is pressed, because the press can run further events and the
        // timer must not fire again during them.
        timer->stop();
        timer->deleteLater();
        // Escape is a flag in the StandardButton enum and no button in the box, so button() would
        // find none. It stands here for pressing the key.
        if (button == QMessageBox::Escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(button)->click();
    });
    timer->start();
}

// Gives the guard bytes as a QByteArray, so the expected frames can be put together with +.
QByteArray guard()
{
    return kCommandGuard;
}

} // namespace

// Tests drive the real widgets and watch loopback sockets for the result. The window and the
// reader are kept as members so that helpers can reach them, but they are built anew for each row:
// both use fixed ports, and the old holder has to go before the new one binds.
class TestCommands : public QObject
{
    Q_OBJECT
private slots:
    void searchBroadcastsOnce();
    void reportsFillTableThenDoubleClickTargets();
    void doubleClickWithoutRowDoesNothing();
    void prologueRefusals_data();
    void prologueRefusals();
    void failedSendIsSaidAndNothingElse();
    void outputButtons_data();
    void outputButtons();
    void autoReplyFollowsTheWindow();
    void sectorCommands_data();
    void sectorCommands();
    void keyChangeNeedsYes_data();
    void keyChangeNeedsYes();
    void activeReadMode_data();
    void activeReadMode();
    void networkParameters_data();
    void networkParameters();

private:
    // A fresh window whose target is a reader at 127.0.0.5:39169.
    TestWindow *windowWithReader()
    {
        newWindow();
        m_reader.reset();
        m_reader = std::make_unique<TestPeer>(QStringLiteral("127.0.0.5"), 39169);
        m_window->ui->textEdit_7->setPlainText(QStringLiteral("127.0.0.5:39169"));
        return m_window.get();
    }
    // The reader got exactly `frame` and its send log line reaches the log; or,
    // for an empty frame, it got nothing and the log ends with `message`.
    void expectSent(const QByteArray &frame, const QString &message)
    {
        // A failed check in here returns from this helper only, and the calling test would carry
        // on. The tests therefore make it their last step.
        const auto got = m_reader->drain(200);
        if (frame.isEmpty()) {
            QVERIFY(got.isEmpty());
            // An empty message with an empty frame leaves the log unchecked here;
            // keyChangeNeedsYes() uses this for the answers that log nothing and compares the line
            // count itself.
            if (!message.isEmpty())
                QCOMPARE(m_window->log().last(), message);
            return;
        }
        QCOMPARE(got.size(), 1);
        // Compared as spaced hex, so a mismatch prints readable bytes.
        QCOMPARE(got.first().data.toHex(' '), frame.toHex(' '));
        QTRY_COMPARE(m_window->log().last(), sendLogLine(m_reader->self(), frame));
    }
    // Declared before m_window and so destroyed after it, since members go in reverse order: the
    // reader outlives the window that sends to it.
    std::unique_ptr<TestPeer> m_reader;
    TestWindow *newWindow()
    {
        m_window.reset();   // the old one must let go of the port first
        m_window = std::make_unique<TestWindow>();
        return m_window.get();
    }
    std::unique_ptr<TestWindow> m_window;
};

void TestCommands::searchBroadcastsOnce()
{
    TestWindow *w = newWindow();
    TestPeer everyone(kBroadcastAddress, 39169);
    QVERIFY(everyone.ok());
    // The target and the three rows are set to something else first, so the checks after the click
    // can see that the search emptied the table and put the broadcast address back.
    w->ui->textEdit_7->setPlainText(QStringLiteral("10.0.0.1:1"));
    w->ui->tableWidget->setRowCount(3);
    QTest::mouseClick(w->ui->PBSearch, Qt::LeftButton);
    QCOMPARE(w->ui->tableWidget->rowCount(), 0);
    QCOMPARE(w->ui->textEdit_7->toPlainText(), QStringLiteral("255.255.255.255:39169"));
    // The line is written out in full here, full-width colons included, where other tests build it
    // with sendLogLine().
    QCOMPARE(w->log().last(), QStringLiteral("SendTo：255.255.255.255:39169   Data：A6"));
    const auto got = everyone.drain(300);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().data, QByteArray::fromHex("A6"));
    QCOMPARE(got.first().from.address, QStringLiteral("127.0.0.1"));
}

void TestCommands::reportsFillTableThenDoubleClickTargets()
{
    TestWindow *w = newWindow();
    TestPeer first(QStringLiteral("127.0.0.5")), second(QStringLiteral("127.0.0.6"));
    QByteArray report = QByteArray::fromHex(kWorkedF2);
    QVERIFY(first.send(report, w->bound()));
    QTRY_COMPARE(w->ui->tableWidget->rowCount(), 1);
    // The low byte comes first in both numbers: port bytes 02 99 give 0x9902 = 39170, and device
    // bytes 02 00 give 2.
    report[4] = char(0xE5);   // 192.168.1.229, device 2, port 39170
    report[9] = char(0x02);
    report[11] = char(0x02);
    QVERIFY(second.send(report, w->bound()));
    QTRY_COMPARE(w->ui->tableWidget->rowCount(), 2);
    QCOMPARE(w->ui->tableWidget->item(0, 1)->text(), QStringLiteral("192.168.1.228"));
    QCOMPARE(w->ui->tableWidget->item(1, 1)->text(), QStringLiteral("192.168.1.229"));
    QCOMPARE(w->ui->tableWidget->item(1, 3)->text(), QStringLiteral("39170"));
    QCOMPARE(w->ui->textEdit_8->toPlainText(), QStringLiteral("00002"));
    QCOMPARE(w->ui->textEdit_7->toPlainText(), second.self().text());

    // The reader's own address and reported port, as the cells stand (edited here).
    w->ui->tableWidget->item(0, 1)->setText(QStringLiteral("127.0.0.6"));
    // Row 0 is pointed at the second peer's real socket, so that the command sent after the double
    // click has a receiver.
    w->ui->tableWidget->item(0, 3)->setText(QString::number(second.port()));
    w->ui->tableWidget->setCurrentCell(0, 5);
    // Item views take mouse events on their viewport, and visualItemRect() already gives viewport
    // coordinates.
    const QRect cell = w->ui->tableWidget->visualItemRect(w->ui->tableWidget->item(0, 5));
    QTest::mouseClick(w->ui->tableWidget->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w->ui->tableWidget->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(w->ui->textEdit_7->toPlainText(), second.self().text());
    // The device number is back to that of row 0, after the second report had set it to 00002.
    QCOMPARE(w->ui->textEdit_8->toPlainText(), QStringLiteral("00001"));
    QTest::mouseClick(w->ui->PBSwitchOff, Qt::LeftButton);
    const auto got = second.receive();
    QVERIFY(got);
    // 78, then device 1 as 01 00, low byte first. The fourth byte is E0 for off, where the frame
    // for on has F0.
    QCOMPARE(got->data, QByteArray::fromHex("780100E0C800"));
    QTRY_COMPARE(w->log().last(), sendLogLine(second.self(), got->data));
}

void TestCommands::doubleClickWithoutRowDoesNothing()
{
    TestWindow *w = newWindow();
    // Called directly because an empty table has no cell to click. Both fields must keep their
    // start values.
    w->ui->table_doubleClick();
    QCOMPARE(w->ui->textEdit_7->toPlainText(), QStringLiteral("255.255.255.255:39169"));
    QCOMPARE(w->ui->textEdit_8->toPlainText(), QStringLiteral("00000"));
}

void TestCommands::prologueRefusals_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("deviceNo");
    QTest::addColumn<QString>("message");
    QTest::newRow("no colon") << "127.0.0.5" << "00000" << Texts::targetError();
    QTest::newRow("full-width colon") << "127.0.0.5：39169" << "00000" << Texts::targetError();
    QTest::newRow("empty target") << "" << "00000" << Texts::targetError();
    QTest::newRow("port not a number") << "127.0.0.5:x" << "00000" << Texts::targetError();
    // The frames hold the device number in two bytes, so 65535 is the largest that fits and 65536
    // the first that does not.
    QTest::newRow("device 65536") << "127.0.0.5:39169" << "65536" << Texts::deviceNumberError();
    QTest::newRow("device -1") << "127.0.0.5:39169" << "-1" << Texts::deviceNumberError();
    QTest::newRow("device empty") << "127.0.0.5:39169" << "" << Texts::deviceNumberError();
    // Fixes the order of the checks: the target is looked at first and only its error is logged.
    QTest::newRow("both bad: target first") << "nowhere" << "abc" << Texts::targetError();
}

void TestCommands::prologueRefusals()
{
    QFETCH(QString, target);
    QFETCH(QString, deviceNo);
    QFETCH(QString, message);
    TestWindow *w = newWindow();
    // Listens at the very address the device rows name, so a frame sent in spite of the refusal
    // would be caught by the drain below.
    TestPeer peer(QStringLiteral("127.0.0.5"), 39169);
    w->ui->textEdit_7->setPlainText(target);
    w->ui->textEdit_8->setPlainText(deviceNo);
    for (QPushButton *b : {w->ui->PBSendDispBeep, w->ui->PBSendDispSpk, w->ui->PBSendDispTTS, w->ui->PBSwitchOn,
                           w->ui->PBSwitchOff, w->ui->PBReadCard, w->ui->PBWriteCard}) {
        // The count is taken anew for each button, since each has to add exactly one line: the
        // same message logged twice would pass a check of the last line alone.
        const int before = w->ui->listWidget->count();
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(w->ui->listWidget->count(), before + 1);
        QCOMPARE(w->log().last(), message);
    }
    QVERIFY(peer.drain(200).isEmpty());
    QCOMPARE(w->ui->textEdit_7->toPlainText(), target);
    QCOMPARE(w->ui->textEdit_8->toPlainText(), deviceNo);
}

// The socket refuses: nothing goes out, no send log line, a line that says so.
void TestCommands::failedSendIsSaidAndNothingElse()
{
    TestWindow *w = newWindow();
    // A colon and a number get this past the target check, but 70000 does not fit a 16-bit port,
    // so the failure comes from the send itself.
    w->ui->textEdit_7->setPlainText(QStringLiteral("127.0.0.5:70000"));
    QTest::mouseClick(w->ui->PBSwitchOn, Qt::LeftButton);
    QCOMPARE(w->log().last(), sendFailedLine({QStringLiteral("127.0.0.5"), 70000}));
    w->ui->textEdit_7->setPlainText(QStringLiteral("reader.local:39169"));
    QTest::mouseClick(w->ui->PBSendDispBeep, Qt::LeftButton);
    QCOMPARE(w->log().last(), sendFailedLine({QStringLiteral("reader.local"), 39169}));
    QCoreApplication::processEvents();
    // The line for a completed send contains this word, so no match in the whole log means that
    // none was written. Events are processed first to let a late line arrive.
    QCOMPARE(w->log().filter(QStringLiteral("Data：")).size(), 0);

    // No socket at all: an empty address list.
    TestWindow unbound(QStringList{});
    QTest::mouseClick(unbound.ui->PBSearch, Qt::LeftButton);
    // The whole log is compared, so the failed send must be its only line. The port in it is 0,
    // where a bound window's search shows 39169.
    QCOMPARE(unbound.log(), QStringList{sendFailedLine({kBroadcastAddress, 0})});
}

void TestCommands::outputButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QByteArray>("frame");   // empty: nothing sent
    QTest::addColumn<QString>("message");    // the line logged when nothing is sent

    const QString welcome = QStringLiteral("欢迎您使用我们的网络读卡器！");
    // 14 characters of two bytes each, so 28 bytes. The 5A text is filled up to 34 characters, not
    // bytes, hence 20 spaces.
    const QByteArray welcomeGbk = *encodeGbk(welcome);
    QTest::newRow("5A start values") << "PBSendDispBeep" << welcome
                                     << QByteArray::fromHex("5A00000014") + welcomeGbk + QByteArray(20, ' ')
                                     << QString();
    // The last two bytes of the head are lengths in bytes. Here 24 is 36, for 28 bytes of text and
    // 8 spaces, and 03 covers the three bytes after it. In the 5C row, 22 is 34 (28 + 6) and 21 is
    // 33 (5 + 28).
    QTest::newRow("5B start values") << "PBSendDispSpk" << welcome
                                     << QByteArray::fromHex("5B000000F0C80014002403") + welcomeGbk + QByteArray(8, ' ')
                                            + QByteArray::fromHex("372935") + guard()
                                     << QString();
    QTest::newRow("5C start values") << "PBSendDispTTS" << welcome
                                     << QByteArray::fromHex("5C000000F0C80014002221") + welcomeGbk + QByteArray(6, ' ')
                                            + QByteArray("[v10]") + welcomeGbk + guard()
                                     << QString();
    QTest::newRow("78 on") << "PBSwitchOn" << welcome << QByteArray::fromHex("780000F0C800") << QString();
    const QString outside = QString(39, QLatin1Char('a')) + QChar(0x0E01);   // Thai: no GBK form
    // The text has 40 characters and the one without a GBK form is the last. The cut to 34 removes
    // it here, whereas 5B and 5C refuse the text.
    QTest::newRow("5A cuts an unencodable tail away")
        << "PBSendDispBeep" << outside << QByteArray::fromHex("5A00000014") + QByteArray(34, 'a') << QString();
    QTest::newRow("5B refuses it") << "PBSendDispSpk" << outside << QByteArray() << Texts::displayTextGbkError();
    QTest::newRow("5C refuses it") << "PBSendDispTTS" << outside << QByteArray() << Texts::displayTextGbkError();
}

void TestCommands::outputButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, display);
    QFETCH(QByteArray, frame);
    QFETCH(QString, message);
    TestWindow *w = windowWithReader();
    w->ui->textEdit->setPlainText(display);
    // The button is found by its object name, so the strings in the data rows must match the names
    // in the window; findChild() gives null for any other.
    QTest::mouseClick(w->window->frame()->findChild<QPushButton *>(button), Qt::LeftButton);
    expectSent(frame, message);
}

// The automatic reply takes the beep pattern and display delay the window
// shows when the report arrives.
void TestCommands::autoReplyFollowsTheWindow()
{
    TestWindow *w = newWindow();
    TestPeer reader(QStringLiteral("127.0.0.5"));
    QByteArray card = QByteArray::fromHex("C1C0A80105010007000001020304");
    for (int round = 0; round < 2; ++round) {
        w->ui->CBbeep->setCurrentIndex(round ? 7 : 0);
        w->ui->spinBox->setValue(round ? 200 : 20);
        // Changes one byte per round, so the second report is not a copy of the first.
        card[7] = char(round);
        QVERIFY(reader.send(card, w->bound()));
        // The order matters: the acknowledgement is the first datagram to come back and the
        // display reply the second.
        const auto ack = reader.receive();
        const auto reply = reader.receive();
        QVERIFY(ack && reply);
        // 5 bytes of head and 34 characters of text, two of which are Chinese and take two bytes:
        // 5 + 34 + 2 = 41.
        QCOMPARE(reply->data.size(), 41);
        QCOMPARE(reply->data.left(5), QByteArray::fromHex(round ? "5A010007C8" : "5A01000014"));
        // The card bytes 01 02 03 04 are read low byte first: 0x04030201 = 67305985, filled up
        // with zeros to ten digits.
        QVERIFY(decodeGbk(reply->data.mid(5)).startsWith(QStringLiteral("卡号:0067305985  ")));
    }
}

void TestCommands::sectorCommands_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("dataAfter");

    const QString zeros = QStringLiteral("00 ").repeated(48).trimmed();
    const QString key = QStringLiteral("5C3A96E1D07B");
    QTest::newRow("read, start values") << "PBReadCard" << key << zeros
                                        << QByteArray::fromHex("3B0000010000000000015C3A96E1D07B") << QString()
                                        << QString();
    // The data field is cleared before the key is checked, so a refused read still empties it. A
    // write leaves the field as it was, as the rows below show.
    QTest::newRow("read, 5-byte key: field emptied all the same")
        << "PBReadCard" << "5C3A96E1D0" << zeros << QByteArray() << Texts::cardKeyError() << QString();
    QTest::newRow("write 48 bytes") << "PBWriteCard" << key << zeros
                                    << QByteArray::fromHex("3D0000010000000000015C3A96E1D07B") + QByteArray(48, 0)
                                           + guard()
                                    << QString() << zeros;
    QTest::newRow("write 47 bytes") << "PBWriteCard" << key << QStringLiteral("00 ").repeated(47) << QByteArray()
                                    << Texts::sectorDataError() << QStringLiteral("00 ").repeated(47);
    // Seven key bytes and one data byte are both wrong, but only the key error is logged because
    // the key is checked first.
    QTest::newRow("write, bad key and short data: the key only")
        << "PBWriteCard" << "5C3A96E1D07B00" << QStringLiteral("00") << QByteArray() << Texts::cardKeyError()
        << QStringLiteral("00");
}

void TestCommands::sectorCommands()
{
    QFETCH(QString, button);
    QFETCH(QString, key);
    QFETCH(QString, data);
    QFETCH(QByteArray, frame);
    QFETCH(QString, message);
    QFETCH(QString, dataAfter);
    TestWindow *w = windowWithReader();
    w->ui->textEdit_4->setPlainText(key);
    w->ui->textEdit_5->setPlainText(data);
    // Filled with other bytes first, so the clearing can be seen.
    w->state.LastBuf = QByteArray::fromHex("C1C0A80105010007FF");
    QTest::mouseClick(w->window->frame()->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(w->state.LastBuf, QByteArray(9, '\0'));   // cleared first, refused or not
    QCOMPARE(w->ui->textEdit_5->toPlainText(), dataAfter);
    expectSent(frame, message);
}

void TestCommands::keyChangeNeedsYes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("trailer");
    QTest::addColumn<int>("auth");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("message");
    const QString trailer = QStringLiteral("5C 3A 96 E1 D0 7B BC 59 31 91 5C 3A 96 E1 D0 7B");
    const QByteArray head = QByteArray::fromHex("3A000001000000000003");
    QTest::newRow("No") << int(QMessageBox::No) << trailer << 1 << 2 << QByteArray() << QString();
    QTest::newRow("Escape") << int(QMessageBox::Escape) << trailer << 1 << 2 << QByteArray() << QString();
    // After the head come the six bytes of the current key, which this test leaves at the window's
    // start value, and then the 16 bytes of the new trailer.
    QTest::newRow("Yes, key A, mode 2") << int(QMessageBox::Yes) << trailer << 1 << 2
                                        << head + QByteArray::fromHex("5C3A96E1D07B5C3A96E1D07BBC59" "31915C3A96E1D07B")
                                               + guard()
                                        << QString();
    // Each byte takes three characters with its space, so 15 bytes are 15 * 3 - 1 = 44 characters.
    QTest::newRow("Yes, 15-byte trailer") << int(QMessageBox::Yes) << trailer.left(44) << 1 << 0 << QByteArray()
                                          << Texts::newTrailerError();
}

void TestCommands::keyChangeNeedsYes()
{
    QFETCH(int, answer);
    QFETCH(QString, trailer);
    QFETCH(int, auth);
    QFETCH(int, mode);
    QFETCH(QByteArray, frame);
    QFETCH(QString, message);
    TestWindow *w = windowWithReader();
    w->ui->textEdit_6->setPlainText(trailer);
    w->ui->CBauth->setCurrentIndex(auth);
    w->ui->comboBox_3->setCurrentIndex(mode);
    const QByteArray stored = QByteArray::fromHex("C1C0A80105010007FF");
    w->state.LastBuf = stored;
    const int before = w->ui->listWidget->count();

    QString title, text;
    QTest::mouseClick(w->ui->PBChangeKey, Qt::LeftButton);
    QCOMPARE(w->ui->listWidget->count(), before);   // nothing before the question
    // Armed after the click because the click has returned by now with the question still to be
    // answered. QTRY_VERIFY runs the event loop in which the timer finds the box.
    answerNextBox(QMessageBox::StandardButton(answer), &title, &text);
    QTRY_VERIFY(!title.isEmpty());
    QCOMPARE(title, Texts::warningTitle());
    QCOMPARE(text, Texts::keyChangeWarning());

    const bool yes = answer == QMessageBox::Yes;
    // Only a Yes clears the buffer, and it does so even when the trailer is then refused. No and
    // Escape leave it as it was.
    QCOMPARE(w->state.LastBuf, yes ? QByteArray(9, '\0') : stored);
    if (!yes)
        QCOMPARE(w->ui->listWidget->count(), before);
    expectSent(frame, message);
}

void TestCommands::activeReadMode_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("auth");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("asked");
    // Device 258 is 0x0102 and goes out as 02 01. The frames for Yes have 00 00 in those two
    // places.
    QTest::newRow("No") << int(QMessageBox::No) << 1 << "5C3A96E1D07B" << QByteArray::fromHex("4B020100") + guard()
                        << true;
    // 85 is sector 5 with the top bit set for key B (0x80 + 5); key A leaves the bit clear and
    // sends 05.
    QTest::newRow("Yes, key B") << int(QMessageBox::Yes) << 0 << "5C3A96E1D07B"
                                << QByteArray::fromHex("4B000001855C3A96E1D07B") + guard() << true;
    QTest::newRow("Yes, key A") << int(QMessageBox::Yes) << 1 << "5C3A96E1D07B"
                                << QByteArray::fromHex("4B000001055C3A96E1D07B") + guard() << true;
    QTest::newRow("5-byte key: no question") << int(QMessageBox::Yes) << 1 << "5C3A96E1D0" << QByteArray() << false;
}

void TestCommands::activeReadMode()
{
    QFETCH(int, answer);
    QFETCH(int, auth);
    QFETCH(QString, key);
    QFETCH(QByteArray, frame);
    QFETCH(bool, asked);
    TestWindow *w = windowWithReader();
    w->ui->textEdit_8->setPlainText(QStringLiteral("258"));
    w->ui->CBPage->setCurrentIndex(5);
    w->ui->CBauth->setCurrentIndex(auth);
    w->ui->textEdit_4->setPlainText(key);
    w->state.LastBuf = QByteArray::fromHex("C1C0A80105010007FF");

    QString title, text;
    // Armed before the click, since the question can open while the click is still being handled,
    // and only in rows that get a question, so no timer is left waiting.
    if (asked)
        answerNextBox(QMessageBox::StandardButton(answer), &title, &text);
    QTest::mouseClick(w->ui->PBSetRW, Qt::LeftButton);
    if (asked) {
        QTRY_VERIFY(!title.isEmpty());
        QCOMPARE(title, Texts::questionTitle());
        QVERIFY(text.contains(QStringLiteral("第 5 扇区")));
        // The direct route: the line is there as soon as the step has returned.
        QTRY_COMPARE(w->log().last(), sendLogLine(m_reader->self(), frame));
    } else {
        QTRY_COMPARE(w->log().last(), Texts::cardKeyError());
    }
    // Cleared in all rows, after a No and after a refused key too, unlike the key change, where a
    // No keeps it.
    QCOMPARE(w->state.LastBuf, QByteArray(9, '\0'));
    expectSent(frame, asked ? QString() : Texts::cardKeyError());
}

void TestCommands::networkParameters_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("message");
    QTest::newRow("unedited, port 39169") << -1 << "" << true << QString();
    // The edited port changes two bytes inside the frame but not where the frame is sent.
    QTest::newRow("row's port 800: still the bound port") << 3 << "800" << true << QString();
    QTest::newRow("bad address") << 1 << "192.168.1" << false << QStringLiteral("设备IP地址输入错误！");
    QTest::newRow("bad flags") << 8 << "0000010" << false << QStringLiteral("参数标识输入错误");
}

void TestCommands::networkParameters()
{
    QFETCH(int, column);
    QFETCH(QString, edit);
    QFETCH(bool, sent);
    QFETCH(QString, message);
    TestWindow *w = newWindow();
    TestPeer everyone(kBroadcastAddress, 39169);
    QVERIFY(everyone.ok());
    // The one line in the log is there from the window's start; without a current row the handler
    // adds none.
    w->ui->PBEditpara_click();   // no current row: nothing at all
    QCOMPARE(w->log().size(), 1);

    TestPeer reader(QStringLiteral("127.0.0.5"));
    QVERIFY(reader.send(QByteArray::fromHex(kWorkedF2), w->bound()));
    QTRY_COMPARE(w->ui->tableWidget->rowCount(), 1);
    if (column >= 0)
        w->ui->tableWidget->item(0, column)->setText(edit);
    w->ui->tableWidget->setCurrentCell(0, 0);
    QTest::mouseClick(w->ui->PBEditpara, Qt::LeftButton);

    // The report's values in another order: here the device number 01 00 comes before the port 01
    // 99, and 12345678 are the report's bytes 35 to 38.
    QByteArray expected = QByteArray::fromHex("F9C0A801E4FFFFFF00C0A8016466778899AABBC0A80101001122334455"
                                              "0100" "0199" "12345678" "95")
                          + guard();
    // The port starts at offset 31, and 800 is 0x0320, low byte first 20 03.
    if (column == 3)
        expected.replace(31, 2, QByteArray::fromHex("2003"));
    const auto got = everyone.drain(300);
    if (!sent) {
        QVERIFY(got.isEmpty());
        QCOMPARE(w->log().last(), message);
        return;
    }
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().data.toHex(' '), expected.toHex(' '));
    QCOMPARE(w->log().last(), sendLogLine({kBroadcastAddress, 39169}, expected));
}

// These tests need real widgets, so this main creates a QApplication.
QTEST_MAIN(TestCommands)
#include "tst_app_commands.moc"
