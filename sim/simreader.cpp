#include "sim/simreader.h"

#include <optional>

#include "protocol/frames.h"
#include "protocol/bytereader.h"
#include "protocol/format.h"
#include "protocol/kinds.h"

#include <QJsonArray>

namespace {

QString keyTypeText(bool keyB)
{
    return keyB ? QStringLiteral("B") : QStringLiteral("A");
}

QString cardTypeText(SimReader::Card card)
{
    switch (card) {
    case SimReader::Card::Ic: return QStringLiteral("IC");
    case SimReader::Card::Id: return QStringLiteral("ID");
    case SimReader::Card::None: break;
    }
    return QStringLiteral("none");
}

} // namespace

QString kindText(quint8 kind)
{
    return hex2(kind);
}

QString displayedText(const QByteArray &gbk)
{
    QString text = decodeGbk(gbk);
    while (!text.isEmpty() && (text.endsWith(QChar(0xFFFD)) || text.endsWith(QLatin1Char(' '))))
        text.chop(1);
    return text;
}

void SimEffects::append(const SimEffects &other)
{
    sends += other.sends;
    events += other.events;
    if (other.rebindTo)
        rebindTo = other.rebindTo;
    relayTimers += other.relayTimers;
}

SimReader::SimReader(const ReaderParams &params, const SimOptions &options, std::shared_ptr<CardWallet> wallet)
    : m_params(params), m_options(options), m_wallet(wallet ? std::move(wallet) : std::make_shared<CardWallet>())
{
}

QJsonObject SimReader::event(const char *name) const
{
    return QJsonObject{{QStringLiteral("event"), QLatin1String(name)}, {QStringLiteral("reader"), this->name()}};
}

void SimReader::refuse(SimEffects &fx, quint8 kind, const QString &reason) const
{
    QJsonObject e = event("refused");
    e[QStringLiteral("kind")] = kindText(kind);
    e[QStringLiteral("reason")] = reason;
    fx.events << e;
}

bool SimReader::deviceNumberAccepted(SimEffects &fx, quint8 kind, quint16 deviceNo, bool zeroAllowed) const
{
    if (!m_options.strictDeviceNumber || deviceNo == m_params.deviceNo || (zeroAllowed && deviceNo == 0))
        return true;
    refuse(fx, kind, QStringLiteral("device number %1 is not this reader's %2").arg(deviceNo).arg(m_params.deviceNo));
    return false;
}

SimEffects SimReader::powerOn()
{
    SimEffects fx;
    if (m_gone)
        return fx;
    QJsonObject e = event("power_on");
    e[QStringLiteral("to")] = m_options.host.text();
    fx.events << e;
    fx.sends << Outgoing{m_params.deviceInfoReport(), m_options.host};
    return fx;
}

SimEffects SimReader::handleDatagram(const QByteArray &d, const Destination &from, bool viaBroadcast)
{
    SimEffects fx;
    QJsonObject rec = event("recv");
    rec[QStringLiteral("from")] = from.text();
    rec[QStringLiteral("via")] = viaBroadcast ? QStringLiteral("broadcast") : QStringLiteral("unicast");
    rec[QStringLiteral("size")] = d.size();
    rec[QStringLiteral("hex")] = hexDump(d).trimmed();
    if (!d.isEmpty())
        rec[QStringLiteral("kind")] = kindText(quint8(d.at(0)));
    fx.events << rec;
    if (d.isEmpty())
        return fx;
    if (m_gone) {
        QJsonObject e = event("ignored");
        e[QStringLiteral("kind")] = kindText(quint8(d.at(0)));
        e[QStringLiteral("reason")] = QStringLiteral("gone since its network parameters changed");
        fx.events << e;
        return fx;
    }

    const auto kind = quint8(d.at(0));
    if (isGuarded(kind) && (d.size() < 1 + kCommandGuard.size() || !d.endsWith(kCommandGuard))) {
        refuse(fx, kind, QStringLiteral("command guard missing or wrong"));
        return fx;
    }
    switch (kind) {
    case Kind::Search: onSearch(fx, from); break;
    case Kind::Ack: onAck(fx, d); break;
    case Kind::NetParams: onNetParams(fx, d); break;
    case Kind::DisplayBeep: onDisplayBeep(fx, d); break;
    case Kind::DisplaySpeak: onDisplaySpeak(fx, d); break;
    case Kind::DisplayTts: onDisplayTts(fx, d); break;
    case Kind::Relay: onRelay(fx, d); break;
    case Kind::SectorRead: onSectorRead(fx, d, from); break;
    case Kind::SectorWrite: onSectorWrite(fx, d, from); break;
    case Kind::KeyChange: onKeyChange(fx, d, from); break;
    case Kind::ActiveRead: onActiveRead(fx, d, from); break;
    default: refuse(fx, kind, QStringLiteral("not a command this reader knows")); break;
    }
    return fx;
}

