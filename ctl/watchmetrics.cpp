/*
 * Turns the state of a running watch into the Prometheus text format and serves it over HTTP with
 * libmicrohttpd. metricsText works out the labels that name each reader once, then writes one
 * metric family after another through Writer and keeps nothing between calls. MetricsServer binds
 * its own socket, so that a failure can be told with its reason, and hands it to the daemon. A
 * request for /metrics calls the Render function given to start, on the daemon's thread, so that
 * function has to guard whatever state it shares with the probing thread. stop ends the daemon and
 * can be called again.
 */
#include "ctl/watchmetrics.h"

#include "ctl/output.h"
#include "ctl/plan.h"
#include "ctl/reader.h"
#include "ctl/sockets.h"
#include "ctl/words.h"
#include "net/udpendpoint.h"
#include "protocol/format.h"
#include "protocol/kinds.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Backslash, double quote and newline are the characters the text format wants escaped in a label
// value. Going byte by byte does not harm a Chinese location, since no byte of a multi-byte UTF-8
// character equals one of these three.
void escapeInto(std::string &out, const QString &value)
{
    for (const char c : value.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
}

// Adds one name="value" to a label set that is still open. The set starts as "{", so a size above
// 1 means a label is already there and a comma is due. The closing brace is left to closed or
// withLabel.
void label(std::string &out, const char *name, const QString &value)
{
    if (out.size() > 1)
        out += ',';
    out += name;
    out += "=\"";
    escapeInto(out, value);
    out += '"';
}

std::string number(double v, int decimals = -1)
{
    return (decimals < 0 ? QByteArray::number(v, 'g', 10) : QByteArray::number(v, 'f', decimals)).toStdString();
}

// Keeps counters exact to the last digit, where ten significant digits would round a large one. A
// plain int would be ambiguous between the two overloads, so such values go through
// std::to_string.
std::string number(quint64 v)
{
    return std::to_string(v);
}

// Appends to a string it does not own, which has to outlive it. The format wants the samples of a
// family together under its heading, which is why metricsText runs through the readers once for
// each family and not the other way round.
class Writer
{
public:
    explicit Writer(std::string &out) : m_out(out) {}
    // The help text is written unescaped, so it must hold no line break and no backslash. Call it
    // once for each name, before the samples.
    void family(const char *name, const char *type, const char *help)
    {
        m_out += "# HELP ";
        m_out += name;
        m_out += ' ';
        m_out += help;
        m_out += "\n# TYPE ";
        m_out += name;
        m_out += ' ';
        m_out += type;
        m_out += '\n';
    }
    // labels: "{...}" or empty.
    void sample(const char *name, const std::string &labels, const std::string &value)
    {
        // No timestamp is written after the value, so Prometheus files the sample under the time
        // of its scrape.
        m_out += name;
        m_out += labels;
        m_out += ' ';
        m_out += value;
        m_out += '\n';
    }

private:
    std::string &m_out;
};

// What names a reader, as labels. A planned reader is named by its row
// alone, from the first scrape on: the row's factory serial in the form the
// reader reports it, the row's device number and address (empty where the
// row leaves them), and its location; what the reader answers never changes
// them, so its series stay one series when it first answers, drifts or
// moves. A row that names its reader by a MAC or a hardware serial leaves
// `serial` empty and gives that name as `plan_id` ("mac=16-88-20-00-05-01").
// A reader in no plan is named by what it reports.
std::string identity(const WatchState &state, const WatchedReader &r)
{
    // The returned set has no closing brace, so that further labels can still be added to it.
    std::string out = "{";
    // A negative planRow marks a reader in no plan. Its params are used without a check, so such a
    // reader must have answered before it gets here.
    if (r.planRow < 0) {
        label(out, "serial", hexJoined(r.params->factorySerial, '-'));
        label(out, "device", deviceNumberText(r.params->deviceNo));
        label(out, "address", Destination{r.params->address.text(), r.params->port}.text());
        // Empty but present, so that planned and unplanned readers carry the same basic label
        // names.
        label(out, "location", QString());
        return out;
    }
    const PlanRow &row = state.plan().rows.at(r.planRow);
    label(out, "serial", row.id.isFactorySerial() ? row.id.canonical() : QString());
    // A column the row leaves out gives an empty string, which fails the number test below and
    // becomes an empty label.
    const QString device = row.changes.value(Column::kDeviceNo);
    bool ok = false;
    const uint n = device.toUInt(&ok);
    // The range is tested before the cast to 16 bits. A planned "70000" is shown as written; the
    // cast alone would have made it 4464.
    label(out, "device", ok && n <= 65535 ? deviceNumberText(quint16(n)) : device);
    const std::optional<Destination> at = plannedAddress(row, state.readerPort());
    label(out, "address", at ? at->text() : QString());
    label(out, "location", row.location);
    if (!row.id.isFactorySerial())
        label(out, "plan_id", row.id.kind + QLatin1Char('=') + row.id.canonical());
    return out;
}

// Works on a copy, so one identity serves for many samples: an open {serial="x" with the label
// field and the value ip becomes {serial="x",field="ip"}.
std::string withLabel(const std::string &labels, const char *name, const QString &value)
{
    std::string out = labels;
    label(out, name, value);
    return out + '}';
}

// The second number in statm is the resident size in pages: 2500 pages of 4096 bytes make
// 10240000. If the file cannot be read, the result is 0.
double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// User and system time are added before the microseconds are scaled, so no carry is needed: 1.9 s
// and 0.35 s give 1 + 1250000 / 1e6 = 2.25.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

// The state must not change while this runs: ids and readers are matched by index in all the loops
// below.
std::string metricsText(const WatchState &state, const MetricsContext &context)
{
    const std::vector<WatchedReader> &readers = state.readers();
    std::vector<std::string> ids;
    ids.reserve(readers.size());
    for (const WatchedReader &r : readers)
        ids.push_back(identity(state, r));
    const auto closed = [](const std::string &labels) { return labels + '}'; };

    std::string text;
    // Only an estimate to save reallocations: 100 readers reserve 124096 bytes, and a longer text
    // still grows as needed.
    text.reserve(readers.size() * 1200 + 4096);
    Writer w(text);

    w.family("rfid_reader_up", "gauge", "Whether the reader answered the last probe (1) or not (0).");
    for (size_t i = 0; i < readers.size(); ++i)
        w.sample("rfid_reader_up", closed(ids[i]), readers[i].up() ? "1" : "0");

    w.family("rfid_reader_probe_rtt_seconds", "gauge", "Round trip of the reader's last answered probe.");
    // A negative rttSeconds means there is no round trip to show. The sample is left out, as a 0
    // would read as an instant answer.
    for (size_t i = 0; i < readers.size(); ++i)
        if (readers[i].rttSeconds >= 0)
            w.sample("rfid_reader_probe_rtt_seconds", closed(ids[i]), number(readers[i].rttSeconds));

    w.family("rfid_reader_last_seen_timestamp_seconds", "gauge", "When the reader last answered, in seconds since the epoch.");
    // A reader without an answer so far has no sample; writing its 0 would date it to 1970.
    for (size_t i = 0; i < readers.size(); ++i)
        if (readers[i].lastSeenMs > 0)
            w.sample("rfid_reader_last_seen_timestamp_seconds", closed(ids[i]), number(readers[i].lastSeenMs / 1000.0, 3));

    w.family("rfid_reader_state_change_timestamp_seconds", "gauge",
             "When the reader last went up or down, in seconds since the epoch.");
    for (size_t i = 0; i < readers.size(); ++i)
        if (readers[i].lastChangeMs > 0)
            w.sample("rfid_reader_state_change_timestamp_seconds", closed(ids[i]),
                     number(readers[i].lastChangeMs / 1000.0, 3));

    w.family("rfid_reader_probes_total", "counter", "Rounds in which the reader was probed.");
    for (size_t i = 0; i < readers.size(); ++i)
        w.sample("rfid_reader_probes_total", closed(ids[i]), number(readers[i].probes));

    w.family("rfid_reader_probe_failures_total", "counter", "Rounds in which the reader did not answer.");
    for (size_t i = 0; i < readers.size(); ++i)
        w.sample("rfid_reader_probe_failures_total", closed(ids[i]), number(readers[i].failures));

    // Without a listener these families are left out altogether, so that zeros are not mistaken
    // for a site where no card was shown.
    if (context.listening) {
        w.family("rfid_reader_card_reports_total", "counter",
                 "Card reports received from the reader, by kind (C1 IC card, D1 ID card, CF and DF the cards leaving), repeats not counted.");
        // Gives a sample for each pair of reader and kind, zeros included, so a series exists
        // before its first card and the first increase can be seen.
        for (size_t i = 0; i < readers.size(); ++i)
            for (int k = 0; k < kCardKinds; ++k)
                w.sample("rfid_reader_card_reports_total", withLabel(ids[i], "kind", kindText(cardKindAt(k))),
                         number(readers[i].reports[size_t(k)]));
        w.family("rfid_reader_repeated_reports_total", "counter",
                 "Card reports the reader sent again: the acknowledgement of the first did not reach it.");
        for (size_t i = 0; i < readers.size(); ++i)
            w.sample("rfid_reader_repeated_reports_total", closed(ids[i]), number(readers[i].repeats));
    }

    if (state.withPlan()) {
        w.family("rfid_reader_planned", "gauge", "Whether the plan names the reader (1) or it answered unexpected (0).");
        for (size_t i = 0; i < readers.size(); ++i)
            w.sample("rfid_reader_planned", closed(ids[i]), readers[i].planRow >= 0 ? "1" : "0");
        w.family("rfid_reader_drift", "gauge",
                 "Whether a field the plan sets differs on the reader (1) or not (0), for readers that answered.");
        // A reader in no plan has nothing to differ from, and one that has not answered has
        // nothing to compare. Both are skipped, so a missing series means "not known" and 0 means
        // "as planned".
        for (size_t i = 0; i < readers.size(); ++i) {
            const WatchedReader &r = readers[i];
            if (r.planRow < 0 || !r.params)
                continue;
            // The column number serves twice: as index into recordKeys and as bit in drift. Column
            // 2, for example, is tested with the mask 4. Only columns the row sets get a sample.
            for (auto it = state.plan().rows.at(r.planRow).changes.cbegin(); it != state.plan().rows.at(r.planRow).changes.cend(); ++it)
                w.sample("rfid_reader_drift", withLabel(ids[i], "field", recordKeys().at(it.key())),
                         (r.drift & (1u << it.key())) ? "1" : "0");
        }
    }

    w.family("rfid_reader_info", "gauge", "The reader's network parameters as it last reported them, as labels; always 1.");
    for (size_t i = 0; i < readers.size(); ++i) {
        const WatchedReader &r = readers[i];
        if (!r.params)
            continue;
        const QStringList d = r.texts();
        // Starts from the identity, so the names added here must differ from serial, device,
        // address, location and plan_id; a label name given twice makes the sample invalid. Hence
        // device_no and factory_serial beside device and serial. A reported value that changes
        // starts a new series of this family alone.
        std::string labels = ids[i];
        // What names a planned reader is its row's; what it reports is here.
        label(labels, "device_no", d.at(Column::kDeviceNo));
        label(labels, "ip", d.at(Column::kIp));
        label(labels, "port", d.at(Column::kPort));
        label(labels, "factory_serial", d.at(Column::kFactorySerial));
        label(labels, "mask", d.at(Column::kMask));
        label(labels, "gateway", d.at(Column::kGateway));
        label(labels, "server", d.at(Column::kServer));
        label(labels, "mac", d.at(Column::kMac));
        label(labels, "hardware_serial", d.at(Column::kHardwareSerial));
        label(labels, "flags", d.at(Column::kFlags));
        w.sample("rfid_reader_info", closed(labels), "1");
    }

    // The watch's own health.
    const WatchHealth &h = state.health();
    // Counted once, so the totals below come from the same count.
    const WatchCounts n = state.counts();
    w.family("rfid_watch_readers", "gauge", "Readers the watch knows, by state.");
    w.sample("rfid_watch_readers", "{state=\"up\"}", std::to_string(n.up));
    w.sample("rfid_watch_readers", "{state=\"down\"}", std::to_string(n.down));
    w.sample("rfid_watch_readers", "{state=\"unknown\"}", std::to_string(n.unknown));
    if (state.withPlan()) {
        w.family("rfid_watch_drifted_readers", "gauge", "Readers whose parameters differ from the plan.");
        w.sample("rfid_watch_drifted_readers", "", std::to_string(n.drifted));
        w.family("rfid_watch_unexpected_readers", "gauge", "Readers that answer but are in no plan.");
        w.sample("rfid_watch_unexpected_readers", "", std::to_string(n.unexpected));
    }
    w.family("rfid_watch_probes_sent_total", "counter", "Search requests the watch sent.");
    w.sample("rfid_watch_probes_sent_total", "", number(h.probesSent));
    w.family("rfid_watch_probe_rate", "gauge", "Search requests a second over the last round.");
    w.sample("rfid_watch_probe_rate", "", number(h.probeRate));
    w.family("rfid_watch_probe_rate_limit", "gauge", "Search requests a second the watch never exceeds.");
    w.sample("rfid_watch_probe_rate_limit", "", std::to_string(context.rateLimit));
    w.family("rfid_watch_answers_total", "counter", "Device information reports received.");
    w.sample("rfid_watch_answers_total", "", number(h.answers));
    w.family("rfid_watch_stray_datagrams_total", "counter", "Datagrams on the probe socket that are no device information report.");
    w.sample("rfid_watch_stray_datagrams_total", "", number(h.strays));
    w.family("rfid_watch_readers_refused_total", "counter", "Answers of readers beyond the most the watch keeps.");
    w.sample("rfid_watch_readers_refused_total", "", number(h.readersRefused));
    w.family("rfid_watch_rounds_total", "counter", "Probe rounds completed.");
    w.sample("rfid_watch_rounds_total", "", number(h.rounds));
    w.family("rfid_watch_round_duration_seconds", "gauge", "How long the last round took.");
    w.sample("rfid_watch_round_duration_seconds", "", number(h.lastRoundSeconds));
    w.family("rfid_watch_interval_seconds", "gauge", "The interval between rounds the watch was given.");
    w.sample("rfid_watch_interval_seconds", "", number(context.intervalSeconds));
    // This total includes repeats while the per-reader counts by kind do not, so the two need not
    // add up to the same number.
    if (context.listening) {
        w.family("rfid_watch_card_reports_total", "counter", "Card reports received, repeats included.");
        w.sample("rfid_watch_card_reports_total", "", number(h.reports));
        w.family("rfid_watch_unattributed_reports_total", "counter",
                 "Card reports from an address no reader answered a probe from.");
        w.sample("rfid_watch_unattributed_reports_total", "", number(h.reportsUnattributed));
        w.family("rfid_watch_dropped_reports_total", "counter",
                 "Reports acknowledged by the listener but not counted: more came at once than the watch takes.");
        w.sample("rfid_watch_dropped_reports_total", "", number(h.reportsDropped));
    }
    w.family("rfid_watch_start_time_seconds", "gauge", "When the watch started, in seconds since the epoch.");
    w.sample("rfid_watch_start_time_seconds", "", number(h.startMs / 1000.0, 3));
    // The process_ names are the usual ones of Prometheus client libraries, so common dashboards
    // find them. The size is written with no decimals, since ten significant digits would turn
    // 12345678901 into 1.23456789e+10.
    w.family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
    w.sample("process_resident_memory_bytes", "", number(residentBytes(), 0));
    w.family("process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds.");
    w.sample("process_cpu_seconds_total", "", number(cpuSeconds()));
    w.family("process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds.");
    w.sample("process_start_time_seconds", "", number(h.startMs / 1000.0, 3));
    return text;
}

// ------------------------------------------------------------------ server

namespace {

const char kIndex[] = "<!DOCTYPE html>\n<html><head><title>rfidctl watch</title></head>"
                      "<body><h1>rfidctl watch</h1><p><a href=\"/metrics\">Metrics</a></p></body></html>\n";

// Takes over body, which must come from new. The response points into the string without copying
// it, and the callback deletes it when the library is done with the response, which may be after
// this function has returned.
MHD_Result reply(MHD_Connection *connection, unsigned status, const char *type, std::string *body)
{
    MHD_Response *response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void *cls) { delete static_cast<std::string *>(cls); }, body);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    const MHD_Result r = MHD_queue_response(connection, status, response);
    // Gives up only this function's hold on the response; the queued one keeps its own until it is
    // sent.
    MHD_destroy_response(response);
    return r;
}

