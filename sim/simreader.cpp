/*
 * Plays one card reader without sockets or timers: an input such as a datagram, a card, a tick or
 * a re-bind outcome goes in, and a SimEffects comes back that the caller must carry out. Commands
 * are decoded, checked and dispatched by type to handlers that update the reader's state and
 * append events and replies. Card reports take another path: they enter an outbox that pump()
 * empties in order, halting at a report that needs an acknowledgement until onAck() matches it or
 * repeatDue() gives up. Card contents live in the wallet, looked up by card number.
 */
#include "sim/simreader.h"

#include "protocol/codec.h"
#include "protocol/format.h"

#include <QJsonArray>
#include <optional>

namespace {

QString keyTypeText(bool keyB)
{
    return keyB ? QStringLiteral("B") : QStringLiteral("A");
}

QString cardTypeText(SimReader::Card card)
{
    // None leaves the switch and shares the final return, so a value outside the enum also yields
    // "none".
    switch (card) {
    case SimReader::Card::Ic: return QStringLiteral("IC");
    case SimReader::Card::Id: return QStringLiteral("ID");
    case SimReader::Card::None: break;
    }
    return QStringLiteral("none");
}

} // namespace

QString displayedText(const QByteArray &gbk)
{
    QString text = decodeGbk(gbk);
    // Blanks and replacement characters are stripped in one loop because they can alternate: a
    // tail of space, U+FFFD, space disappears completely. The same characters inside the text
    // stay.
    while (!text.isEmpty() && (text.endsWith(QChar(0xFFFD)) || text.endsWith(QLatin1Char(' '))))
        text.chop(1);
    return text;
}

void SimEffects::append(const SimEffects &other)
{
    sends += other.sends;
    events += other.events;
    // An empty rebindTo in the other effects must not erase a request already held here, so it is
    // copied only when set. If both are set, the later one wins.
    if (other.rebindTo)
        rebindTo = other.rebindTo;
    relayTimers += other.relayTimers;
}

// A null wallet is replaced by a fresh one, so the other methods can use m_wallet without
// checking. A wallet passed in is shared with the caller and may serve several readers.
SimReader::SimReader(const ReaderParams &params, const SimOptions &options, std::shared_ptr<CardWallet> wallet)
    : m_params(params), m_options(options), m_wallet(wallet ? std::move(wallet) : std::make_shared<CardWallet>())
{
}

QJsonObject SimReader::event(const char *name) const
{
    // The parameter hides the method of the same name, hence this->name(). The reader is
    // identified by its current endpoint, so events made after an address change carry the new
    // one.
    return QJsonObject{{QStringLiteral("event"), QLatin1String(name)}, {QStringLiteral("reader"), this->name()}};
}

void SimReader::refuse(SimEffects &fx, quint8 kind, const QString &reason) const
{
    // A refusal is only an event: no datagram is added, so the sender hears nothing back.
    QJsonObject e = event("refused");
    e[QStringLiteral("kind")] = kindText(kind);
    e[QStringLiteral("reason")] = reason;
    fx.events << e;
}

bool SimReader::deviceNumberAccepted(SimEffects &fx, quint8 kind, quint16 deviceNo, bool zeroAllowed) const
{
    // Without strictDeviceNumber every number passes. With it, reader 5 takes 5 and refuses 7, and
    // it takes 0 only where the caller allows zero. The refusal is recorded here, so callers just
    // return.
    if (!m_options.strictDeviceNumber || deviceNo == m_params.deviceNo || (zeroAllowed && deviceNo == 0))
        return true;
    refuse(fx, kind, QStringLiteral("device number %1 is not this reader's %2").arg(deviceNo).arg(m_params.deviceNo));
    return false;
}