// ------------------------------------------------------------ discovery

void SimReader::onSearch(SimEffects &fx, const Destination &from)
{
    QJsonObject e = event("search");
    e[QStringLiteral("from")] = from.text();
    fx.events << e;
    fx.sends << Outgoing{m_params.deviceInfoReport(), from};
}

void SimReader::onNetParams(SimEffects &fx, const QByteArray &d)
{
    const std::optional<NetParamsCommand> cmd = NetParamsCommand::parse(d);
    if (!cmd) {
        refuse(fx, Kind::NetParams, QStringLiteral("a network parameters command has %1 bytes, not %2")
                             .arg(NetParamsCommand::kSize).arg(d.size()));
        return;
    }
    if (cmd->factorySerial != m_params.factorySerial) {
        QJsonObject e = event("ignored");
        e[QStringLiteral("kind")] = QStringLiteral("F9");
        e[QStringLiteral("reason")] = QStringLiteral("factory serial %1 is another reader's").arg(macText(cmd->factorySerial));
        fx.events << e;
        return;
    }
    m_params.mask = cmd->mask;
    m_params.server = cmd->server;
    m_params.serverMac = cmd->serverMac;
    m_params.gateway = cmd->gateway;
    m_params.gatewayMac = cmd->gatewayMac;
    m_params.deviceNo = cmd->deviceNo;
    unpackFlags(cmd->flags, &m_params.flags33, &m_params.flags34);

    QJsonObject e = event("params_changed");
    e[QStringLiteral("params")] = m_params.toJson();
    e[QStringLiteral("requested_address")] = Destination{cmd->address.text(), cmd->port}.text();
    fx.events << e;

    if (m_options.goneAfterNetParams) {
        m_gone = true;
        fx.events << event("gone");
        return;
    }

    if (cmd->address != m_params.address || cmd->port != m_params.port) {
        // Whether this machine has the address only the socket layer can tell.
        fx.rebindTo = Destination{cmd->address.text(), cmd->port};
        return;
    }
    fx.append(powerOn());
}

SimEffects SimReader::addressTaken(const Destination &now)
{
    SimEffects fx;
    const QString before = name();
    if (const auto ip = Ipv4::parse(now.address))
        m_params.address = *ip;
    m_params.port = quint16(now.port);
    QJsonObject e = event("address_changed");
    e[QStringLiteral("before")] = before;
    fx.events << e;
    fx.append(powerOn());
    return fx;
}

SimEffects SimReader::addressNotTaken(const Destination &wanted, const QString &reason)
{
    SimEffects fx;
    QJsonObject e = event("address_not_taken");
    e[QStringLiteral("wanted")] = wanted.text();
    e[QStringLiteral("reason")] = reason;
    fx.events << e;
    fx.append(powerOn());
    return fx;
}

// -------------------------------------------------------------- outputs

void SimReader::display(SimEffects &fx, quint8 kind, quint16 deviceNo, const QByteArray &text, quint8 beep,
                        quint8 delay)
{
    m_displayText = displayedText(text);
    QJsonObject e = event("display");
    e[QStringLiteral("command")] = kindText(kind);
    e[QStringLiteral("device_no")] = int(deviceNo);
    e[QStringLiteral("text")] = m_displayText;
    e[QStringLiteral("beep")] = int(beep);
    e[QStringLiteral("display_delay")] = int(delay);
    fx.events << e;
}

