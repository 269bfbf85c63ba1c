// The real window under load: a peer floods it with reports of every kind,
// good and bad, while the GUI thread rebinds between two addresses hundreds of
// times and clicks every command button. Nothing may crash or hang, a stopped
// listener must never emit again, and the window must still answer at the end.
// Built like every test, and run under the thread sanitizer by
// scripts/sanitizers.sh.
#include "testing/apptest.h"
#include "testing/listenerwatch.h"
#include "testing/reportmix.h"

#include "net/socklistenthread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kRebinds = 300;
// Datagrams let loose with each rebinding: the flood keeps pace with the GUI
// thread instead of starving it on a small machine, and the run stays bounded.
constexpr int kBurst = 200;

// Sends mixed datagrams to both addresses from a thread of its own, as fast as
// the socket takes them, as many as it has been allowed; only one of the two
// addresses is bound at any time.
class Flood
{
public:
    explicit Flood(QList<Destination> targets) : m_targets(std::move(targets))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Flood()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = false;
        }
        m_more.notify_one();
        m_thread.join();
    }

    void allow(int count)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_allowed += count;
        }
        m_more.notify_one();
    }
    quint64 sent() const { return m_sent; }

private:
    void run()
    {
        const int fd = openBoundSocket(QStringLiteral("127.0.0.5"), 0).fd;
        ReportMix mix(7);
        char sink[2048];
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_more.wait(lock, [this] { return !m_running || m_sent < m_allowed; });
                if (!m_running)
                    break;
            }
            const QByteArray d = mix.next();
            for (const Destination &to : m_targets)
                sendDatagram(fd, d, to);
            ++m_sent;
            // Acknowledgements and replies come back here; let them go rather
            // than fill the socket's buffer.
            while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
        }
        closeSocket(fd);
    }

    const QList<Destination> m_targets;
    std::mutex m_mutex;
    std::condition_variable m_more;
    bool m_running = true;
    quint64 m_allowed = 0;
    std::atomic<quint64> m_sent{0};
    std::thread m_thread;
};

} // namespace

class TestStress : public QObject
{
    Q_OBJECT
private slots:
    void rebindAndClickUnderFlood();
};

void TestStress::rebindAndClickUnderFlood()
{
    // Declared before the window: its listeners report to it until they are gone.
    ListenerWatch watch;
    auto w = std::make_unique<TestWindow>(QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")});
    const QList<Destination> bound = {{QStringLiteral("127.0.0.1"), kReaderPort},
                                      {QStringLiteral("127.0.0.2"), kReaderPort}};

    // Answers every question box as soon as it opens, Yes and No in turn.
    int answered = 0;
    QTimer answerer;
    answerer.setInterval(5);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            box->button(answered++ % 2 ? QMessageBox::No : QMessageBox::Yes)->click();
        }
    });
    answerer.start();

    // Every listener is watched from its own thread at each datagram it
    // receives or sends: the run flag must be up, and the listener must not
    // be one already stopped.
    watch.watch(*w);

    QPushButton *const buttons[] = {
        w->ui->PBSwitchOn, w->ui->PBSwitchOff, w->ui->PBSendDispBeep, w->ui->PBSendDispSpk,
        w->ui->PBSendDispTTS, w->ui->PBReadCard, w->ui->PBWriteCard, w->ui->PBChangeKey,
        w->ui->PBSetRW, w->ui->PBEditpara, w->ui->PBSearch, w->ui->PBClear,
    };

    Flood flood(bound);
    for (int i = 0; i < kRebinds; ++i) {
        flood.allow(kBurst);
        const qint64 before = watch.threadOf(w->window->listener());
        w->ui->CBIP->setCurrentIndex(i % 2 ? 0 : 1);
        watch.stopped(before);
        QVERIFY2(w->window->listener(), "a rebinding failed");
        QPushButton *button = buttons[i % (sizeof buttons / sizeof *buttons)];
        if (button == w->ui->PBEditpara && w->ui->tableWidget->rowCount() > 0)
            w->ui->tableWidget->setCurrentCell(0, 0);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QVERIFY(flood.sent() > 0);
    QVERIFY(answered > 0);

    // Still listening where it was bound last, and acknowledging. What the
    // flood still has in flight is handled first: wait generously.
    const Destination last = bound.at(w->ui->CBIP->currentIndex());
    TestPeer reader(QStringLiteral("127.0.0.9"));
    const QByteArray report = QByteArray::fromHex("C17F000009090009090001020304A1B2");
    QVERIFY(reader.send(report, last));
    std::optional<TestPeer::Datagram> ack;
    while ((ack = reader.receive(60000)) && ack->data.at(0) != char(0x69)) {
    }
    QVERIFY(ack);
    QCOMPARE(ack->data, QByteArray(1, char(0x69)) + report.mid(1, 8));
    QVERIFY(watch.seen > 0);
    QCOMPARE(watch.late.load(), 0);

    // And the window closes cleanly in the middle of a flood.
    flood.allow(20 * kBurst);
    w.reset();
}

QTEST_MAIN(TestStress)
#include "tst_app_stress.moc"
