// One rfidsim process driven through its console, and every JSON line it
// printed, for the tests that run the window against simulated readers
// (built with RFIDSIM_PATH, the path of rfidsim).
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QVariantMap>
#include <QtTest>

// Upper bound of a wait for the simulator's answer.
constexpr int kSimWait = 10000;

inline bool matches(const QJsonObject &e, const QVariantMap &expected)
{
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (e.value(it.key()).toVariant() != it.value())
            return false;
    return true;
}

// One rfidsim process and every JSON line it printed.
class Sim
{
public:
    explicit Sim(const QStringList &args)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) {
                const QJsonObject e = QJsonDocument::fromJson(m_process.readLine()).object();
                if (!e.isEmpty())
                    m_events << e;
            }
        });
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(RFIDSIM_PATH), args);
    }
    ~Sim()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    void send(const QByteArray &line) { m_process.write(line + '\n'); }

    QList<QJsonObject> events(const QString &name, const QVariantMap &fields = {}) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &e : m_events)
            if (e.value(QStringLiteral("event")).toString() == name && matches(e, fields))
                out << e;
        return out;
    }
    int count(const QString &name, const QVariantMap &fields = {}) const { return events(name, fields).size(); }
    bool has(const QString &name, const QVariantMap &fields = {}) const { return count(name, fields) > 0; }
    QString dump()
    {
        QStringList lines;
        for (const QJsonObject &e : m_events)
            lines << QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
        return lines.join(QLatin1Char('\n')) + QString::fromLocal8Bit(m_process.readAllStandardError());
    }
    // The reader's state, asked for now.
    QJsonObject status(const QString &reader)
    {
        const int before = count(QStringLiteral("status"), {{"reader", reader}});
        send("@" + reader.toLatin1() + " status");
        if (!QTest::qWaitFor([&] { return count(QStringLiteral("status"), {{"reader", reader}}) > before; }, kSimWait))
            return QJsonObject();
        return events(QStringLiteral("status"), {{"reader", reader}}).last();
    }

private:
    QProcess m_process;
    QList<QJsonObject> m_events;
};

// A card image whose block n holds n in every byte, but block 0: card 0A0B0C0D.
inline QString writeCardFile(QTemporaryFile &file)
{
    file.open();
    file.write("# test card\n0A0B0C0D000804006263646566676869\n");
    for (int b = 1; b < 64; ++b)
        file.write((b % 4 == 3 ? QByteArray("FFFFFFFFFFFF FF078069 FFFFFFFFFFFF") : QByteArray(16, char(b)).toHex(' '))
                   + "\n");
    file.close();
    return file.fileName();
}
