// The simulator's outside: one pair of UDP sockets per simulated reader,
// the repeat and relay timers, the faults, standard input and the JSON lines
// on standard output. What to answer is SimReader's business alone.
#pragma once

#include "sim/faults.h"
#include "sim/simreader.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

struct SimHostConfig
{
    QVector<ReaderParams> readers;
    SimOptions options;
    FaultConfig faults;
    int repeatMs = 1000;
    bool powerOn = true;
    bool keepRunning = false;      // standard input at its end does not quit
    QByteArray defaultIcNumber = QByteArray::fromHex("01020304");
    QByteArray defaultIdNumber = QByteArray::fromHex("0A0B0C0D");
    QString consoleHelp;
};

class SimHost : public QObject
{
    Q_OBJECT
public:
    SimHost(const SimHostConfig &config, std::shared_ptr<CardWallet> wallet, QObject *parent = nullptr);
    ~SimHost() override;

    // Binds every reader, then starts listening and reading standard input;
    // false (and nothing started) when a reader cannot have its address.
    bool start();

private:
    struct Slot;

    bool bindPair(const Destination &at, int *unicastFd, int *broadcastFd, QString *error);
    void watch(Slot &slot);
    void onReadable(Slot &slot, int fd, bool viaBroadcast);
    void apply(Slot &slot, const SimEffects &fx);
    void transmit(Slot &slot, const Outgoing &out);
    void rebind(Slot &slot, const Destination &to);
    void updateTimers(Slot &slot);

    void onStdin();
    void processLines();
    void runLine(const QString &line);
    QVector<Slot *> select(const QString &selector);

    SimHostConfig m_config;
    std::shared_ptr<CardWallet> m_wallet;
    FaultInjector m_faults;
    std::vector<std::unique_ptr<Slot>> m_slots;

    QSocketNotifier *m_stdin = nullptr;
    QByteArray m_input;
    bool m_inputEnded = false;
    bool m_paused = false;
};