void SimReader::onDisplayBeep(SimEffects &fx, const QByteArray &d)
{
    ByteReader r(d);
    const quint16 deviceNo = r.u16le(1);
    const quint8 beep = r.u8(3);
    const quint8 delay = r.u8(4);
    if (!r.ok()) {
        refuse(fx, Kind::DisplayBeep, QStringLiteral("too short"));
        return;
    }
    if (deviceNumberAccepted(fx, Kind::DisplayBeep, deviceNo))
        display(fx, Kind::DisplayBeep, deviceNo, d.mid(5), beep, delay);
}

namespace {

// The head that 5B and 5C share: device number, beep, relay code and delay,
// display delay, then two counted fields (the display text, and the voice
// codes or the TTS text) and the command guard.
struct RelayTextFrame
{
    quint16 deviceNo = 0;
    quint8 beep = 0;
    quint8 relay = 0;
    quint16 relayDelay = 0;
    quint8 delay = 0;
    QByteArray text;
    QByteArray second;
};

std::optional<RelayTextFrame> parseRelayTextFrame(const QByteArray &d)
{
    ByteReader r(d);
    RelayTextFrame f;
    f.deviceNo = r.u16le(1);
    f.beep = r.u8(3);
    f.relay = r.u8(4);
    f.relayDelay = r.u16le(5);
    f.delay = r.u8(7);
    const int textCount = r.u8(9);
    const int secondCount = r.u8(10);
    f.text = r.bytes(11, textCount);
    f.second = r.bytes(11 + textCount, secondCount);
    if (!r.ok() || 11 + textCount + secondCount + kCommandGuard.size() != d.size())
        return std::nullopt;
    return f;
}

} // namespace

void SimReader::onDisplaySpeak(SimEffects &fx, const QByteArray &d)
{
    const std::optional<RelayTextFrame> f = parseRelayTextFrame(d);
    if (!f) {
        refuse(fx, Kind::DisplaySpeak, QStringLiteral("the byte counts do not match the frame's length"));
        return;
    }
    if (!deviceNumberAccepted(fx, Kind::DisplaySpeak, f->deviceNo))
        return;
    display(fx, Kind::DisplaySpeak, f->deviceNo, f->text, f->beep, f->delay);
    QJsonArray codes;
    for (char c : f->second)
        codes.append(int(quint8(c)));
    QJsonObject e = event("voice");
    e[QStringLiteral("codes")] = codes;
    fx.events << e;
    switchRelays(fx, Kind::DisplaySpeak, f->relay, f->relayDelay);
}

void SimReader::onDisplayTts(SimEffects &fx, const QByteArray &d)
{
    const std::optional<RelayTextFrame> f = parseRelayTextFrame(d);
    if (!f) {
        refuse(fx, Kind::DisplayTts, QStringLiteral("the byte counts do not match the frame's length"));
        return;
    }
    if (!deviceNumberAccepted(fx, Kind::DisplayTts, f->deviceNo))
        return;
    display(fx, Kind::DisplayTts, f->deviceNo, f->text, f->beep, f->delay);

    // "[vN]" in front sets the volume; the speech engine reads the rest.
    QString speech = decodeGbk(f->second);
    QJsonObject e = event("tts");
    if (speech.startsWith(QLatin1String("[v"))) {
        const int close = speech.indexOf(QLatin1Char(']'));
        bool ok = false;
        const int volume = close > 2 ? speech.mid(2, close - 2).toInt(&ok) : 0;
        if (ok) {
            e[QStringLiteral("volume")] = volume;
            speech = speech.mid(close + 1);
        }
    }
    e[QStringLiteral("text")] = speech;
    fx.events << e;
    switchRelays(fx, Kind::DisplayTts, f->relay, f->relayDelay);
}

void SimReader::onRelay(SimEffects &fx, const QByteArray &d)
{
    if (d.size() != 6) {
        refuse(fx, Kind::Relay, QStringLiteral("a relay command has 6 bytes, not %1").arg(d.size()));
        return;
    }
    ByteReader r(d);
    const quint16 deviceNo = r.u16le(1);
    if (deviceNumberAccepted(fx, Kind::Relay, deviceNo))
        switchRelays(fx, Kind::Relay, r.u8(3), r.u16le(4));
}