SimEffects SimReader::powerOn()
{
    SimEffects fx;
    // A reader that is gone announces nothing; the empty effects tell the caller there is nothing
    // to do.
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
    // The arrival is recorded before any check, so datagrams that are unrecognised, ignored or
    // refused still show up in the events with their bytes.
    QJsonObject rec = event("recv");
    rec[QStringLiteral("from")] = from.text();
    rec[QStringLiteral("via")] = viaBroadcast ? QStringLiteral("broadcast") : QStringLiteral("unicast");
    rec[QStringLiteral("size")] = d.size();
    rec[QStringLiteral("hex")] = hexDump(d).trimmed();
    const std::optional<quint8> kind = kindOf(d);
    if (kind)
        rec[QStringLiteral("kind")] = kindText(*kind);
    fx.events << rec;
    // Without a recognisable kind there is nothing to name in a refusal, so the recv event is all
    // that remains.
    if (!kind)
        return fx;
    // This must come before decoding and dispatch: a gone reader may neither answer nor change
    // state, whatever the command.
    if (m_gone) {
        QJsonObject e = event("ignored");
        e[QStringLiteral("kind")] = kindText(*kind);
        e[QStringLiteral("reason")] = QStringLiteral("gone since its network parameters changed");
        fx.events << e;
        return fx;
    }

    const DecodedFrame f = decodeFrame(d);
    // The direction is tested before the frame's faults, so a report sent to the reader is refused
    // as no command even when it is well formed.
    if (!f.kind || f.kind->direction != KindInfo::Command) {
        refuse(fx, *kind, QStringLiteral("not a command this reader knows"));
        return fx;
    }
    if (!f.ok()) {
        refuse(fx, *kind, faultText(f));
        return fx;
    }
    // The visitor picks the handler by the decoded type. The generic last lambda is needed because
    // std::visit must accept every alternative of the variant, including those that are not
    // commands.
    std::visit(Overloaded{
                   [&](const SearchRequest &) { onSearch(fx, from); },
                   [&](const Acknowledgement &c) { onAck(fx, c); },
                   [&](const NetParamsCommand &c) { onNetParams(fx, c); },
                   [&](const DisplayBeepCommand &c) { onDisplayBeep(fx, c); },
                   [&](const DisplaySpeakCommand &c) { onDisplaySpeak(fx, c); },
                   [&](const DisplayTtsCommand &c) { onDisplayTts(fx, c); },
                   [&](const RelayCommand &c) { onRelay(fx, c); },
                   [&](const SectorReadCommand &c) { onSectorRead(fx, c, from); },
                   [&](const SectorWriteCommand &c) { onSectorWrite(fx, c, from); },
                   [&](const KeyChangeCommand &c) { onKeyChange(fx, c, from); },
                   [&](const ActiveReadCommand &c) { onActiveRead(fx, c, from); },
                   [](const auto &) {},   // reports: refused above
               },
               f.frame);
    return fx;
}

// ------------------------------------------------------------ discovery

void SimReader::onSearch(SimEffects &fx, const Destination &from)
{
    QJsonObject e = event("search");
    e[QStringLiteral("from")] = from.text();
    fx.events << e;
    // The answer goes to whoever asked, while powerOn() reports to the configured host.
    fx.sends << Outgoing{m_params.deviceInfoReport(), from};
}

