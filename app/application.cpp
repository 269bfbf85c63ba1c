#include "app/application.h"

#include "app/binding.h"
#include "net/sharedstate.h"
#include "net/udpendpoint.h"
#include "ui/ui_frame.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>

int centreOffset(int screenSize, int frameSize)
{
    const int diff = screenSize - frameSize;
    return diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
}

MainWindow::MainWindow(SharedState &state)
    : m_frame(std::make_unique<QFrame>()), m_ui(std::make_unique<Ui_Frame>(state)),
      m_binding(std::make_unique<Binding>(state, *m_ui))
{
}

MainWindow::~MainWindow()
{
    // The listener must be down before the widgets its events refer to go.
    m_binding.reset();
}

SockListenThread *MainWindow::listener() const
{
    return m_binding->listener();
}

void MainWindow::start(const QStringList &addresses)
{
    m_ui->setupUi(m_frame.get());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        m_frame->move(centreOffset(s.width(), m_frame->width()), centreOffset(s.height(), m_frame->height()));
    }
    m_frame->show();
    m_ui->applyStartValues();
    m_ui->fillAddressList(addresses);
    m_binding->startup();
}

void MainWindow::start()
{
    start(localIPv4Addresses());
}

int runApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    MainWindow window(sharedState());
    window.start();
    return app.exec();
}
