// The window's handlers: start-up values and the address list, the search and
// the network parameters, and every command a button sends.
#include "ui/ui_frame.h"

#include "net/builders.h"
#include "net/outlet.h"
#include "net/sharedstate.h"
#include "net/udpendpoint.h"
#include "protocol/devicerecord.h"
#include "protocol/outputs.h"
#include "protocol/sectors.h"
#include "protocol/parse.h"
#include "protocol/texts.h"
#include "ui/devicetable.h"
#include "ui/mydialog.h"
#include "ui/startvalues.h"
#include "ui/uifeed.h"

#include <QComboBox>
#include <QFrame>
#include <QListWidget>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>

namespace {

// The send path of the GUI thread: the shared socket, and pending log lines.
class GuiOutlet : public Outlet
{
public:
    GuiOutlet(Ui_Frame &ui, SharedState &state) : m_ui(ui), m_state(state) {}
    bool send(const QByteArray &frame, const Destination &to) override
    {
        // The shared value is loaded for each frame instead of being kept in the outlet, so a
        // change between two sends takes effect.
        return sendDatagram(m_state.s.load(), frame, to);
    }
    void postLine(const QString &line) override { m_ui.postPendingLine(line); }

private:
    Ui_Frame &m_ui;
    SharedState &m_state;
};

} // namespace

Ui_Frame::Ui_Frame(SharedState &state) : m_state(state) {}

Ui_Frame::~Ui_Frame()
{
    // Destroying a QThread that is still running aborts the program, so the last click's thread is
    // waited for first.
    if (Dialog) {
        Dialog->wait();
        delete Dialog;
    }
}

void Ui_Frame::keepReplySettingsCurrent()
{
    // A combo box without a selection has index -1, which is stored as pattern 0.
    m_state.replyBeepPattern.store(qMax(0, CBbeep->currentIndex()));
    m_state.replyDisplayDelay.store(spinBox->value());
}

// ------------------------------------------------------ start-up and binding

void Ui_Frame::applyStartValues()
{
    // Needs setupUi() to have run, as it made the widgets and m_devices. Setting the beep pattern
    // and display delay to a new value also fires their change signals, which refresh the copies
    // kept for the automatic reply.
    TEPort->setPlainText(QString::number(StartValues::kPort));
    textEdit_7->setPlainText(StartValues::target());
    textEdit_8->setPlainText(StartValues::deviceNumber());
    CBbeep->setCurrentIndex(StartValues::kBeepPattern);
    CBspeak->setCurrentIndex(0);
    textEdit_2->setPlainText(StartValues::welcomeText());
    CBSwitch->setCurrentIndex(StartValues::kRelayNumber);
    spinBox_2->setValue(StartValues::kRelayDelay);
    spinBox_3->setValue(StartValues::kVolume);
    spinBox->setValue(StartValues::kDisplayDelay);
    textEdit->setPlainText(StartValues::welcomeText());
    textEdit_3->setPlainText(StartValues::cardNumber());
    CBPage->setCurrentIndex(StartValues::kSector);
    CBauth->setCurrentIndex(StartValues::kKeyType);
    textEdit_4->setPlainText(StartValues::cardKey());
    textEdit_5->setPlainText(StartValues::zeroSectorText());
    textEdit_6->setPlainText(StartValues::trailerText());
    comboBox_3->setCurrentIndex(StartValues::kKeyChangeMode);
    m_devices->clear();
    listWidget->clear();
}

void Ui_Frame::fillAddressList(const QStringList &addresses)
{
    for (const QString &address : addresses)
        CBIP->addItem(address.section(QLatin1Char('/'), 0, 0));
}

void Ui_Frame::CBIP_selectionchange()
{
    // Calling an empty std::function throws, and the selection can change before
    // setAddressChoice() has been called.
    if (m_rebind)
        m_rebind();
}

// ------------------------------------------------------------- discovery

void Ui_Frame::PBSearch_click()
{
    // The old rows and the feed's account of them go before the request is sent, so answers meet
    // an empty table. Resetting m_tableFullSaid lets the notice of a full table appear once more
    // for this search.
    m_state.resetLastBuf();
    m_devices->clear();
    m_tableFullSaid = false;
    feed->rowsCleared();
    textEdit_7->setPlainText(StartValues::target());
    sendAndShow(searchFrame(), {kBroadcastAddress, m_state.Bindprot}, Texts::searchLine(m_state.Bindprot));
}

void Ui_Frame::table_doubleClick()
{
    // Without a current cell the row is -1 and there is nothing to take over. The record is built
    // from the cells' present text, so edits made in the table count.
    const int row = tableWidget->currentRow();
    if (row < 0)
        return;
    const DeviceRecord device = m_devices->record(row);
    textEdit_7->setPlainText(device.DEvIp + QLatin1Char(':') + device.DevPort);
    textEdit_8->setPlainText(device.DevNo);
}

