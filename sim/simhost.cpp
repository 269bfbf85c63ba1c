/*
 * Connects simulated readers to real UDP sockets, standard input and JSON output. Datagrams, timer
 * expiries and console lines are handed to a slot's SimReader, which answers with a SimEffects;
 * apply() carries that out by printing events, sending datagrams, arming relay timers, swapping
 * sockets and bringing the repeat timers into line. Callbacks keep raw Slot pointers, so slots
 * must stay where they are from start() until the host is destroyed. Console input is buffered in
 * m_input and run line by line, with m_paused holding back the lines that follow a wait or a quit.
 * The callbacks run from the Qt event loop, so start() needs a QCoreApplication.
 */
#include "sim/simhost.h"

#include "cli/cli.h"

#include "protocol/format.h"

#include "net/udpendpoint.h"
#include "record/linelog.h"
#include "sim/console.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// How a simulated reader hears broadcasts. Found by trying it in a network
// namespace with only loopback up: a datagram to 255.255.255.255 reaches only
// sockets bound to 0.0.0.0 or to 255.255.255.255 itself, never one bound to
// 127.0.0.5 (the local address must equal the datagram's destination). A
// socket on 0.0.0.0:39169 cannot coexist with the program's own 127.0.0.1:39169,
// which does not ask for SO_REUSEADDR; 255.255.255.255:39169 can. And with
// SO_REUSEADDR every socket bound there gets its own copy, in this process or
// another. So each reader has two sockets: its own address and port, for
// unicast and for everything it sends (the program sees the reader's address
// as the sender), and 255.255.255.255 at the same port for the search and the
// network parameters command.

namespace {

const QString kAnyBroadcast = QStringLiteral("255.255.255.255");

// Returns the bound descriptor, or -1 with *error filled in; *error is left alone on success.
int openUdp(const QString &address, qint64 port, bool shared, QString *error)
{
    // The drain loop in onReadable() depends on kNonBlocking: a blocking socket would hang the
    // event loop once its queue was empty. Sharing is asked for at the broadcast address, where
    // several readers bind the same port.
    const BindResult r = openBoundSocket(address, port, kNonBlocking | (shared ? kShared : 0));
    if (r.ok)
        return r.fd;
    *error = r.error == EINVAL ? QStringLiteral("not an IPv4 address and port") : QString::fromLocal8Bit(strerror(r.error));
    closeSocket(r.fd);
    return -1;
}

// Events that belong to no reader, such as quit and error, leave the name out and so carry no
// "reader" key.
QJsonObject named(const char *event, const QString &reader = QString())
{
    QJsonObject e{{QStringLiteral("event"), QLatin1String(event)}};
    if (!reader.isEmpty())
        e[QStringLiteral("reader")] = reader;
    return e;
}

} // namespace

// Allocated one by one behind unique_ptr, so a Slot keeps its address while m_slots grows. The
// notifiers have no QObject parent and are deleted by hand; the timers are children of the host.
struct SimHost::Slot
{
    std::unique_ptr<SimReader> reader;
    int unicastFd = -1;
    int broadcastFd = -1;
    QSocketNotifier *unicastNote = nullptr;
    QSocketNotifier *broadcastNote = nullptr;
    QTimer *repeat = nullptr;
    QTimer *reReport = nullptr;
};

SimHost::SimHost(const SimHostConfig &config, std::shared_ptr<CardWallet> wallet, QObject *parent)
    : QObject(parent), m_config(config), m_wallet(std::move(wallet)), m_faults(config.faults)
{
}

// A notifier has to go before its descriptor is closed, or Qt would still be watching a closed
// number. Timers and m_stdin are left to QObject's deletion of children.
SimHost::~SimHost()
{
    for (auto &slot : m_slots) {
        delete slot->unicastNote;
        delete slot->broadcastNote;
        if (slot->unicastFd >= 0)
            closeSocket(slot->unicastFd);
        if (slot->broadcastFd >= 0)
            closeSocket(slot->broadcastFd);
    }
}

// Yields both sockets or neither: when the broadcast one fails, the unicast one is closed again
// and set back to -1. On failure the caller's *error holds the reason.
bool SimHost::bindPair(const Destination &at, int *unicastFd, int *broadcastFd, QString *error)
{
    *unicastFd = openUdp(at.address, at.port, false, error);
    if (*unicastFd < 0)
        return false;
    *broadcastFd = openUdp(kAnyBroadcast, at.port, true, error);
    if (*broadcastFd < 0) {
        closeSocket(*unicastFd);
        *unicastFd = -1;
        return false;
    }
    return true;
}