void SimReader::switchRelays(SimEffects &fx, quint8 kind, quint8 code, quint16 delay)
{
    const int high = code >> 4;
    const int relay = code & 0x0F;
    if ((high != 0xF && high != 0xE) || relay > 8) {
        refuse(fx, kind, QStringLiteral("relay code %1 switches nothing").arg(kindText(code)));
        return;
    }
    const bool on = high == 0xF;
    const quint64 generation = ++m_generation;
    for (int n = 1; n <= 8; ++n) {
        if (relay == 0 || relay == n) {
            m_relays[n] = on;
            m_relayGeneration[n] = generation;
        }
    }
    // The delay is how long a switched-on relay holds (a door strike): it
    // drops by itself afterwards. 0 holds until switched off.
    const int holdMs = on ? int(delay) * m_options.relayUnitMs : 0;
    QJsonObject e = event("relay");
    e[QStringLiteral("command")] = kindText(kind);
    e[QStringLiteral("relay")] = relay;
    e[QStringLiteral("state")] = on ? QStringLiteral("on") : QStringLiteral("off");
    e[QStringLiteral("delay")] = int(delay);
    e[QStringLiteral("hold_ms")] = holdMs;
    fx.events << e;
    if (holdMs > 0)
        fx.relayTimers << RelayTimer{relay, holdMs, generation};
}

SimEffects SimReader::relayTimeout(int relay, quint64 generation)
{
    SimEffects fx;
    bool changed = false;
    for (int n = 1; n <= 8; ++n) {
        if ((relay == 0 || relay == n) && m_relayGeneration[n] == generation && m_relays[n]) {
            m_relays[n] = false;
            changed = true;
        }
    }
    if (changed) {
        QJsonObject e = event("relay");
        e[QStringLiteral("relay")] = relay;
        e[QStringLiteral("state")] = QStringLiteral("off");
        e[QStringLiteral("cause")] = QStringLiteral("delay elapsed");
        fx.events << e;
    }
    return fx;
}

// ---------------------------------------------------------------- sectors

quint8 SimReader::cardCheck(const QByteArray &requested) const
{
    if (m_card == Card::None)
        return SimResult::kNoCard;
    if (m_card == Card::Id)
        return SimResult::kNotIcCard;
    // The window starts with card number 00000000: read as "the card on the reader".
    if (!requested.isEmpty() && requested.count('\0') != requested.size() && requested != m_cardNumber)
        return SimResult::kOtherCard;
    return SimResult::kOk;
}

// What a sector command meets before it may act: the card, the sector, and
// the key (key B or A as asked, or either of them).
quint8 SimReader::sectorAccess(const QByteArray &requested, quint8 sector, bool keyB, const QByteArray &key,
                               bool eitherKey) const
{
    const quint8 result = cardCheck(requested);
    if (result != SimResult::kOk)
        return result;
    if (!MifareCard::validSector(sector))
        return SimResult::kBadSector;
    const MifareCard &card = m_wallet->card(m_cardNumber);
    const bool opens = eitherKey ? card.authenticate(sector, false, key) || card.authenticate(sector, true, key)
                                 : card.authenticate(sector, keyB, key);
    return opens ? SimResult::kOk : SimResult::kAuthFailed;
}

QByteArray SimReader::cardField() const
{
    return m_card == Card::None ? QByteArray(4, '\0') : m_cardNumber.left(4).leftJustified(4, '\0');
}

// What a sector reply carries after its kind (and command byte): the
// reader's address and device number, a serial, the card, the sector and the
// result.
QByteArray SimReader::sectorReplyBody(quint8 sector, quint8 result)
{
    QByteArray r = m_params.address.bytes();
    r += deviceNumberBytes(m_params.deviceNo);
    r += char(++m_replySerial);
    r += cardField();
    r += char(sector);
    r += char(result);
    return r;
}

QByteArray SimReader::sectorReadReply(quint8 sector, quint8 result, const QByteArray &data)
{
    QByteArray r(1, char(Kind::SectorReadReply));
    r += sectorReplyBody(sector, result);
    if (result == SimResult::kOk)
        r += data;
    return r;
}

