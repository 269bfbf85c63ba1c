// Start-up binding, rebinding and shutdown of the endpoint, on real sockets.
#include "testing/apptest.h"

#include "net/socklistenthread.h"

#include <QApplication>
#include <QTimer>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void oneBindLineOnFirstAddress();
    void secondInstanceFailsAndStillWorks();
    void rebindAgainAfterOthers();
    void portField_data();
    void portField();
    void portChangeAloneBindsNothing();
    void broadcastPortStaysTheStartupOne();
    void closingEndsTheLoop();

private:
    static QString a() { return QStringLiteral("127.0.0.1"); }
    static QString b() { return QStringLiteral("127.0.0.2"); }
    // A datagram to `to` shows up as a receive line in the window's log.
    static bool receivesAt(TestWindow &w, const Destination &to)
    {
        TestPeer peer;
        const QByteArray probe = QByteArray::fromHex("0102");
        if (!peer.send(probe, to))
            return false;
        // Built from the peer's own address and the bytes sent, which ties a match in the log to
        // this probe.
        const QString line = receiveLogLine(peer.self(), probe);
        // qWaitFor processes events while it polls, so the window can go on updating its log; the
        // probe counts as lost after 2000 ms.
        return QTest::qWaitFor([&] { return w.log().contains(line); }, 2000);
    }
};

void TestStartup::oneBindLineOnFirstAddress()
{
    TestWindow w({a(), b()});
    // The whole log is compared: two addresses on offer must still give a single bind.
    QCOMPARE(w.log(), QStringList{QStringLiteral("Socket is bind to :127.0.0.1:39169")});
    QCOMPARE(w.state.Bindip, a());
    QCOMPARE(w.state.Bindprot, 39169);
    QCOMPARE(w.state.changip, 1);
    QCOMPARE(w.state.listen.loadAcquire(), 1);
    QCOMPARE(w.ui->CBIP->count(), 2);
    QVERIFY(receivesAt(w, {a(), 39169}));
}

void TestStartup::secondInstanceFailsAndStillWorks()
{
    // Order matters: the window built first holds the port, and that makes the second one fail.
    TestWindow first({a(), b()});
    TestWindow second({a(), b()});
    QCOMPARE(second.log(), QStringList{QStringLiteral("Socket is bind to :127.0.0.1:39169 failure!")});
    QCOMPARE(second.state.listen.loadAcquire(), 0);
    // changip stays 1 after a failed bind, and the new choice below does rebind.
    QCOMPARE(second.state.changip, 1);
    QVERIFY(second.state.s.load() >= 0);   // the socket stays, unbound to that port
    QVERIFY(!second.window->listener());

    second.ui->CBIP->setCurrentIndex(1);
    QCOMPARE(second.log().last(), QStringLiteral("Socket is bind to :127.0.0.2:39169"));
    QVERIFY(receivesAt(second, {b(), 39169}));
    QVERIFY(receivesAt(first, {a(), 39169}));
}

void TestStartup::rebindAgainAfterOthers()
{
    TestWindow w({a(), b()});
    w.ui->CBIP->setCurrentIndex(1);
    w.ui->CBIP->setCurrentIndex(0);
    QCOMPARE(w.log(), (QStringList{QStringLiteral("Socket is bind to :127.0.0.1:39169"),
                                   QStringLiteral("Socket is bind to :127.0.0.2:39169"),
                                   QStringLiteral("Socket is bind to :127.0.0.1:39169")}));
    QVERIFY(receivesAt(w, {a(), 39169}));
    // Choosing the entry that is already current is no change.
    w.ui->CBIP->setCurrentIndex(0);
    // Three bind lines and one receive line make 4; a needless rebind would add a fifth.
    QCOMPARE(w.log().size(), 4);   // the probe's receive line only
}

void TestStartup::portField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("line");
    // Separate from listening because text that is no int leaves no socket at all, while an int
    // that is no valid port, such as 70000, leaves a socket open but unbound.
    QTest::addColumn<bool>("socketOpen");
    QTest::addColumn<bool>("listening");
    QTest::newRow("number with blanks") << " 39170\n" << "Socket is bind to :127.0.0.2:39170" << true << true;
    QTest::newRow("port 0") << "0" << "Socket is bind to :127.0.0.2:0" << true << true;
    QTest::newRow("not a number") << "39x69" << "Socket is bind to :127.0.0.2:39x69 failure!" << false << false;
    QTest::newRow("empty") << "" << "Socket is bind to :127.0.0.2: failure!" << false << false;
    QTest::newRow("out of range") << "70000" << "Socket is bind to :127.0.0.2:70000 failure!" << true << false;
    QTest::newRow("negative") << "-1" << "Socket is bind to :127.0.0.2:-1 failure!" << true << false;
    // Too large for an int, so it ends like "39x69" and not like 70000.
    QTest::newRow("huge") << "99999999999999999999999" << "Socket is bind to :127.0.0.2:99999999999999999999999 failure!"
                          << false << false;
}

void TestStartup::portField()
{
    QFETCH(QString, field);
    QFETCH(QString, line);
    QFETCH(bool, socketOpen);
    QFETCH(bool, listening);
    TestWindow w({a(), b()});
    w.ui->TEPort->setPlainText(field);
    w.ui->CBIP->setCurrentIndex(1);
    QCOMPARE(w.log().last(), line);
    QCOMPARE(w.state.s.load() >= 0, socketOpen);
    QCOMPARE(w.state.listen.loadAcquire() == 1, listening);
    QCOMPARE(w.window->listener() != nullptr, listening);
    // For port 0 the system picks a free port, which the test does not know, so no probe is sent.
    if (listening && field.trimmed() != QLatin1String("0"))
        QVERIFY(receivesAt(w, {b(), field.trimmed().toInt()}));
    // Whatever happened, choosing again with a good port recovers.
    w.ui->TEPort->setPlainText(QStringLiteral("39169"));
    w.ui->CBIP->setCurrentIndex(0);
    QCOMPARE(w.log().last(), QStringLiteral("Socket is bind to :127.0.0.1:39169"));
    QVERIFY(receivesAt(w, {a(), 39169}));
}

void TestStartup::portChangeAloneBindsNothing()
{
    TestWindow w({a(), b()});
    w.ui->TEPort->setPlainText(QStringLiteral("39171"));
    QTest::qWait(50);
    // The one line is the bind at start-up.
    QCOMPARE(w.log().size(), 1);
    QVERIFY(receivesAt(w, {a(), 39169}));
}

void TestStartup::broadcastPortStaysTheStartupOne()
{
    TestWindow w({a(), b()});
    w.ui->TEPort->setPlainText(QStringLiteral("39175"));
    w.ui->CBIP->setCurrentIndex(1);
    QCOMPARE(w.state.Bindip, a());
    QCOMPARE(w.state.Bindprot, 39169);
    QVERIFY(receivesAt(w, {b(), 39175}));
}

void TestStartup::closingEndsTheLoop()
{
    auto w = std::make_unique<TestWindow>(QStringList{a()});
    SockListenThread *listener = w->window->listener();
    QVERIFY(listener && listener->isRunning());
    // The timer can fire only once exec() runs, so the close happens inside the loop it has to
    // end.
    QTimer::singleShot(50, w->window->frame(), &QWidget::close);
    QCOMPARE(QApplication::exec(), 0);
    w.reset();   // joins the listener blocked in its receive; must not hang or crash
}

QTEST_MAIN(TestStartup)
#include "tst_app_startup.moc"