void Ui_Frame::PBEditpara_click()
{
    const int row = tableWidget->currentRow();
    if (row < 0)
        return;
    // Builds the frame from the row as edited. It goes to the broadcast address, not to the target
    // field, so changing that field does not redirect this command.
    const NetParamsResult built = netParamsFrame(m_devices->record(row));
    if (!built.error.isEmpty()) {
        ListAddItem(built.error);
        return;
    }
    sendAndShow(built.frame, {kBroadcastAddress, m_state.Bindprot});
}

// --------------------------------------------------------------- commands

void Ui_Frame::logSendFailure(const Destination &to)
{
    ListAddItem(sendFailedLine(to));
}

void Ui_Frame::sendAndShow(const QByteArray &frame, const Destination &to, const QString &line)
{
    // The test is for null, not for empty: the default argument selects the send log line, while
    // an empty but non-null text would be shown as given.
    if (sendDatagram(m_state.s.load(), frame, to))
        ListAddItem(line.isNull() ? sendLogLine(to, frame) : line);
    else
        logSendFailure(to);
}

std::optional<Ui_Frame::Prologue> Ui_Frame::commandPrologue()
{
    // The checks stop at the first refusal, so a bad target hides a bad device number until the
    // target is corrected. Callers get both values or nothing, and the log line has already been
    // written.
    const std::optional<Destination> target = parseTarget(textEdit_7->toPlainText());
    if (!target) {
        ListAddItem(Texts::targetError());
        return std::nullopt;
    }
    const std::optional<quint16> devNo = parseDeviceNumber(textEdit_8->toPlainText());
    if (!devNo) {
        ListAddItem(Texts::deviceNumberError());
        return std::nullopt;
    }
    return Prologue{*target, *devNo};
}

std::optional<QByteArray> Ui_Frame::cardKey()
{
    const std::optional<QByteArray> key = parseHexInput(textEdit_4->toPlainText());
    // The key must have exactly the expected length; a longer entry is refused, not cut.
    if (!key || key->size() != kCardKeyBytes) {
        ListAddItem(Texts::cardKeyError());
        return std::nullopt;
    }
    return key;
}

namespace {

QString frameErrorText(FrameError error)
{
    // Without a default branch, compilers can warn when a new FrameError has no text here. None
    // leaves the switch and gives a null string.
    switch (error) {
    case FrameError::DisplayTextNotGbk: return Texts::displayTextGbkError();
    case FrameError::TtsTextNotGbk: return Texts::ttsTextGbkError();
    case FrameError::TtsTextTooLong: return Texts::ttsTextTooLong();
    case FrameError::BadCardNumber: return Texts::cardNumberError();
    case FrameError::None: break;
    }
    return QString();
}

} // namespace

void Ui_Frame::reportOutcome(const SendOutcome &outcome, const Destination &addr)
{
    // An error in building the frame is reported ahead of a failed send, so one command adds at
    // most one line here, and a success adds none.
    if (outcome.error != FrameError::None)
        ListAddItem(frameErrorText(outcome.error));
    else if (!outcome.sent)
        logSendFailure(addr);
}

// The builder runs only after target and device number have passed, and it runs before this
// function returns. The lambdas may therefore capture the handler's this and use the outlet by
// reference, but must not keep the outlet, which lives on this stack frame.
void Ui_Frame::runCommand(const std::function<SendOutcome(const Prologue &, Outlet &)> &build)
{
    const auto p = commandPrologue();
    if (!p)
        return;
    GuiOutlet out(*this, m_state);
    reportOutcome(build(*p, out), p->addr);
}

OutputSettings Ui_Frame::outputSettings() const
{
    OutputSettings s;
    // Without the lower bound, an index of -1 would turn into 255 in the cast. The two delays fit
    // their types because setupUi() limits the spin boxes to 255 and 65535.
    s.beepPattern = quint8(qMax(0, CBbeep->currentIndex()));
    s.displayDelay = quint8(spinBox->value());
    s.relayDelay = quint16(spinBox_2->value());
    s.volume = spinBox_3->value();
    s.relayNumber = qMax(0, CBSwitch->currentIndex());
    s.ttsText = textEdit_2->toPlainText();
    return s;
}

void Ui_Frame::PBSendDispBeep_click()
{
    // The text and settings are read inside the lambda, so they are collected only once the
    // prologue has been accepted.
    runCommand([this](const Prologue &p, Outlet &out) {
        return SendDispBeep(paddedDisplayText(textEdit->toPlainText()), p.addr, p.devNo, outputSettings(), out);
    });
}

void Ui_Frame::PBSendDispSpk_click()
{
    runCommand([this](const Prologue &p, Outlet &out) {
        return SendDispSpk(paddedDisplayText(textEdit->toPlainText()), p.addr, p.devNo, outputSettings(), out);
    });
}

void Ui_Frame::PBSendDispTTS_click()
{
    runCommand([this](const Prologue &p, Outlet &out) {
        return SendDispTTS(paddedDisplayText(textEdit->toPlainText()), p.addr, p.devNo, outputSettings(), out);
    });
}

void Ui_Frame::PBSwitchOn_click()
{
    runCommand([this](const Prologue &p, Outlet &out) { return SendSwitch(p.devNo, p.addr, true, outputSettings(), out); });
}

