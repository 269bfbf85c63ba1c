// One simulated reader: what it answers to which datagram, what it reports
// when a card comes and goes, what it remembers. No sockets, no timers, no
// clock: every call returns the datagrams to send and the events to print,
// and the caller (the socket loop, or a test) carries them out.
#pragma once

#include "protocol/codec.h"
#include "sim/cardimage.h"
#include "sim/readerparams.h"

#include <QJsonObject>
#include <QVector>
#include <deque>
#include <memory>
#include <optional>

struct Outgoing
{
    QByteArray data;
    Destination to;
};

// Switch a relay (0: all of them) off after ms, unless it changed since.
struct RelayTimer
{
    int relay = 0;
    int ms = 0;
    quint64 generation = 0;
};

struct SimEffects
{
    QVector<Outgoing> sends;
    QVector<QJsonObject> events;
    std::optional<Destination> rebindTo;   // the reader was told to take this address and port
    QVector<RelayTimer> relayTimers;

    void append(const SimEffects &other);
};

struct SimOptions
{
    Destination host{QStringLiteral("127.0.0.1"), kReaderPort};   // power-on and card reports go here
    int maxRepeats = 0;          // resends of an unacknowledged card report; 0: until acknowledged
    int activeSectors = 1;       // sectors sent after a card in active read mode, from the chosen one
    int unitsPerPacket = 1;      // 48-byte units per sector data packet
    int relayUnitMs = 10;        // one unit of relay delay
    bool strictDeviceNumber = false;
    // The reader never comes back after a network parameters command it
    // takes: it answers nothing more and reports nothing more, like one
    // given an address nobody can reach.
    bool goneAfterNetParams = false;
};

class SimReader
{
public:
    enum class Card { None, Ic, Id };

    SimReader(const ReaderParams &params, const SimOptions &options, std::shared_ptr<CardWallet> wallet);

    const ReaderParams &params() const { return m_params; }
    QString name() const { return m_params.endpoint().text(); }

    // The device information report to the host, as after switching on.
    SimEffects powerOn();
    SimEffects handleDatagram(const QByteArray &datagram, const Destination &from, bool viaBroadcast);

    SimEffects presentIcCard(const QByteArray &uid);
    SimEffects presentIdCard(const QByteArray &number);
    SimEffects removeCard();
    // A card left on the reader is reported again when the flags ask for it.
    SimEffects cardStillPresent();

    // The oldest card report is still unacknowledged: the caller's repeat
    // timer should run, and call repeatDue() at every tick.
    bool awaitingAck() const;
    SimEffects repeatDue();
    int pendingReports() const { return int(m_outbox.size()); }

    SimEffects relayTimeout(int relay, quint64 generation);

    // Outcome of a re-bind that rebindTo asked for.
    SimEffects addressTaken(const Destination &now);
    SimEffects addressNotTaken(const Destination &wanted, const QString &reason);

    Card card() const { return m_card; }
    QByteArray cardNumber() const { return m_cardNumber; }
    bool relayOn(int relay) const { return relay >= 1 && relay <= 8 && m_relays[relay]; }
    bool activeRead() const { return m_active.on; }
    bool gone() const { return m_gone; }
    int activeSector() const { return m_active.sector; }
    // The IC card on the reader, or the last one it saw; nothing before the first.
    const MifareCard *lastIcCard() const;

    QJsonObject status() const;
    QJsonObject cardDump(int sector) const;   // sector -1: all sixteen

private:
    struct Pending
    {
        QByteArray data;
        Destination to;
        quint8 kind = 0;
        quint16 packet = 0;
        bool needsAck = false;
        bool sent = false;
        int repeats = 0;
    };

    QJsonObject event(const char *name) const;
    void refuse(SimEffects &fx, quint8 kind, const QString &reason) const;
    bool deviceNumberAccepted(SimEffects &fx, quint8 kind, quint16 deviceNo, bool zeroAllowed = false) const;

    void onSearch(SimEffects &fx, const Destination &from);
    void onAck(SimEffects &fx, const Acknowledgement &ack);
    void onNetParams(SimEffects &fx, const NetParamsCommand &c);
    void onDisplayBeep(SimEffects &fx, const DisplayBeepCommand &c);
    void onDisplaySpeak(SimEffects &fx, const DisplaySpeakCommand &c);
    void onDisplayTts(SimEffects &fx, const DisplayTtsCommand &c);
    void onRelay(SimEffects &fx, const RelayCommand &c);
    SimEffects presentCard(Card type, const QByteArray &number);

    void onSectorRead(SimEffects &fx, const SectorReadCommand &c, const Destination &from);
    void onSectorWrite(SimEffects &fx, const SectorWriteCommand &c, const Destination &from);
    void onKeyChange(SimEffects &fx, const KeyChangeCommand &c, const Destination &from);
    void onActiveRead(SimEffects &fx, const ActiveReadCommand &c, const Destination &from);

    void display(SimEffects &fx, quint8 kind, quint16 deviceNo, const QByteArray &text, quint8 beep, quint8 delay);
    void switchRelays(SimEffects &fx, quint8 kind, quint8 code, quint16 delay);
    quint8 cardCheck(const QByteArray &requested) const;
    quint8 sectorAccess(const QByteArray &requested, quint8 sector, bool keyB, const QByteArray &key) const;
    QByteArray cardField() const;   // the card number in replies: four bytes

    CardReport cardReport(quint8 kind);
    void reportCard(SimEffects &fx);
    void queueActiveRead(SimEffects &fx);
    void queue(const QByteArray &report, quint8 kind, quint16 packet, bool needsAck);
    void pump(SimEffects &fx);
    QByteArray sectorReadReply(quint8 sector, quint8 result, const QByteArray &data);
    QByteArray sectorWriteReply(quint8 command, quint8 sector, quint8 result);

    ReaderParams m_params;
    SimOptions m_options;
    std::shared_ptr<CardWallet> m_wallet;

    Card m_card = Card::None;
    QByteArray m_cardNumber;
    QByteArray m_lastIcNumber;
    quint16 m_packet = 0;       // rises with every report that carries it
    quint8 m_replySerial = 0;   // fills the spare header byte of C5 and CD, so
                                // two replies in a row never look like a repeat
    std::deque<Pending> m_outbox;

    bool m_relays[9] = {};
    quint64 m_relayGeneration[9] = {};
    quint64 m_generation = 0;

    struct ActiveRead
    {
        bool on = false;
        int sector = 0;
        bool keyB = false;
        QByteArray key;
    } m_active;
    QString m_displayText;
    bool m_gone = false;
};

// Display bytes as the reader shows them: GBK, trailing blanks dropped, and a
// double-byte character cut in half by the field's end dropped too.
QString displayedText(const QByteArray &gbk);