// Runs on the daemon's thread and answers at the first call for a request. For HEAD the library
// sends the headers without the body.
MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url, const char *method, const char *,
                     const char *, size_t *uploadSize, void **)
{
    auto *render = static_cast<MetricsServer::Render *>(cls);
    // The method is judged before the path, so a POST to an unknown path gets 405 and not 404.
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
        *uploadSize = 0;
        return reply(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "text/plain; charset=utf-8",
                     new std::string("only GET and HEAD\n"));
    }
    // The path must match exactly: "/metrics/" is not found, while a query string does no harm
    // because the library keeps it out of url. The text is made anew for each request.
    if (std::strcmp(url, "/metrics") == 0)
        return reply(connection, MHD_HTTP_OK, "text/plain; version=0.0.4; charset=utf-8", new std::string((*render)()));
    if (std::strcmp(url, "/") == 0)
        return reply(connection, MHD_HTTP_OK, "text/html; charset=utf-8", new std::string(kIndex));
    return reply(connection, MHD_HTTP_NOT_FOUND, "text/plain; charset=utf-8", new std::string("not found: try /metrics\n"));
}

} // namespace

MetricsServer::~MetricsServer()
{
    stop();
}

// Returns an empty string on success and otherwise a message for the user, so a caller has to test
// the result before it counts on the port.
QString MetricsServer::start(const Destination &at, Render render)
{
    // Stored before the daemon starts, because the daemon is given the address of this member. The
    // object must therefore stay where it is while the server runs.
    m_render = std::move(render);
    sockaddr_in sa{};
    if (!toSockaddr(at.address, at.port, &sa))
        return Ctl::tr("--metrics %1: not an IPv4 address and port").arg(at.text());
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // The chain stops at the first call that fails, so errno belongs to that one. SO_REUSEADDR
    // lets a restarted watch bind again while old connections of the port are still winding down.
    if (m_listenFd < 0 || ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(m_listenFd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0 || ::listen(m_listenFd, 16) != 0) {
        // Read before stop, whose close could overwrite errno.
        const QString why = QString::fromLocal8Bit(strerror(errno));
        stop();
        return Ctl::tr("--metrics %1: cannot listen there: %2").arg(at.text(), why);
    }
    // Asks the kernel for the address it really bound: with port 0 it picks a free one, and only
    // this tells which.
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&bound), &size);
    m_port = ntohs(bound.sin_port);
    // One thread of its own: a scrape never waits for the probes, nor they for it.
    m_daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0, nullptr, nullptr, &onRequest, &m_render,
                                MHD_OPTION_LISTEN_SOCKET, m_listenFd, MHD_OPTION_CONNECTION_LIMIT, 16u,
                                MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_END);
    if (!m_daemon) {
        stop();
        return Ctl::tr("--metrics %1: the HTTP server did not start").arg(at.text());
    }
    m_listenFd = -1;   // the server's now: it closes it when it stops
    return QString();
}

// Both members are reset once released, so a second call, such as the destructor's after a stop by
// hand, does nothing. The daemon goes first; stopping it ends its thread, so m_render is no longer
// called afterwards.
void MetricsServer::stop()
{
    if (m_daemon) {
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }
    // Still open here only if start gave up before the daemon took the socket over.
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
}
