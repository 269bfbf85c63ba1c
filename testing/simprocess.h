// One rfidsim process, run by an end-to-end test, with every JSON line it
// printed. Its host runs the event loop while it waits (QTest::qWaitFor), so
// the lines keep coming in.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariantMap>
#include <QtTest>

// Whether the object holds every field of `expected` with its value.
inline bool jsonMatches(const QJsonObject &e, const QVariantMap &expected)
{
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (e.value(it.key()).toVariant() != it.value())
            return false;
    return true;
}

// Waits for the process to end, the event loop running, and kills it after
// `waitMs`: its exit code, or -1 when it crashed or had to be killed.
inline int finishedCode(QProcess &p, int waitMs)
{
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, waitMs)) {
        p.kill();
        p.waitForFinished();
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// One object per line of text; lines that are not a JSON object are passed over.
inline QList<QJsonObject> jsonLines(const QByteArray &out)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : out.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.isEmpty())
            objects << o;
    }
    return objects;
}

class SimProcess
{
public:
    static constexpr int kWait = 10000;   // upper bound of every wait here

    SimProcess(const QString &program, const QStringList &args)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) {
                const QJsonObject e = QJsonDocument::fromJson(m_process.readLine()).object();
                if (!e.isEmpty())
                    m_events << e;
            }
        });
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(program, args);
    }
    ~SimProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // A console line for the readers (`ic`, `@2 remove`, `status`...).
    void send(const QByteArray &line) { m_process.write(line + '\n'); }

    QList<QJsonObject> events(const QString &name, const QVariantMap &fields = {}) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &e : m_events)
            if (e.value(QStringLiteral("event")).toString() == name && jsonMatches(e, fields))
                out << e;
        return out;
    }
    int count(const QString &name, const QVariantMap &fields = {}) const { return events(name, fields).size(); }
    bool has(const QString &name, const QVariantMap &fields = {}) const { return count(name, fields) > 0; }
    int received() const { return count(QStringLiteral("recv")); }

    bool waitListening(int readers)
    {
        return QTest::qWaitFor([&] { return count(QStringLiteral("listening")) >= readers; }, kWait);
    }
    // The reader's state, asked for now.
    QJsonObject status(const QString &reader)
    {
        const int before = count(QStringLiteral("status"), {{"reader", reader}});
        send("@" + reader.toLatin1() + " status");
        if (!QTest::qWaitFor([&] { return count(QStringLiteral("status"), {{"reader", reader}}) > before; }, kWait))
            return QJsonObject();
        return events(QStringLiteral("status"), {{"reader", reader}}).last();
    }
    // Everything it printed, for a failure message.
    QString dump()
    {
        QStringList lines;
        for (const QJsonObject &e : m_events)
            lines << QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
        return lines.join(QLatin1Char('\n')) + QString::fromLocal8Bit(m_process.readAllStandardError());
    }

private:
    QProcess m_process;
    QList<QJsonObject> m_events;
};

#ifdef RFIDSIM_PATH
// The rfidsim of this build (a test names it with RFIDSIM_PATH).
class Sim : public SimProcess
{
public:
    explicit Sim(const QStringList &args) : SimProcess(QStringLiteral(RFIDSIM_PATH), args) {}
};
#endif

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