void Ui_Frame::PBSwitchOff_click()
{
    runCommand([this](const Prologue &p, Outlet &out) { return SendSwitch(p.devNo, p.addr, false, outputSettings(), out); });
}

// ----------------------------------------------------- card sector commands

// The fields every sector command reads, in the order it reads them: target,
// device number, card number, sector, key type, card key.
std::optional<Ui_Frame::SectorInputs> Ui_Frame::sectorInputs()
{
    const auto p = commandPrologue();
    if (!p)
        return std::nullopt;
    // The key stays empty at first so that its check comes last, after the other fields are read.
    // The card number is taken as typed, and a missing selection counts as sector 0 or key type 0,
    // which is key B.
    SectorInputs in{*p, textEdit_3->toPlainText(), quint8(qMax(0, CBPage->currentIndex())),
                    quint8(qMax(0, CBauth->currentIndex())), {}};
    const auto key = cardKey();
    if (!key)
        return std::nullopt;
    in.key = *key;
    return in;
}

void Ui_Frame::PBReadCard_click()
{
    // The data field is emptied before the inputs are checked, so it stays empty even when they
    // are refused.
    m_state.resetLastBuf();
    textEdit_5->clear();
    const auto in = sectorInputs();
    if (!in)
        return;
    GuiOutlet out(*this, m_state);
    reportOutcome(ReadCardInf(in->p.devNo, in->p.addr, in->cardNo, in->sector, in->keyType, in->key, out), in->p.addr);
}

void Ui_Frame::PBWriteCard_click()
{
    m_state.resetLastBuf();
    const auto in = sectorInputs();
    if (!in)
        return;
    const std::optional<QByteArray> data = parseHexInput(textEdit_5->toPlainText());
    // Unlike the key and the trailer, the data has only a lower limit: extra bytes pass and are
    // handed on with the rest.
    if (!data || data->size() < kSectorBytes) {
        ListAddItem(Texts::sectorDataError());
        return;
    }
    GuiOutlet out(*this, m_state);
    reportOutcome(WriteCard(in->p.devNo, in->p.addr, in->cardNo, in->sector, in->keyType, in->key, *data, out),
                  in->p.addr);
}

void Ui_Frame::startDeferred(void (Ui_Frame::*step)(const QString &))
{
    auto *dialog = new MyDialog;
    // One thread object is kept at a time. The previous one is waited for before deletion, which
    // is short because its run() does nothing but emit.
    if (Dialog) {
        Dialog->wait();
        delete Dialog;
    }
    Dialog = dialog;
    // The connection is made before start(), or the single signal could be emitted with nobody
    // listening. With m_frame as context and a queued connection, the step runs in the GUI thread,
    // where message boxes and widgets must be used.
    QObject::connect(dialog, &MyDialog::sig, m_frame, [this, step](const QString &payload) { (this->*step)(payload); },
                     Qt::QueuedConnection);
    dialog->start();
}

void Ui_Frame::PBChangeKey_click()
{
    startDeferred(&Ui_Frame::Changekey);
}

void Ui_Frame::PBSetRW_click()
{
    startDeferred(&Ui_Frame::SetRW);
}

// The question comes first here, so No leaves everything untouched and the fields are read as they
// stand after the answer. Key type 1 with mode index 2, for example, gives the authentication byte
// 3.
void Ui_Frame::Changekey(const QString &)
{
    const auto answer = QMessageBox::warning(nullptr, Texts::warningTitle(), Texts::keyChangeWarning(),
                                             QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_state.resetLastBuf();
    const auto in = sectorInputs();
    if (!in)
        return;
    const std::optional<QByteArray> trailer = parseHexInput(textEdit_6->toPlainText());
    if (!trailer || trailer->size() != kTrailerBytes) {
        ListAddItem(Texts::newTrailerError());
        return;
    }
    // The authentication byte of a key change is the key type plus the mode.
    const auto auth = quint8(in->keyType + qMax(0, comboBox_3->currentIndex()));
    GuiOutlet out(*this, m_state);
    reportOutcome(ChangCardKey(in->p.devNo, in->p.addr, in->cardNo, in->sector, auth, in->key, *trailer, out),
                  in->p.addr);
}

void Ui_Frame::SetRW(const QString &)
{
    m_state.resetLastBuf();
    // Every field is read before the question; the answer only picks the variant.
    const auto in = sectorInputs();
    if (!in)
        return;
    const auto answer = QMessageBox::question(nullptr, Texts::questionTitle(), Texts::activeReadQuestion(in->sector),
                                              QMessageBox::Yes | QMessageBox::No);
    // Every answer sends a frame: Yes sends the active read frame, anything else the card number
    // only frame, so the box offers no way to cancel. Key type 0 is key B and is passed as true.
    sendAndShow(answer == QMessageBox::Yes ? activeReadFrame(in->sector, in->keyType == 0, in->key)
                                           : cardNumberOnlyFrame(in->p.devNo),
                in->p.addr);
}