// Works in passes, so that no power-on report leaves before the whole set of readers is bound and
// watched. Standard input comes last, which means a console command finds the readers complete.
bool SimHost::start()
{
    for (const ReaderParams &params : m_config.readers) {
        auto slot = std::make_unique<Slot>();
        slot->reader = std::make_unique<SimReader>(params, m_config.options, m_wallet);
        QString error;
        if (!bindPair(params.endpoint(), &slot->unicastFd, &slot->broadcastFd, &error)) {
            QJsonObject e = named("bind_failed", slot->reader->name());
            e[QStringLiteral("reason")] = error;
            writeJsonLine(e);
            m_slots.clear();
            return false;
        }
        m_slots.push_back(std::move(slot));
    }
    for (auto &owned : m_slots) {
        Slot *slot = owned.get();
        slot->repeat = new QTimer(this);
        slot->repeat->setInterval(m_config.repeatMs);
        // The raw pointer is good for the timer's whole life, as m_slots is not changed once this
        // loop begins. repeatDue() may end the wait for an acknowledgement, and updateTimers()
        // then stops this timer from within apply().
        connect(slot->repeat, &QTimer::timeout, this, [this, slot] { apply(*slot, slot->reader->repeatDue()); });
        // Gets no interval here: updateTimers() takes it from the reader's parameters, which can
        // change during the run.
        slot->reReport = new QTimer(this);
        connect(slot->reReport, &QTimer::timeout, this,
                [this, slot] { apply(*slot, slot->reader->cardStillPresent()); });
        watch(*slot);
        QJsonObject e = named("listening", slot->reader->name());
        e[QStringLiteral("broadcast")] = Destination{kAnyBroadcast, slot->reader->params().port}.text();
        e[QStringLiteral("params")] = slot->reader->params().toJson();
        writeJsonLine(e);
    }
    if (m_config.powerOn)
        for (auto &slot : m_slots)
            apply(*slot, slot->reader->powerOn());

    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, [this] { onStdin(); });
    return true;
}

// The descriptor is captured by value beside the slot, so an activation from a replaced notifier
// still carries the old number and onReadable() can tell that it is out of date.
void SimHost::watch(Slot &slot)
{
    Slot *s = &slot;
    const int unicastFd = slot.unicastFd;
    const int broadcastFd = slot.broadcastFd;
    slot.unicastNote = new QSocketNotifier(unicastFd, QSocketNotifier::Read);
    connect(slot.unicastNote, &QSocketNotifier::activated, this, [this, s, unicastFd] { onReadable(*s, unicastFd, false); });
    slot.broadcastNote = new QSocketNotifier(broadcastFd, QSocketNotifier::Read);
    connect(slot.broadcastNote, &QSocketNotifier::activated, this,
            [this, s, broadcastFd] { onReadable(*s, broadcastFd, true); });
}

void SimHost::onReadable(Slot &slot, int fd, bool viaBroadcast)
{
    // Drain what is queued; stop when a re-bind swapped the socket under us.
    while (fd == slot.unicastFd || fd == slot.broadcastFd) {
        // A datagram longer than 2048 bytes arrives cut to that length, as recvfrom() discards the
        // rest.
        char buffer[2048];
        sockaddr_in sa = {};
        socklen_t len = sizeof sa;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&sa), &len);
        // An empty queue ends the loop here, as does a real error. A datagram of zero bytes gives
        // n == 0 and still goes to the reader.
        if (n < 0)
            return;
        tapReceived(fd, buffer, int(n), sa);
        const Destination from = Peer::of(sa).destination();
        apply(slot, slot.reader->handleDatagram(QByteArray(buffer, int(n)), from, viaBroadcast));
    }
}

// The order matters: sends come before the re-bind, so an undelayed answer to a parameters command
// leaves from the address it was sent to. rebind() calls back into apply(), and the closing
// updateTimers() then simply runs once more on the final state.
void SimHost::apply(Slot &slot, const SimEffects &fx)
{
    for (const QJsonObject &e : fx.events)
        writeJsonLine(e);
    for (const Outgoing &out : fx.sends)
        transmit(slot, out);
    Slot *s = &slot;
    // Relay timers are not cancelled when a relay is switched again, so an old one still fires.
    // Handing back the generation it was started with lets the reader tell it from the current
    // one.
    for (const RelayTimer &t : fx.relayTimers)
        QTimer::singleShot(t.ms, this, [this, s, t] { apply(*s, s->reader->relayTimeout(t.relay, t.generation)); });
    if (fx.rebindTo)
        rebind(slot, *fx.rebindTo);
    updateTimers(slot);
}

