// Shared pieces of the tests that run the real window and real sockets.
// Both refuse to open a socket outside the isolated network namespace.
#pragma once

#include "app/application.h"
#include "net/sharedstate.h"
#include "net/udpendpoint.h"
#include "net/windowevents.h"
#include "protocol/format.h"
#include "testing/isolation.h"
#include "ui/ui_frame.h"
#include "ui/uifeed.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QFrame>
#include <QListWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

#include <memory>
#include <optional>
#include <poll.h>

// A plain UDP socket standing in for a reader or another host.
class TestPeer
{
public:
    explicit TestPeer(const QString &address = QStringLiteral("127.0.0.5"), qint64 port = 0)
    {
        requireIsolatedNetwork("socket test");
        const BindResult r = openBoundSocket(address, port);
        m_fd = r.fd;
        m_ok = r.ok;
        m_address = address;
    }
    ~TestPeer() { closeSocket(m_fd); }
    TestPeer(const TestPeer &) = delete;
    TestPeer &operator=(const TestPeer &) = delete;

    bool ok() const { return m_ok; }
    int port() const { return boundPort(m_fd); }
    int fd() const { return m_fd; }
    Destination self() const { return {m_address, port()}; }

    bool send(const QByteArray &data, const Destination &to) { return sendDatagram(m_fd, data, to); }

    struct Datagram
    {
        QByteArray data;
        Destination from;
    };
    // Waits up to timeoutMs for one datagram, keeping the GUI event loop going.
    std::optional<Datagram> receive(int timeoutMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buf[2048];
                Destination from;
                const int n = receiveDatagram(m_fd, buf, sizeof buf, &from);
                if (n >= 0)
                    return Datagram{QByteArray(buf, n), from};
            }
            QCoreApplication::processEvents();
        }
        return std::nullopt;
    }
    // Everything that arrives within quietMs.
    QList<Datagram> drain(int quietMs = 200)
    {
        QList<Datagram> out;
        while (auto d = receive(quietMs))
            out << *d;
        return out;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
    QString m_address;
};

// A window with its own shared state, bound as start-up binds it.
struct TestWindow
{
    SharedState state;
    std::unique_ptr<MainWindow> window;
    Ui_Frame *ui = nullptr;

    explicit TestWindow(const QStringList &addresses = {QStringLiteral("127.0.0.1")})
    {
        requireIsolatedNetwork("socket test");
        window = std::make_unique<MainWindow>(state);
        window->start(addresses);
        ui = window->ui();
    }

    QStringList log() const
    {
        QStringList out;
        for (int i = 0; i < ui->listWidget->count(); ++i)
            out << ui->listWidget->item(i)->text();
        return out;
    }
    Destination bound() const { return {QStringLiteral("127.0.0.1"), boundPort(state.s.load())}; }
};

inline QString hexText(const char *hex)
{
    return hexDump(QByteArray::fromHex(hex));
}

// Answers the next question box when it shows.
inline void answerNextQuestion(QMessageBox::StandardButton answer)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        box->button(answer)->click();
    });
    poll->start();
}

// The row of the device table that shows this address, or -1.
inline int rowOf(QTableWidget *table, const QString &address)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 1) && table->item(r, 1)->text() == address)
            return r;
    return -1;
}

