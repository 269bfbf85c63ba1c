#include "app/binding.h"

#include "net/sharedstate.h"
#include "net/socklistenthread.h"
#include "net/udpendpoint.h"
#include "protocol/parse.h"
#include "protocol/texts.h"
#include "ui/ui_frame.h"
#include "ui/uifeed.h"

#include <QComboBox>
#include <QTextEdit>

Binding::Binding(SharedState &state, Ui_Frame &ui) : m_state(state), m_ui(ui)
{
    m_ui.setAddressChoice([this] { rebind(); });
}

Binding::~Binding()
{
    m_ui.setAddressChoice(nullptr);
    stop();
}

void Binding::startup()
{
    if (m_ui.CBIP->count() == 0)
        return;
    const std::optional<qint64> port = parseDecimal(m_ui.TEPort->toPlainText());
    m_state.Bindip = m_ui.CBIP->currentText();
    m_state.Bindprot = int(port.value_or(0));
    bindAndListen(m_state.Bindip, port);
    m_state.changip = 1;
}

void Binding::rebind()
{
    // The old socket goes before a new one is bound, so that choosing again
    // an address bound earlier in the run succeeds.
    stop();
    if (m_state.changip == 0)
        return;
    bindAndListen(m_ui.CBIP->currentText(), parseDecimal(m_ui.TEPort->toPlainText()));
}

void Binding::stop()
{
    if (m_listener) {
        m_listener->stop();
        delete m_listener;
        m_listener = nullptr;
    }
    m_state.listen.storeRelease(0);
    closeSocket(m_state.s.exchange(-1));
}

bool Binding::bindAndListen(const QString &address, std::optional<qint64> port)
{
    if (!port) {
        // Not a number: the attempt fails before any socket exists.
        m_state.listen.storeRelease(0);
        m_ui.ListAddItem(Texts::bindLine(address, m_ui.TEPort->toPlainText().trimmed(), false));
        return false;
    }
    const QString portText = QString::number(*port);
    const BindResult bound = openBoundSocket(address, *port);
    // A socket that was created stays the shared socket even when the bind failed:
    // commands still go out from it, from a port the system gives it.
    m_state.s.store(bound.fd);
    if (!bound.ok) {
        m_state.listen.storeRelease(0);
        m_ui.ListAddItem(Texts::bindLine(address, portText, false));
        return false;
    }
    // Straight into the window's queue from the listener thread: the feed
    // keeps the events and pending lines of both threads in one order.
    auto *listener = new SockListenThread(m_state, bound.fd, *m_ui.feed);
    m_listener = listener;
    m_state.listen.storeRelease(1);
    listener->start();
    m_ui.ListAddItem(Texts::bindLine(address, portText, true));
    return true;
}