void SimReader::onNetParams(SimEffects &fx, const NetParamsCommand &cmd)
{
    // The factory serial picks the reader, not the device number, so when several readers hear the
    // same command only the one with this serial changes. The others log it and stay silent.
    if (cmd.factorySerial != m_params.factorySerial) {
        QJsonObject e = event("ignored");
        e[QStringLiteral("kind")] = kindText(Kind::NetParams);
        e[QStringLiteral("reason")] = QStringLiteral("factory serial %1 is another reader's").arg(macText(cmd.factorySerial));
        fx.events << e;
        return;
    }
    // The settings are taken before the event is built, so "params" shows the new state. The
    // requested address is logged separately because it is not in force yet.
    m_params.take(cmd);

    QJsonObject e = event("params_changed");
    e[QStringLiteral("params")] = m_params.toJson();
    e[QStringLiteral("requested_address")] = Destination{cmd.address.text(), cmd.port}.text();
    fx.events << e;

    // This ends the command before any re-bind request or announcement, so the host receives no
    // sign that the parameters were taken.
    if (m_options.goneAfterNetParams) {
        m_gone = true;
        fx.events << event("gone");
        return;
    }

    // The comparison relies on take() leaving the current address and port alone. They are stored
    // in addressTaken(), once the caller reports that the new socket works.
    if (cmd.address != m_params.address || cmd.port != m_params.port) {
        // Whether this machine has the address only the socket layer can tell.
        fx.rebindTo = Destination{cmd.address.text(), cmd.port};
        return;
    }
    // With the endpoint unchanged the reader announces itself at once. After a re-bind request the
    // announcement waits for addressTaken() or addressNotTaken(), so the caller must report one of
    // them.
    fx.append(powerOn());
}

SimEffects SimReader::addressTaken(const Destination &now)
{
    SimEffects fx;
    // The old name has to be saved first, because name() is derived from the parameters changed
    // below.
    const QString before = name();
    // An address text that does not parse leaves the present address in place, while the port is
    // still taken over.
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
    // The reader stays on its old endpoint and announces itself from there. Other settings taken
    // from the command remain in force.
    fx.append(powerOn());
    return fx;
}

// -------------------------------------------------------------- outputs

void SimReader::display(SimEffects &fx, quint8 kind, quint16 deviceNo, const QByteArray &text, quint8 beep,
                        quint8 delay)
{
    // The cleaned text is kept for status() and replaces the previous one, even when it is empty.
    m_displayText = displayedText(text);
    QJsonObject e = event("display");
    e[QStringLiteral("command")] = kindText(kind);
    e[QStringLiteral("device_no")] = int(deviceNo);
    e[QStringLiteral("text")] = m_displayText;
    e[QStringLiteral("beep")] = int(beep);
    e[QStringLiteral("display_delay")] = int(delay);
    fx.events << e;
}

void SimReader::onDisplayBeep(SimEffects &fx, const DisplayBeepCommand &c)
{
    if (deviceNumberAccepted(fx, Kind::DisplayBeep, c.deviceNo))
        display(fx, Kind::DisplayBeep, c.deviceNo, c.text, c.beepPattern, c.displayDelay);
}

void SimReader::onDisplaySpeak(SimEffects &fx, const DisplaySpeakCommand &c)
{
    if (!deviceNumberAccepted(fx, Kind::DisplaySpeak, c.deviceNo))
        return;
    display(fx, Kind::DisplaySpeak, c.deviceNo, c.text, c.beepPattern, c.displayDelay);
    QJsonArray codes;
    // The cast to quint8 keeps codes above 127 positive: with a signed char, byte 0xC8 would
    // otherwise be listed as -56 instead of 200.
    for (char code : c.voiceCodes)
        codes.append(int(quint8(code)));
    QJsonObject e = event("voice");
    e[QStringLiteral("codes")] = codes;
    fx.events << e;
    // The relay part comes last and is judged on its own: a code that switches nothing adds a
    // refusal, but the text and the voice have already taken effect.
    switchRelays(fx, Kind::DisplaySpeak, c.relayCode, c.relayDelay);
}

void SimReader::onDisplayTts(SimEffects &fx, const DisplayTtsCommand &c)
{
    if (!deviceNumberAccepted(fx, Kind::DisplayTts, c.deviceNo))
        return;
    display(fx, Kind::DisplayTts, c.deviceNo, c.text, c.beepPattern, c.displayDelay);

    // "[vN]" in front sets the volume; the speech engine reads the rest.
    const Speech speech = readSpeech(c.speech);
    QJsonObject e = event("tts");
    // The volume key is left out when the speech has no volume prefix, so a reader of the events
    // can tell "not set" from any number.
    if (speech.volume)
        e[QStringLiteral("volume")] = *speech.volume;
    e[QStringLiteral("text")] = speech.text;
    fx.events << e;
    switchRelays(fx, Kind::DisplayTts, c.relayCode, c.relayDelay);
}

