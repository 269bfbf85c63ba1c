// The window's message log: the lines it shows and empties away, the full
// log they also go to, and the window events and batches from the listener
// that fill the log, the fields and the device table.
#include "ui/ui_frame.h"

#include "net/edituithread.h"
#include "net/records.h"
#include "net/sharedstate.h"
#include "protocol/discovery.h"
#include "protocol/texts.h"
#include "record/linelog.h"
#include "ui/devicetable.h"
#include "ui/uifeed.h"

#include <QListWidget>
#include <QMutexLocker>
#include <QTextEdit>

// ---------------------------------------------------------------- message log

void Ui_Frame::ListAddItem(const QString &text)
{
    if (m_lineLog)
        m_lineLog->add(text);
    showLine(text);
}

// The log's own rule, for a line the full log already has (it got the
// window's queued lines as they were queued).
void Ui_Frame::showLine(const QString &text)
{
    if (listWidget->count() > 10)
        listWidget->clear();
    listWidget->addItem(text);
    listWidget->scrollToBottom();
    listWidget->setCurrentRow(listWidget->count() - 1);
}

void Ui_Frame::PBClear_click()
{
    listWidget->clear();
}

// ------------------------------------------------- window events, log lines

void Ui_Frame::SockGetData(int dispcode, const QString &Getdata)
{
    switch (dispcode) {
    case kEventTarget:
        textEdit_7->setPlainText(Getdata);
        break;
    case kEventLog:
        ListAddItem(Getdata);
        break;
    case kEventDeviceRow:
        if (tableTakesRow(DeviceRecord::fromFields(Getdata.split(QLatin1Char(',')))))
            m_devices->fitColumns();
        break;
    case kEventDeviceNumber:
        textEdit_8->setPlainText(Getdata);
        break;
    case kEventSectorData:
        textEdit_5->setPlainText(Getdata);
        break;
    default:
        break;
    }
}

void Ui_Frame::setLineLog(LineLog *log)
{
    m_lineLog = log;
    if (feed)
        feed->setLineLog(log);
}

void Ui_Frame::EditUI(const QString &Dispinf)
{
    int mode;
    {
        QMutexLocker lock(&m_state.stateLock);
        mode = m_state.EditUiEn;
    }
    if (mode == 2)
        ListAddItem(Dispinf);
}

void Ui_Frame::postPendingLine(const QString &line)
{
    ::postPendingLine(m_state, subThread, line);
}

bool Ui_Frame::tableTakesRow(const DeviceRecord &record)
{
    if (m_devices->append(record))
        return true;
    if (!m_tableFullSaid) {
        m_tableFullSaid = true;
        ListAddItem(Texts::deviceTableFull(DeviceTable::kMaxRows));
    }
    return false;
}

// Applies a batch of window events and pending lines with the same end result
// as applying them one by one in order, but touching each widget once: the
// fields keep only their last text, and the log keeps only what survives its
// emptying rule. A flood of reports therefore costs the GUI thread little more
// than a scan of the batch's records, and the window never falls behind the
// listener. The scan makes no text for the thousands of log lines a flood
// brings: it counts them, works out where the log was last emptied, and only
// the texts of the lines after that are made.
void Ui_Frame::applyBatch(const RecordBuffer &batch)
{
    // An effect of a record of the batch.
    struct Item
    {
        RecordView record;
        const Effect *effect = nullptr;
        QString text() const { return record.text(*effect); }
    };
    Item target, deviceNo, sectorData, onlyLine;
    m_rowsToAdd.clear();
    // The rows the table can still take; the first one it cannot take after a
    // search says so in the log, in the place of that report's row.
    int room = DeviceTable::kMaxRows - m_devices->rowCount();
    int fullLineAt = -1;
    bool pendingEnabled = false;
    {
        QMutexLocker lock(&m_state.stateLock);
        pendingEnabled = m_state.EditUiEn == 2;
    }
    auto isLine = [pendingEnabled](const Effect &e) {
        const int code = e.windowEvent();
        return code == kEventLog || (code == kPendingLine && pendingEnabled);
    };
    int lineCount = 0;
    for (const RecordView record : batch) {
        for (const Effect &e : record.effects()) {
            if (isLine(e)) {
                ++lineCount;
                onlyLine = Item{record, &e};
                continue;
            }
            switch (e.windowEvent()) {
            case kEventTarget: target = Item{record, &e}; break;
            case kEventDeviceRow:
                // A row the listener's queue refused has no record to show,
                // and a row given as a text needs one.
                if (room > 0 && (e.kind == Effect::ShowRow || (e.kind == Effect::Plain && e.index == 0))) {
                    m_rowsToAdd.push_back(record.row(e));
                    --room;
                } else if (!m_tableFullSaid) {
                    m_tableFullSaid = true;
                    fullLineAt = lineCount++;
                    onlyLine = Item();
                }
                break;
            case kEventDeviceNumber: deviceNo = Item{record, &e}; break;
            case kEventSectorData: sectorData = Item{record, &e}; break;
            default: break;
            }
        }
    }
    const QString fullLine = fullLineAt >= 0 ? Texts::deviceTableFull(DeviceTable::kMaxRows) : QString();
    // Only the last text of each field is made at all.
    if (target.effect)
        textEdit_7->setPlainText(target.text());
    if (deviceNo.effect)
        textEdit_8->setPlainText(deviceNo.text());
    if (sectorData.effect)
        textEdit_5->setPlainText(sectorData.text());
    if (!m_rowsToAdd.empty()) {
        for (const DeviceRecord &row : m_rowsToAdd)
            m_devices->append(row);
        m_devices->fitColumns();
        m_rowsToAdd.clear();
    }
    if (lineCount == 0)
        return;
    if (lineCount == 1) {
        if (onlyLine.effect)
            showLine(onlyLine.text());
        else
            ListAddItem(fullLine);
        return;
    }
    // Where would ListAddItem have emptied the log last?
    int count = listWidget->count();
    int firstKept = 0;
    bool emptied = false;
    for (int i = 0; i < lineCount; ++i) {
        if (count > 10) {
            count = 0;
            firstKept = i;
            emptied = true;
        }
        ++count;
    }
    if (emptied)
        listWidget->clear();
    if (fullLineAt >= 0 && m_lineLog)
        m_lineLog->add(fullLine);
    int index = 0;
    for (const RecordView record : batch) {
        for (const Effect &e : record.effects()) {
            if (index == fullLineAt && index++ >= firstKept)
                listWidget->addItem(fullLine);
            if (!isLine(e))
                continue;
            if (index++ >= firstKept)
                listWidget->addItem(record.text(e));
        }
    }
    if (index == fullLineAt && index >= firstKept)
        listWidget->addItem(fullLine);
    listWidget->scrollToBottom();
    listWidget->setCurrentRow(listWidget->count() - 1);
}
