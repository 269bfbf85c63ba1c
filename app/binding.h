// The endpoint's life for the whole run: start-up's bind, and the rebinding
// each time the operator chooses another local address. It owns the running
// listener and wires it into the window.
#pragma once

#include <QString>
#include <optional>

class SockListenThread;
class Ui_Frame;
struct SharedState;

class Binding
{
public:
    Binding(SharedState &state, Ui_Frame &ui);
    ~Binding();

    // Start-up's bind to the current address and the port field's value;
    // nothing when the address list is empty.
    void startup();
    // Another local address was chosen.
    void rebind();
    // The listener down and the socket closed (the window is closing).
    void stop();

    // The running listener, if any.
    SockListenThread *listener() const { return m_listener; }

private:
    bool bindAndListen(const QString &address, std::optional<qint64> port);

    SharedState &m_state;
    Ui_Frame &m_ui;
    SockListenThread *m_listener = nullptr;
};
