/*
 * Decides by chance what happens to a datagram and puts the decision into words; carrying it out
 * is left to the caller. decide() compares draws from one seeded generator with the configured
 * shares, so the same seed and the same sequence of datagrams give the same decisions.
 */
#include "sim/faults.h"

#include "protocol/kinds.h"

#include <QStringList>

QString FaultDecision::describe() const
{
    QStringList parts;
    if (drop)
        parts << QStringLiteral("drop");
    if (duplicate)
        parts << QStringLiteral("duplicate");
    if (truncateTo >= 0)
        parts << QStringLiteral("truncate");
    if (delayMs > 0)
        parts << QStringLiteral("delay");
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QLatin1Char(','));
}

FaultInjector::FaultInjector(const FaultConfig &config) : m_config(config), m_rng(config.seed) {}

// std::uniform_real_distribution differs between standard libraries; this
// does not, so a seed means the same run everywhere.
double FaultInjector::uniform()
{
    // The generator yields 0 to 2^32-1, so the result stays below 1: a share of 0 never strikes, a
    // share of 1 always does.
    return double(m_rng()) / 4294967296.0;
}

FaultDecision FaultInjector::decide(const QByteArray &datagram)
{
    FaultDecision d;
    const std::optional<quint8> kind = kindOf(datagram);
    if (!m_config.any() || !kind)
        return d;
    if (!m_config.kinds.isEmpty() && !m_config.kinds.contains(*kind))
        return d;
    const double drop = uniform();
    const double duplicate = uniform();
    const double truncate = uniform();
    const double delay = uniform();
    const quint32 cut = m_rng();
    const quint32 wait = m_rng();
    if (drop < m_config.drop) {
        d.drop = true;
        return d;
    }
    d.duplicate = duplicate < m_config.duplicate;
    // The remainder is 0 to size-1, so a cut loses at least one byte: 45 on 20 bytes keeps 5.
    if (truncate < m_config.truncate && datagram.size() > 1)
        d.truncateTo = int(cut % quint32(datagram.size()));
    if (delay < m_config.delay && m_config.delayMs > 0)
        d.delayMs = 1 + int(wait % quint32(m_config.delayMs));
    return d;
}