void SimReader::onRelay(SimEffects &fx, const RelayCommand &c)
{
    if (deviceNumberAccepted(fx, Kind::Relay, c.deviceNo))
        switchRelays(fx, Kind::Relay, c.code, c.delay);
}

void SimReader::switchRelays(SimEffects &fx, quint8 kind, quint8 code, quint16 delay)
{
    // A RelayCommand is built only to decode the code byte, so display commands and plain relay
    // commands share one interpretation. The device number 0 in it plays no part.
    const RelayCommand relayCode{0, code, delay};
    const int relay = relayCode.relay();
    // Besides rejecting meaningless codes, this bounds the index: the relay arrays have nine
    // entries, used from 1 to 8, and 0 means all relays.
    if ((!relayCode.switchesOn() && !relayCode.switchesOff()) || relay > 8) {
        refuse(fx, kind, QStringLiteral("relay code %1 switches nothing").arg(hex2(code)));
        return;
    }
    const bool on = relayCode.switchesOn();
    // Each accepted switching gets a new generation, stamped on the relays it touches. If relay 3
    // is switched on in generation 7 and again in generation 8, the timer from 7 finds a different
    // stamp and cannot cut the second hold short.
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
    // With relayUnitMs at 10, a delay of 50 holds for 500 ms. Switching off or a zero delay
    // requests no timer; an older timer still running is made harmless by the new generation.
    if (holdMs > 0)
        fx.relayTimers << RelayTimer{relay, holdMs, generation};
}

