// The watch for Prometheus: its state in the text exposition format, and
// the HTTP endpoint (libmicrohttpd) that serves it at /metrics.
//
// Names follow Prometheus's practice: one prefix (rfid_), base units
// (seconds, bytes), _total for counters, and labels only for what names a
// reader (serial, device, address, location) or a small fixed set (a card
// report's kind, a drifted field, a reader's state), never for a value that
// grows.
#pragma once

#include "ctl/watchstate.h"
#include "protocol/wire.h"

#include <QString>

#include <functional>
#include <string>

struct MetricsContext
{
    double intervalSeconds = 0;
    int rateLimit = 0;          // search requests a second, at most
    bool listening = false;     // --listen: card reports are counted
};

std::string metricsText(const WatchState &state, const MetricsContext &context);

struct MHD_Daemon;

class MetricsServer
{
public:
    using Render = std::function<std::string()>;

    MetricsServer() = default;
    MetricsServer(const MetricsServer &) = delete;
    MetricsServer &operator=(const MetricsServer &) = delete;
    ~MetricsServer();

    // Listens on `at` (a port of 0 takes a free one) and serves /metrics
    // from its own thread, each scrape rendered by `render`. Empty, or why it
    // cannot (naming the address).
    QString start(const Destination &at, Render render);
    quint16 port() const { return m_port; }
    void stop();

private:
    struct MHD_Daemon *m_daemon = nullptr;
    int m_listenFd = -1;
    quint16 m_port = 0;
    Render m_render;
};