QByteArray SimReader::sectorWriteReply(quint8 command, quint8 sector, quint8 result)
{
    QByteArray r;
    r += char(Kind::SectorWriteReply);
    r += char(command);
    r += sectorReplyBody(sector, result);
    return r;
}

void SimReader::onSectorRead(SimEffects &fx, const QByteArray &d, const Destination &from)
{
    // 12 bytes around a card number of any length: the length tells it.
    if (d.size() < 12) {
        refuse(fx, Kind::SectorRead, QStringLiteral("too short"));
        return;
    }
    const int n = d.size() - 12;
    ByteReader r(d);
    const quint16 deviceNo = r.u16le(1);
    const QByteArray requested = r.bytes(4, n);
    const quint8 sector = r.u8(4 + n);
    const bool keyB = r.u8(5 + n) == 0;
    const QByteArray key = r.bytes(6 + n, 6);
    if (!deviceNumberAccepted(fx, Kind::SectorRead, deviceNo))
        return;

    const quint8 result = sectorAccess(requested, sector, keyB, key);
    QByteArray data;
    if (result == SimResult::kOk)
        data = m_wallet->card(m_cardNumber).sectorData(sector);
    QJsonObject e = event("sector_read");
    e[QStringLiteral("sector")] = int(sector);
    e[QStringLiteral("key_type")] = keyTypeText(keyB);
    e[QStringLiteral("result")] = int(result);
    if (result == SimResult::kOk)
        e[QStringLiteral("data")] = hexString(data);
    fx.events << e;
    fx.sends << Outgoing{sectorReadReply(sector, result, data), from};
}

void SimReader::onSectorWrite(SimEffects &fx, const QByteArray &d, const Destination &from)
{
    // Card number and data are both of open length; like the firmware, take
    // the card number as four bytes and everything up to the guard as data.
    constexpr int kHead = 16;
    if (d.size() < kHead + MifareCard::kSectorDataSize + kCommandGuard.size()) {
        refuse(fx, Kind::SectorWrite, QStringLiteral("a sector write needs a 4-byte card number and 48 data bytes"));
        return;
    }
    ByteReader r(d);
    const quint16 deviceNo = r.u16le(1);
    const QByteArray requested = r.bytes(4, 4);
    const quint8 sector = r.u8(8);
    const bool keyB = r.u8(9) == 0;
    const QByteArray key = r.bytes(10, 6);
    const QByteArray data = d.mid(kHead, d.size() - kHead - kCommandGuard.size());
    if (!deviceNumberAccepted(fx, Kind::SectorWrite, deviceNo))
        return;

    const quint8 result = sectorAccess(requested, sector, keyB, key);
    if (result == SimResult::kOk)
        m_wallet->card(m_cardNumber).writeSectorData(sector, data);
    QJsonObject e = event("sector_written");
    e[QStringLiteral("sector")] = int(sector);
    e[QStringLiteral("key_type")] = keyTypeText(keyB);
    e[QStringLiteral("result")] = int(result);
    if (result == SimResult::kOk) {
        e[QStringLiteral("data")] = hexString(m_wallet->card(m_cardNumber).sectorData(sector));
        if (data.size() > MifareCard::kSectorDataSize)
            e[QStringLiteral("ignored_bytes")] = data.size() - MifareCard::kSectorDataSize;
    }
    fx.events << e;
    fx.sends << Outgoing{sectorWriteReply(Kind::SectorWrite, sector, result), from};
}

