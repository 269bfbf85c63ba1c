// Misbehaving on purpose: what happens to each datagram a simulated reader
// sends, drawn from a seeded generator so that a run can be repeated exactly.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <random>

struct FaultConfig
{
    double drop = 0;        // shares 0..1 of the datagrams sent
    double duplicate = 0;
    double truncate = 0;
    double delay = 0;
    int delayMs = 300;      // a delayed datagram waits 1..delayMs ms
    quint32 seed = 1;
    QSet<quint8> kinds;     // only datagrams of these kinds; empty: all

    bool any() const { return drop > 0 || duplicate > 0 || truncate > 0 || delay > 0; }
};

struct FaultDecision
{
    bool drop = false;
    bool duplicate = false;
    int truncateTo = -1;    // keep this many bytes; -1: all
    int delayMs = 0;

    bool none() const { return !drop && !duplicate && truncateTo < 0 && delayMs == 0; }
    QString describe() const;   // "none", or e.g. "duplicate,truncate"
};

class FaultInjector
{
public:
    explicit FaultInjector(const FaultConfig &config = FaultConfig());

    // Every datagram of a faulted kind takes the same number of draws,
    // whatever is decided, so one decision never shifts the next ones.
    FaultDecision decide(const QByteArray &datagram);

private:
    double uniform();

    FaultConfig m_config;
    std::mt19937 m_rng;
};