void SimHost::transmit(Slot &slot, const Outgoing &out)
{
    // The fault is decided once per datagram and applies to both copies of a duplicate. A negative
    // truncateTo means uncut: with 5, a 60-byte datagram is reported and sent as its first 5
    // bytes, while its kind is still taken from the whole.
    const FaultDecision fault = m_faults.decide(out.data);
    const QByteArray data = fault.truncateTo >= 0 ? out.data.left(fault.truncateTo) : out.data;
    QJsonObject e = named("send", slot.reader->name());
    e[QStringLiteral("to")] = out.to.text();
    e[QStringLiteral("kind")] = kindText(kindOf(out.data).value_or(0));
    e[QStringLiteral("size")] = data.size();
    e[QStringLiteral("hex")] = hexDump(data).trimmed();
    e[QStringLiteral("fault")] = fault.describe();
    if (fault.delayMs > 0)
        e[QStringLiteral("delay_ms")] = fault.delayMs;
    // Written before the drop and the delay take effect, so a lost datagram shows up with its
    // fault, and a delayed one is logged when decided, not when it leaves.
    writeJsonLine(e);
    if (fault.drop)
        return;

    Slot *s = &slot;
    const Destination to = out.to;
    const int copies = fault.duplicate ? 2 : 1;
    // Owns copies of the data and destination, since it may run after transmit() has returned. The
    // descriptor is read from the slot at sending time, so a datagram held back across a re-bind
    // leaves from the new address.
    auto send = [s, data, to, copies] {
        sockaddr_in sa;
        if (!toSockaddr(to.address, to.port, &sa))
            return;
        for (int i = 0; i < copies; ++i) {
            if (!sendDatagramTo(s->unicastFd, data, sa)) {
                QJsonObject failed = named("send_failed", s->reader->name());
                failed[QStringLiteral("to")] = to.text();
                failed[QStringLiteral("reason")] = QString::fromLocal8Bit(strerror(errno));
                writeJsonLine(failed);
            }
        }
    };
    if (fault.delayMs > 0)
        QTimer::singleShot(fault.delayMs, this, send);
    else
        send();
}

void SimHost::rebind(Slot &slot, const Destination &to)
{
    int unicastFd = -1;
    int broadcastFd = -1;
    QString error;
    // The new pair is opened while the old one is still in place. A failure therefore leaves the
    // reader listening where it was, and the new descriptors cannot have the numbers of the old
    // ones, which onReadable() compares.
    if (!bindPair(to, &unicastFd, &broadcastFd, &error)) {
        apply(slot, slot.reader->addressNotTaken(to, error));
        return;
    }
    // We may be inside the old notifier's signal: let Qt delete it later.
    for (QSocketNotifier *note : {slot.unicastNote, slot.broadcastNote}) {
        note->setEnabled(false);
        note->deleteLater();
    }
    closeSocket(slot.unicastFd);
    closeSocket(slot.broadcastFd);
    slot.unicastFd = unicastFd;
    slot.broadcastFd = broadcastFd;
    watch(slot);
    // Comes after the swap, so what the reader sends on taking the address already has it as
    // sender.
    apply(slot, slot.reader->addressTaken(to));
}

void SimHost::updateTimers(Slot &slot)
{
    if (!slot.repeat)
        return;
    // A running timer is left alone; restarting it on each call would let unrelated traffic push
    // the resend back.
    if (slot.reader->awaitingAck()) {
        if (!slot.repeat->isActive())
            slot.repeat->start();
    } else {
        slot.repeat->stop();
    }
    // Zero or less means no re-reports. The countdown restarts only if stopped or if the interval
    // changed: with 10000 ms and a datagram every 5 s, an unconditional start() would keep it from
    // ever firing.
    const int every = slot.reader->params().reReportIntervalMs();
    if (slot.reader->card() != SimReader::Card::None && every > 0) {
        if (!slot.reReport->isActive() || slot.reReport->interval() != every)
            slot.reReport->start(every);
    } else {
        slot.reReport->stop();
    }
}

// ------------------------------------------------------------ standard input