void SimReader::onKeyChange(SimEffects &fx, const QByteArray &d, const Destination &from)
{
    if (d.size() < 32) {
        refuse(fx, Kind::KeyChange, QStringLiteral("too short"));
        return;
    }
    const int n = d.size() - 32;
    ByteReader r(d);
    const quint16 deviceNo = r.u16le(1);
    const QByteArray requested = r.bytes(4, n);
    const quint8 sector = r.u8(4 + n);
    const quint8 auth = r.u8(5 + n);
    const QByteArray key = r.bytes(6 + n, 6);
    const QByteArray trailer = r.bytes(12 + n, 16);
    if (!deviceNumberAccepted(fx, Kind::KeyChange, deviceNo))
        return;

    // The window sends key type (B 0, A 1) plus mode (0..2) as one byte, so
    // the byte cannot tell which key opens the sector: either does. Read as
    // the mode: 0 key A alone, 1 key A and access bytes, 2 and 3 (key A with
    // mode 2) the whole trailer.
    const int mode = qMin<int>(auth, 2);
    const quint8 result = sectorAccess(requested, sector, false, key, true);
    if (result == SimResult::kOk) {
        MifareCard &card = m_wallet->card(m_cardNumber);
        card.setKeyA(sector, trailer.left(6));
        if (mode >= 1)
            card.setAccessBytes(sector, trailer.mid(6, 4));
        if (mode >= 2)
            card.setKeyB(sector, trailer.mid(10, 6));
    }
    QJsonObject e = event("keys_changed");
    e[QStringLiteral("sector")] = int(sector);
    e[QStringLiteral("mode")] = mode;
    e[QStringLiteral("result")] = int(result);
    if (result == SimResult::kOk)
        e[QStringLiteral("trailer")] = hexString(m_wallet->card(m_cardNumber).trailer(sector));
    fx.events << e;
    fx.sends << Outgoing{sectorWriteReply(Kind::KeyChange, sector, result), from};
}

void SimReader::onActiveRead(SimEffects &fx, const QByteArray &d, const Destination &from)
{
    ByteReader r(d);
    QJsonObject e = event("active_read");
    if (d.size() == 8 && r.u8(3) == 0x00) {
        if (!deviceNumberAccepted(fx, Kind::ActiveRead, r.u16le(1)))
            return;
        m_active = ActiveRead{};
        e[QStringLiteral("enabled")] = false;
    } else if (d.size() == 15 && r.u8(3) == 0x01) {
        if (!deviceNumberAccepted(fx, Kind::ActiveRead, r.u16le(1), true))
            return;
        const quint8 sectorByte = r.u8(4);
        if (!MifareCard::validSector(sectorByte & 0x7F)) {
            refuse(fx, Kind::ActiveRead, QStringLiteral("sector %1 does not exist").arg(sectorByte & 0x7F));
            return;
        }
        m_active = ActiveRead{true, sectorByte & 0x7F, (sectorByte & 0x80) != 0, r.bytes(5, 6)};
        e[QStringLiteral("enabled")] = true;
        e[QStringLiteral("sector")] = m_active.sector;
        e[QStringLiteral("key_type")] = keyTypeText(m_active.keyB);
        e[QStringLiteral("key")] = hexString(m_active.key);
    } else {
        refuse(fx, Kind::ActiveRead, QStringLiteral("neither the 8-byte nor the 15-byte form"));
        return;
    }
    fx.events << e;
    // Answered like a write, so that the operator sees the reader took it.
    fx.sends << Outgoing{sectorWriteReply(Kind::ActiveRead, quint8(m_active.sector), SimResult::kOk), from};
}

// ------------------------------------------------------------------ cards

// Kind, the reader's address and device number, and the next packet number:
// the head of every report the reader sends by itself.
QByteArray SimReader::reportHead(quint8 kind)
{
    QByteArray r;
    r += char(kind);
    r += m_params.address.bytes();
    r += deviceNumberBytes(m_params.deviceNo);
    r += uint16Bytes(++m_packet);
    return r;
}

QByteArray SimReader::cardReport(quint8 kind)
{
    QByteArray r = reportHead(kind);
    const QByteArray number = m_cardNumber.left(4).leftJustified(4, '\0');
    switch (kind) {
    case Kind::IcCard:
        r += char(0x00);
        r += number;
        break;
    case Kind::IdCard:
        r += number;
        r += char(0x00);
        break;
    default:   // CF, DF
        r += QByteArray(2, '\0');
        r += number;
        break;
    }
    r += m_params.hardwareSerial;
    return r;
}

void SimReader::reportCard(SimEffects &fx)
{
    queue(cardReport(m_card == Card::Ic ? Kind::IcCard : Kind::IdCard), true);
    if (m_card == Card::Ic)
        queueActiveRead(fx);
    pump(fx);
}