SimEffects SimReader::relayTimeout(int relay, quint64 generation)
{
    SimEffects fx;
    bool changed = false;
    for (int n = 1; n <= 8; ++n) {
        // Each relay is judged separately: after all were switched on in generation 7 and relay 3
        // was switched anew, the timer for 7 drops the others and leaves 3. The test for being on
        // keeps a second call with the same generation from reporting the drop again.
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
    // The card type is settled before the number is compared, so an ID card is reported as such
    // even if its number matches the request.
    if (m_card == Card::None)
        return SectorResult::kNoCard;
    if (m_card == Card::Id)
        return SectorResult::kIdCard;
    // The window starts with card number 00000000: read as "the card on the reader".
    if (!requested.isEmpty() && requested.count('\0') != requested.size() && requested != m_cardNumber)
        return SectorResult::kOtherCard;
    return SectorResult::kOk;
}

// What a sector command meets before it may act: the card, the sector, and
// the key (key B or A as asked).
quint8 SimReader::sectorAccess(const QByteArray &requested, quint8 sector, bool keyB, const QByteArray &key) const
{
    const quint8 result = cardCheck(requested);
    if (result != SectorResult::kOk)
        return result;
    // The first failed check decides the result code. The sector is range-checked before the card
    // is asked to authenticate, so an invalid number never reaches it.
    if (!MifareCard::validSector(sector))
        return SectorResult::kNoSuchSector;
    const MifareCard &card = m_wallet->card(m_cardNumber);
    return card.authenticate(sector, keyB, key) ? SectorResult::kOk : SectorResult::kKeyRefused;
}

QByteArray SimReader::cardField() const
{
    // An absent card gives four zero bytes, and a shorter number is padded at the end: 12 34
    // becomes 12 34 00 00. The field therefore has the same width in every reply.
    return m_card == Card::None ? QByteArray(4, '\0') : m_cardNumber.left(4).leftJustified(4, '\0');
}

QByteArray SimReader::sectorReadReply(quint8 sector, quint8 result, const QByteArray &data)
{
    SectorReadReply r;
    r.address = m_params.address;
    r.deviceNo = m_params.deviceNo;
    // This counter is shared with sectorWriteReply() and wraps from 255 to 0. It advances for
    // failures too, so two identical errors in a row still differ.
    r.sequence = ++m_replySerial;
    r.card = cardField();
    r.sector = sector;
    r.result = result;
    // After a failure the data field keeps its default, and the result code tells the other side
    // why.
    if (result == SectorResult::kOk)
        r.data = data;
    return encode(r);
}

QByteArray SimReader::sectorWriteReply(quint8 command, quint8 sector, quint8 result)
{
    SectorWriteReply r;
    // Sector writes, key changes and active read commands share this reply layout; the command
    // field tells the receiver which one is answered.
    r.command = command;
    r.address = m_params.address;
    r.deviceNo = m_params.deviceNo;
    r.sequence = ++m_replySerial;
    r.card = cardField();
    r.sector = sector;
    r.result = result;
    return encode(r);
}

void SimReader::onSectorRead(SimEffects &fx, const SectorReadCommand &c, const Destination &from)
{
    // A wrong device number ends here without a reply, whereas a missing card, bad sector or
    // refused key below is answered with its result code.
    if (!deviceNumberAccepted(fx, Kind::SectorRead, c.deviceNo))
        return;
    const bool keyB = c.keyType() == KeyType::B;
    const quint8 result = sectorAccess(c.card, c.sector, keyB, c.key);
    QByteArray data;
    if (result == SectorResult::kOk)
        data = m_wallet->card(m_cardNumber).sectorData(c.sector);
    QJsonObject e = event("sector_read");
    e[QStringLiteral("sector")] = int(c.sector);
    e[QStringLiteral("key_type")] = keyTypeText(c.keyType());
    e[QStringLiteral("result")] = int(result);
    if (result == SectorResult::kOk)
        e[QStringLiteral("data")] = hexString(data);
    fx.events << e;
    fx.sends << Outgoing{sectorReadReply(c.sector, result, data), from};
}

void SimReader::onSectorWrite(SimEffects &fx, const SectorWriteCommand &c, const Destination &from)
{
    // The card number is taken as four bytes and everything up to the guard
    // as data, of which a sector takes 48.
    if (c.data.size() < MifareCard::kSectorDataSize) {
        // Short data is refused before the device number or the card is looked at, and without a
        // reply, so nothing is ever written in part.
        refuse(fx, Kind::SectorWrite, QStringLiteral("a sector write needs a 4-byte card number and 48 data bytes"));
        return;
    }
    if (!deviceNumberAccepted(fx, Kind::SectorWrite, c.deviceNo))
        return;

    const quint8 result = sectorAccess(c.card, c.sector, c.keyType() == KeyType::B, c.key);
    if (result == SectorResult::kOk)
        m_wallet->card(m_cardNumber).writeSectorData(c.sector, c.data);
    QJsonObject e = event("sector_written");
    e[QStringLiteral("sector")] = int(c.sector);
    e[QStringLiteral("key_type")] = keyTypeText(c.keyType());
    e[QStringLiteral("result")] = int(result);
    if (result == SectorResult::kOk) {
        // The data is read back from the card rather than copied from the command, so the event
        // shows what was really stored.
        e[QStringLiteral("data")] = hexString(m_wallet->card(m_cardNumber).sectorData(c.sector));
        // Surplus data is counted, not written: 50 data bytes give ignored_bytes 2, and with
        // exactly 48 the key is absent.
        if (c.data.size() > MifareCard::kSectorDataSize)
            e[QStringLiteral("ignored_bytes")] = c.data.size() - MifareCard::kSectorDataSize;
    }
    fx.events << e;
    fx.sends << Outgoing{sectorWriteReply(Kind::SectorWrite, c.sector, result), from};
}

void SimReader::onKeyChange(SimEffects &fx, const KeyChangeCommand &c, const Destination &from)
{
    if (!deviceNumberAccepted(fx, Kind::KeyChange, c.deviceNo))
        return;
    // The authentication byte read the one way every program here reads it.
    const std::optional<KeyChange> change = c.change();
    if (!change) {
        refuse(fx, Kind::KeyChange, QStringLiteral("authentication byte %1 names no key change (00 to 03)").arg(hex2(c.auth)));
        return;
    }
    // The key in force now must open the sector before any part of the trailer is replaced. On any
    // other result the card stays as it was, and the reply still goes out.
    const quint8 result = sectorAccess(c.card, c.sector, change->opensWith == KeyType::B, c.key);
    if (result == SectorResult::kOk) {
        MifareCard &card = m_wallet->card(m_cardNumber);
        const TrailerParts next = trailerParts(c.trailer);
        // Key A is replaced in every mode. Access bytes follow in all modes but KeyA, and key B
        // only in Whole, so the trailer bytes a mode does not cover are ignored.
        card.setKeyA(c.sector, next.keyA);
        if (change->mode != KeyChangeMode::KeyA)
            card.setAccessBytes(c.sector, next.accessBytes);
        if (change->mode == KeyChangeMode::Whole)
            card.setKeyB(c.sector, next.keyB);
    }
    QJsonObject e = event("keys_changed");
    e[QStringLiteral("sector")] = int(c.sector);
    e[QStringLiteral("auth")] = hex2(c.auth);
    e[QStringLiteral("key_type")] = keyTypeText(change->opensWith);
    e[QStringLiteral("mode")] = int(change->mode);
    e[QStringLiteral("changes")] = keyChangeModeText(change->mode);
    e[QStringLiteral("result")] = int(result);
    if (result == SectorResult::kOk)
        e[QStringLiteral("trailer")] = hexString(m_wallet->card(m_cardNumber).trailer(c.sector));
    fx.events << e;
    fx.sends << Outgoing{sectorWriteReply(Kind::KeyChange, c.sector, result), from};
}

void SimReader::onActiveRead(SimEffects &fx, const ActiveReadCommand &c, const Destination &from)
{
    QJsonObject e = event("active_read");
    if (!c.enabled) {
        if (!deviceNumberAccepted(fx, Kind::ActiveRead, c.deviceNo))
            return;
        // Switching off forgets the sector and key as well, so the reply below carries sector 0.
        m_active = ActiveRead{};
        e[QStringLiteral("enabled")] = false;
    } else {
        // Switching on also accepts device number 0 under strict checking; switching off needs the
        // reader's own number.
        if (!deviceNumberAccepted(fx, Kind::ActiveRead, c.deviceNo, true))
            return;
        // The sector is checked now because queueActiveRead() later counts the sectors left from
        // it without checking again.
        if (!MifareCard::validSector(c.sector)) {
            refuse(fx, Kind::ActiveRead, QStringLiteral("sector %1 does not exist").arg(c.sector));
            return;
        }
        // Only the request is stored. No card is needed and the key is not tried here; both matter
        // at the next card report, so the OK reply means the mode was accepted, not that a read
        // succeeded.
        m_active = ActiveRead{true, c.sector, c.keyB, c.key};
        e[QStringLiteral("enabled")] = true;
        e[QStringLiteral("sector")] = m_active.sector;
        e[QStringLiteral("key_type")] = keyTypeText(m_active.keyB ? KeyType::B : KeyType::A);
        e[QStringLiteral("key")] = hexString(m_active.key);
    }
    fx.events << e;
    // Answered like a write, so that the operator sees the reader took it.
    fx.sends << Outgoing{sectorWriteReply(Kind::ActiveRead, quint8(m_active.sector), SectorResult::kOk), from};
}

// ------------------------------------------------------------------ cards

// A card report of the card on the reader, with the next packet number.
CardReport SimReader::cardReport(quint8 kind)
{
    CardReport r;
    r.kind = kind;
    r.address = m_params.address;
    r.deviceNo = m_params.deviceNo;
    // Card reports and sector data packets draw from this one counter, so numbers follow the queue
    // order. It wraps to 0 after 65535.
    r.packet = ++m_packet;
    r.cardNumber = CardReport::numberOf(m_cardNumber);
    r.hardwareSerial = m_params.hardwareSerial;
    return r;
}

void SimReader::reportCard(SimEffects &fx)
{
    const CardReport r = cardReport(m_card == Card::Ic ? Kind::IcCard : Kind::IdCard);
    // The card report is queued before the active read data, so that data waits behind its
    // acknowledgement. An ID card has no sectors and gets the report alone.
    queue(encode(r), r.kind, r.packet, true);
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
    // A card still on the reader is removed first, so its leave report, if enabled, gets the lower
    // packet number and goes ahead of the new card.
    if (m_card != Card::None)
        fx.append(removeCard());
    m_card = type;
    // The number is brought to exactly four bytes: 04 A1 B2 C3 D4 becomes 04 A1 B2 C3. Cards that
    // agree in their first four bytes therefore share one wallet entry.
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
    // Removing nothing still produces an event, without a number, but no report.
    if (m_card == Card::None) {
        fx.events << e;
        return fx;
    }
    const bool ic = m_card == Card::Ic;
    e[QStringLiteral("number")] = hexString(m_cardNumber);
    e[QStringLiteral("reported")] = m_params.reportsCardLeave();
    fx.events << e;
    if (m_params.reportsCardLeave()) {
        // The leave report has to be built before the card number is cleared below, since
        // cardReport() reads it. m_lastIcNumber is kept, so the card can still be dumped
        // afterwards.
        const CardReport r = cardReport(ic ? Kind::IcCardLeave : Kind::IdCardLeave);
        queue(encode(r), r.kind, r.packet, true);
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
    // This is a new report with its own packet number, not a repeat of the old one, and it brings
    // fresh active read data with it.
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
    // A refused key shows only in the events: no data packet is queued, and the card report goes
    // out as usual. The key is tried on the starting sector.
    if (!card.authenticate(m_active.sector, m_active.keyB, m_active.key)) {
        e[QStringLiteral("result")] = int(SectorResult::kKeyRefused);
        fx.events << e;
        return;
    }
    // At least one sector is sent and never more than remain on the card: of sixteen, starting at
    // 14 with activeSectors at 4 leaves two, 14 and 15.
    const int total = qMin(qMax(1, m_options.activeSectors), MifareCard::kSectors - m_active.sector);
    const int perPacket = qMax(1, m_options.unitsPerPacket);
    int packets = 0;
    // Seven units at three per packet make packets of 3, 3 and 1, with unitsBefore 0, 3 and 6,
    // which lets the receiver place each part.
    for (int earlier = 0; earlier < total; earlier += perPacket) {
        const int here = qMin(perPacket, total - earlier);
        SectorDataReport r;
        r.address = m_params.address;
        r.deviceNo = m_params.deviceNo;
        r.packet = ++m_packet;
        r.unitsTotal = quint8(total);
        r.unitsBefore = quint8(earlier);
        r.unitsHere = quint8(here);
        r.card = m_cardNumber;
        for (int u = 0; u < here; ++u)
            r.payload += card.sectorData(m_active.sector + earlier + u);
        // Data packets need no acknowledgement, so once the card report ahead is settled pump()
        // sends them all in one go.
        queue(encode(r), Kind::SectorData, r.packet, false);
        ++packets;
    }
    e[QStringLiteral("result")] = int(SectorResult::kOk);
    e[QStringLiteral("units")] = total;
    e[QStringLiteral("packets")] = packets;
    fx.events << e;
}

// --------------------------------------------- reports waiting for their ack

void SimReader::queue(const QByteArray &report, quint8 kind, quint16 packet, bool needsAck)
{
    // Queuing sends nothing by itself; the caller must run pump() afterwards. The destination is
    // fixed here as the configured host.
    m_outbox.push_back(Pending{report, m_options.host, kind, packet, needsAck});
}

// One report is on the way at a time: those that want an acknowledgement
// hold back everything queued after them until it comes, so the sector data
// of active read follows its card report as on a real reader.
void SimReader::pump(SimEffects &fx)
{
    // With card report 5 and data packets 6 and 7 queued, the first call sends 5 and stops. Once 5
    // is acknowledged the next call sends 6 and 7. Calling again in between sends nothing, because
    // the front is already marked sent; repeats belong to repeatDue().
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

void SimReader::onAck(SimEffects &fx, const Acknowledgement &ack)
{
    // The acknowledgement must equal, as encoded bytes, the one expected for the front report, so
    // one meant for an older report cannot release it. awaitingAck() comes first because front()
    // needs a non-empty queue.
    if (awaitingAck() && encode(ack) == ackFrame(m_outbox.front().data)) {
        const Pending &p = m_outbox.front();
        QJsonObject e = event("acked");
        e[QStringLiteral("kind")] = kindText(p.kind);
        e[QStringLiteral("packet")] = int(p.packet);
        e[QStringLiteral("repeats")] = p.repeats;
        fx.events << e;
        // This destroys the entry p refers to, so its fields go into the event first. The pump()
        // after it releases whatever waited behind.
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
    // A tick that arrives after the acknowledgement finds nothing waiting and has no effect, so a
    // late timer does no harm.
    if (!awaitingAck())
        return fx;
    Pending &p = m_outbox.front();
    const QString kind = kindText(p.kind);
    const int packet = p.packet;
    // With maxRepeats at 3 the report goes out four times in all, and the next tick drops it. Only
    // the front entry is dropped: sector data queued behind it is then sent although the card
    // report was never acknowledged.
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
    // The stored bytes are sent again unchanged, with the same packet number, so the host can
    // recognise the repeat.
    fx.sends << Outgoing{p.data, p.to};
    return fx;
}

// ------------------------------------------------------------------ state

const MifareCard *SimReader::lastIcCard() const
{
    // The wallet is asked with has() before card() is used. The pointer returned refers to the
    // wallet's card, which the caller does not own.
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
    // The array starts with relay 1, so index 0 in the output is relay 1.
    for (int n = 1; n <= 8; ++n)
        relays.append(m_relays[n]);
    e[QStringLiteral("relays")] = relays;
    QJsonObject active;
    active[QStringLiteral("enabled")] = m_active.on;
    // Sector and key type appear only while active read is on; the key itself is not included.
    if (m_active.on) {
        active[QStringLiteral("sector")] = m_active.sector;
        active[QStringLiteral("key_type")] = keyTypeText(m_active.keyB);
    }
    e[QStringLiteral("active_read")] = active;
    e[QStringLiteral("display")] = m_displayText;
    e[QStringLiteral("pending_reports")] = int(m_outbox.size());
    // This is the last packet number given out; the next report carries the one after it.
    e[QStringLiteral("packet")] = int(m_packet);
    return e;
}

QJsonObject SimReader::cardDump(int sector) const
{
    QJsonObject e = event("card_dump");
    const MifareCard *card = lastIcCard();
    if (!card) {
        // A null number tells a caller that no IC card can be dumped, and the sectors list is then
        // absent.
        e[QStringLiteral("number")] = QJsonValue();
        return e;
    }
    e[QStringLiteral("number")] = hexString(card->uid());
    QJsonArray sectors;
    for (int s = 0; s < MifareCard::kSectors; ++s) {
        // Any negative sector selects all of them. A number past the last sector matches none and
        // gives an empty list.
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