void SimHost::onStdin()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // End of input and a read error are treated alike. The notifier must be switched off, because
    // a descriptor at its end stays readable and would fire without pause.
    if (n <= 0) {
        m_inputEnded = true;
        m_stdin->setEnabled(false);
    } else {
        // Bytes are collected even during a wait; an unfinished line stays here until its newline
        // comes.
        m_input.append(buffer, int(n));
    }
    processLines();
}

void SimHost::processLines()
{
    while (!m_paused) {
        const int end = m_input.indexOf('\n');
        if (end < 0)
            break;
        const QString line = QString::fromUtf8(m_input.left(end));
        m_input.remove(0, end + 1);
        runLine(line);
    }
    if (m_paused || !m_inputEnded)
        return;
    // A last line without a newline still counts. It is cleared before it runs, so if it is a
    // wait, the later call does not run it a second time.
    if (!m_input.isEmpty()) {
        const QString last = QString::fromUtf8(m_input);
        m_input.clear();
        runLine(last);
        if (m_paused)
            return;
    }
    if (!m_config.keepRunning) {
        writeJsonLine(named("quit"));
        QCoreApplication::exit(0);
    }
}

// An empty selector means the first reader. Otherwise "2" picks m_slots[1], and an address picks
// the readers on it whatever their port; a slot is added once even if it matches in several ways.
QVector<SimHost::Slot *> SimHost::select(const QString &selector)
{
    QVector<Slot *> out;
    if (m_slots.empty())
        return out;
    if (selector.isEmpty()) {
        out << m_slots.front().get();
        return out;
    }
    bool isIndex = false;
    const int index = selector.toInt(&isIndex);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot *slot = m_slots[i].get();
        const bool match = selector == QLatin1String("all") || (isIndex && index == int(i) + 1)
                           || selector == slot->reader->name()
                           || selector == slot->reader->params().address.text();
        if (match)
            out << slot;
    }
    return out;
}

void SimHost::runLine(const QString &line)
{
    const ConsoleCommand c = parseConsoleLine(line);
    switch (c.verb) {
    case ConsoleCommand::Empty:
        return;
    case ConsoleCommand::Invalid: {
        QJsonObject e = named("error");
        e[QStringLiteral("line")] = line;
        e[QStringLiteral("reason")] = c.error;
        writeJsonLine(e);
        return;
    }
    case ConsoleCommand::Help:
        // Standard output carries JSON only.
        fputs(m_config.consoleHelp.toLocal8Bit().constData(), stderr);
        return;
    case ConsoleCommand::Quit:
        writeJsonLine(named("quit"));
        // exit() merely asks the event loop to end, so without m_paused the loop in processLines()
        // would go on to the next buffered lines.
        QCoreApplication::exit(0);
        m_paused = true;   // read nothing more
        return;
    // Holds back console lines alone: readers keep answering and timers keep running. The timer
    // resumes with whatever m_input holds by then.
    case ConsoleCommand::Wait:
        m_paused = true;
        QTimer::singleShot(c.value, this, [this] {
            m_paused = false;
            processLines();
        });
        return;
    default:
        break;
    }

    const QVector<Slot *> chosen = select(c.selector);
    if (chosen.isEmpty()) {
        QJsonObject e = named("error");
        e[QStringLiteral("line")] = line;
        e[QStringLiteral("reason")] = QStringLiteral("no simulated reader is '%1'").arg(c.selector);
        writeJsonLine(e);
        return;
    }
    for (Slot *slot : chosen) {
        SimReader &reader = *slot->reader;
        switch (c.verb) {
        case ConsoleCommand::Ic:
            // Stopped first so that updateTimers() starts a full interval for the new card, not
            // the remainder of the previous card's.
            slot->reReport->stop();
            apply(*slot, reader.presentIcCard(c.number.isEmpty() ? m_config.defaultIcNumber : c.number));
            break;
        case ConsoleCommand::Id:
            slot->reReport->stop();
            apply(*slot, reader.presentIdCard(c.number.isEmpty() ? m_config.defaultIdNumber : c.number));
            break;
        case ConsoleCommand::Remove:
            apply(*slot, reader.removeCard());
            break;
        case ConsoleCommand::Status:
            writeJsonLine(reader.status());
            break;
        case ConsoleCommand::Dump:
            writeJsonLine(reader.cardDump(c.value));
            break;
        case ConsoleCommand::Announce:
            apply(*slot, reader.powerOn());
            break;
        default:
            break;
        }
    }
}