SimEffects SimReader::presentIcCard(const QByteArray &uid)
{
    return presentCard(Card::Ic, uid);
}

SimEffects SimReader::presentIdCard(const QByteArray &number)
{
    return presentCard(Card::Id, number);
}

SimEffects SimReader::presentCard(Card type, const QByteArray &number)
{
    SimEffects fx;
    if (m_gone)
        return fx;
    if (m_card != Card::None)
        fx.append(removeCard());
    m_card = type;
    m_cardNumber = number.left(4).leftJustified(4, '\0');
    if (type == Card::Ic) {
        m_lastIcNumber = m_cardNumber;
        m_wallet->card(m_cardNumber);
    }
    QJsonObject e = event("card");
    e[QStringLiteral("type")] = cardTypeText(type);
    e[QStringLiteral("number")] = hexString(m_cardNumber);
    e[QStringLiteral("beep")] = m_params.beepsOnCard();
    fx.events << e;
    reportCard(fx);
    return fx;
}

SimEffects SimReader::removeCard()
{
    SimEffects fx;
    QJsonObject e = event("card_removed");
    e[QStringLiteral("type")] = cardTypeText(m_card);
    if (m_card == Card::None) {
        fx.events << e;
        return fx;
    }
    const bool ic = m_card == Card::Ic;
    e[QStringLiteral("number")] = hexString(m_cardNumber);
    e[QStringLiteral("reported")] = m_params.reportsCardLeave();
    fx.events << e;
    if (m_params.reportsCardLeave()) {
        queue(cardReport(ic ? Kind::IcCardLeave : Kind::IdCardLeave), true);
        pump(fx);
    }
    m_card = Card::None;
    m_cardNumber.clear();
    return fx;
}

SimEffects SimReader::cardStillPresent()
{
    SimEffects fx;
    if (m_card == Card::None)
        return fx;
    QJsonObject e = event("card_still_present");
    e[QStringLiteral("number")] = hexString(m_cardNumber);
    fx.events << e;
    reportCard(fx);
    return fx;
}

void SimReader::queueActiveRead(SimEffects &fx)
{
    if (!m_active.on)
        return;
    const MifareCard &card = m_wallet->card(m_cardNumber);
    QJsonObject e = event("active_read_data");
    e[QStringLiteral("sector")] = m_active.sector;
    if (!card.authenticate(m_active.sector, m_active.keyB, m_active.key)) {
        e[QStringLiteral("result")] = int(SimResult::kAuthFailed);
        fx.events << e;
        return;
    }
    const int total = qMin(qMax(1, m_options.activeSectors), MifareCard::kSectors - m_active.sector);
    const int perPacket = qMax(1, m_options.unitsPerPacket);
    int packets = 0;
    for (int earlier = 0; earlier < total; earlier += perPacket) {
        const int here = qMin(perPacket, total - earlier);
        QByteArray r = reportHead(Kind::SectorData);
        r += char(total);
        r += char(earlier);
        r += char(here);
        r += m_cardNumber;
        for (int u = 0; u < here; ++u)
            r += card.sectorData(m_active.sector + earlier + u);
        queue(r, false);
        ++packets;
    }
    e[QStringLiteral("result")] = int(SimResult::kOk);
    e[QStringLiteral("units")] = total;
    e[QStringLiteral("packets")] = packets;
    fx.events << e;
}

// --------------------------------------------- reports waiting for their ack

void SimReader::queue(const QByteArray &report, bool needsAck)
{
    m_outbox.push_back(Pending{report, m_options.host, needsAck});
}

// One report is on the way at a time: those that want an acknowledgement
// hold back everything queued after them until it comes, so the sector data
// of active read follows its card report as on a real reader.
void SimReader::pump(SimEffects &fx)
{
    while (!m_outbox.empty()) {
        Pending &p = m_outbox.front();
        if (p.needsAck) {
            if (!p.sent) {
                p.sent = true;
                fx.sends << Outgoing{p.data, p.to};
            }
            return;
        }
        fx.sends << Outgoing{p.data, p.to};
        m_outbox.pop_front();
    }
}

