// The window builder: every widget of the one window under its object name,
// and every handler of the window. One class in three files: its layout and
// captions (ui_frame_layout.cpp), its message log (ui_frame_log.cpp) and its
// handlers (ui_frame.cpp).
#pragma once

#include "protocol/devicerecord.h"
#include "protocol/wire.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTextEdit;

class DeviceTable;
class EditUIThread;
class MyDialog;
class UiFeed;
struct SharedState;
class Outlet;
struct SendOutcome;
struct OutputSettings;
class LineLog;
class RecordBuffer;

class Ui_Frame
{
public:
    explicit Ui_Frame(SharedState &state);
    ~Ui_Frame();

    void setupUi(QFrame *Frame);
    void retranslateUi(QFrame *Frame);

    // Message log.
    void ListAddItem(const QString &text);
    void PBClear_click();
    // Hands every line the log shows to `log` as well (also the lines it
    // empties away at once), or to nothing; on the GUI thread.
    void setLineLog(LineLog *log);

    // Window events and pending log lines, on the GUI thread.
    void SockGetData(int dispcode, const QString &Getdata);
    void EditUI(const QString &Dispinf);
    // Posts a pending log line from either thread.
    void postPendingLine(const QString &line);

    // Start-up's values and address list.
    void applyStartValues();
    void fillAddressList(const QStringList &addresses);
    // What choosing another local address does: the application's rebinding.
    void setAddressChoice(std::function<void()> rebind) { m_rebind = std::move(rebind); }

    // Handlers.
    void CBIP_selectionchange();
    void PBSearch_click();
    void table_doubleClick();
    void PBSendDispBeep_click();
    void PBSendDispSpk_click();
    void PBSendDispTTS_click();
    void PBSwitchOn_click();
    void PBSwitchOff_click();
    void PBReadCard_click();
    void PBWriteCard_click();
    void PBChangeKey_click();
    void PBSetRW_click();
    void PBEditpara_click();
    void Changekey(const QString &obj);
    void SetRW(const QString &obj);

    // Widgets, named as the window names them.
    QPushButton *PBSearch = nullptr;
    QLabel *label_20 = nullptr;
    QComboBox *CBIP = nullptr;
    QLabel *label_21 = nullptr;
    QTextEdit *TEPort = nullptr;
    QTableWidget *tableWidget = nullptr;
    QPushButton *PBEditpara = nullptr;
    QPushButton *PBSendDispBeep = nullptr;
    QPushButton *PBSendDispTTS = nullptr;
    QComboBox *CBbeep = nullptr;
    QTextEdit *textEdit = nullptr;
    QPushButton *PBSendDispSpk = nullptr;
    QComboBox *CBspeak = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QPushButton *PBReadCard = nullptr;
    QPushButton *PBWriteCard = nullptr;
    QPushButton *PBChangeKey = nullptr;
    QPushButton *PBSwitchOn = nullptr;
    QPushButton *PBSwitchOff = nullptr;
    QPushButton *PBClear = nullptr;
    QPushButton *PBSetRW = nullptr;
    QLabel *label_4 = nullptr;
    QSpinBox *spinBox = nullptr;
    QLabel *label_5 = nullptr;
    QTextEdit *textEdit_2 = nullptr;
    QComboBox *CBSwitch = nullptr;
    QLabel *label_6 = nullptr;
    QLabel *label_7 = nullptr;
    QSpinBox *spinBox_2 = nullptr;
    QSpinBox *spinBox_3 = nullptr;
    QLabel *label_8 = nullptr;
    QLabel *label_9 = nullptr;
    QTextEdit *textEdit_3 = nullptr;
    QLabel *label_10 = nullptr;
    QComboBox *CBPage = nullptr;
    QComboBox *CBauth = nullptr;
    QLabel *label_11 = nullptr;
    QLabel *label_12 = nullptr;
    QTextEdit *textEdit_4 = nullptr;
    QLabel *label_13 = nullptr;
    QTextEdit *textEdit_5 = nullptr;
    QLabel *label_14 = nullptr;
    QTextEdit *textEdit_6 = nullptr;
    QComboBox *comboBox_3 = nullptr;
    QLabel *label_15 = nullptr;
    QLabel *label_16 = nullptr;
    QTextEdit *textEdit_7 = nullptr;
    QLabel *label_22 = nullptr;
    QLabel *label_23 = nullptr;
    QTextEdit *textEdit_8 = nullptr;
    QListWidget *listWidget = nullptr;

    EditUIThread *subThread = nullptr;
    MyDialog *Dialog = nullptr;
    UiFeed *feed = nullptr;

private:
    struct Prologue
    {
        Destination addr;
        quint16 devNo = 0;
    };
    struct SectorInputs
    {
        Prologue p;
        QString cardNo;
        quint8 sector = 0;
        quint8 keyType = 0;   // CBauth: 0 key B, 1 key A
        QByteArray key;
    };
    // Target then device number; a refusal is logged and gives nothing.
    std::optional<Prologue> commandPrologue();
    std::optional<SectorInputs> sectorInputs();
    void runCommand(const std::function<SendOutcome(const Prologue &, Outlet &)> &build);
    std::optional<QByteArray> cardKey();
    // The direct route of the GUI thread: send, then the line (the send log
    // line unless given) straight into the log, or the failure line.
    void sendAndShow(const QByteArray &frame, const Destination &to, const QString &line = QString());
    // A new row, or the one line that says the table is full (once a search).
    bool tableTakesRow(const DeviceRecord &record);
    void showLine(const QString &text);
    void startDeferred(void (Ui_Frame::*step)(const QString &));
    void applyBatch(const RecordBuffer &batch);
    void keepReplySettingsCurrent();
    void logSendFailure(const Destination &to);
    void reportOutcome(const SendOutcome &outcome, const Destination &addr);
    OutputSettings outputSettings() const;

    SharedState &m_state;
    QFrame *m_frame = nullptr;
    std::function<void()> m_rebind;
    std::unique_ptr<DeviceTable> m_devices;
    bool m_tableFullSaid = false;
    LineLog *m_lineLog = nullptr;
    std::vector<DeviceRecord> m_rowsToAdd;   // applyBatch()'s, kept for its room
};