bool SimReader::awaitingAck() const
{
    return !m_outbox.empty() && m_outbox.front().needsAck && m_outbox.front().sent;
}

void SimReader::onAck(SimEffects &fx, const QByteArray &d)
{
    if (awaitingAck() && d == ackFrame(m_outbox.front().data)) {
        const Pending &p = m_outbox.front();
        QJsonObject e = event("acked");
        e[QStringLiteral("kind")] = kindText(quint8(p.data.at(0)));
        e[QStringLiteral("packet")] = int(ByteReader(p.data).u16le(7));
        e[QStringLiteral("repeats")] = p.repeats;
        fx.events << e;
        m_outbox.pop_front();
        pump(fx);
        return;
    }
    // The window also acknowledges any report that repeats the header it saw
    // last (a duplicate, a second search answer): nothing waits for those.
    fx.events << event("stray_ack");
}

SimEffects SimReader::repeatDue()
{
    SimEffects fx;
    if (!awaitingAck())
        return fx;
    Pending &p = m_outbox.front();
    const QString kind = kindText(quint8(p.data.at(0)));
    const int packet = ByteReader(p.data).u16le(7);
    if (m_options.maxRepeats > 0 && p.repeats >= m_options.maxRepeats) {
        QJsonObject e = event("gave_up");
        e[QStringLiteral("kind")] = kind;
        e[QStringLiteral("packet")] = packet;
        e[QStringLiteral("repeats")] = p.repeats;
        fx.events << e;
        m_outbox.pop_front();
        pump(fx);
        return fx;
    }
    ++p.repeats;
    QJsonObject e = event("repeat");
    e[QStringLiteral("kind")] = kind;
    e[QStringLiteral("packet")] = packet;
    e[QStringLiteral("count")] = p.repeats;
    fx.events << e;
    fx.sends << Outgoing{p.data, p.to};
    return fx;
}

// ------------------------------------------------------------------ state

const MifareCard *SimReader::lastIcCard() const
{
    if (m_lastIcNumber.isEmpty() || !m_wallet->has(m_lastIcNumber))
        return nullptr;
    return &m_wallet->card(m_lastIcNumber);
}

QJsonObject SimReader::status() const
{
    QJsonObject e = event("status");
    e[QStringLiteral("params")] = m_params.toJson();
    QJsonObject card;
    card[QStringLiteral("type")] = cardTypeText(m_card);
    if (m_card != Card::None)
        card[QStringLiteral("number")] = hexString(m_cardNumber);
    e[QStringLiteral("card")] = card;
    QJsonArray relays;
    for (int n = 1; n <= 8; ++n)
        relays.append(m_relays[n]);
    e[QStringLiteral("relays")] = relays;
    QJsonObject active;
    active[QStringLiteral("enabled")] = m_active.on;
    if (m_active.on) {
        active[QStringLiteral("sector")] = m_active.sector;
        active[QStringLiteral("key_type")] = keyTypeText(m_active.keyB);
    }
    e[QStringLiteral("active_read")] = active;
    e[QStringLiteral("display")] = m_displayText;
    e[QStringLiteral("pending_reports")] = int(m_outbox.size());
    e[QStringLiteral("packet")] = int(m_packet);
    return e;
}

QJsonObject SimReader::cardDump(int sector) const
{
    QJsonObject e = event("card_dump");
    const MifareCard *card = lastIcCard();
    if (!card) {
        e[QStringLiteral("number")] = QJsonValue();
        return e;
    }
    e[QStringLiteral("number")] = hexString(card->uid());
    QJsonArray sectors;
    for (int s = 0; s < MifareCard::kSectors; ++s) {
        if (sector >= 0 && s != sector)
            continue;
        sectors.append(QJsonObject{
            {QStringLiteral("sector"), s},
            {QStringLiteral("data"), hexString(card->sectorData(s))},
            {QStringLiteral("key_a"), hexString(card->keyA(s))},
            {QStringLiteral("access"), hexString(card->accessBytes(s))},
            {QStringLiteral("key_b"), hexString(card->keyB(s))},
        });
    }
    e[QStringLiteral("sectors")] = sectors;
    return e;
}
