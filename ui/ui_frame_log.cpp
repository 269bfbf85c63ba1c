// The window's message log: the lines it shows and empties away, the full
// log they also go to, and the window events and batches from the listener
// that fill the log, the fields and the device table.
#include "ui/ui_frame.h"

#include "net/edituithread.h"
#include "net/records.h"
#include "net/sharedstate.h"
#include "protocol/devicerecord.h"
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
// than one scan of the batch's records, and the window never falls behind the
// listener. The scan makes no text for the thousands of log lines a flood
// brings: it counts them and keeps where the last few are; once it knows
// where the log was last emptied, only the texts of the lines after that are
// made.
void Ui_Frame::applyBatch(const RecordBuffer &batch)
{
    // An effect of a record of the batch.
    struct Item
    {
        RecordView record;
        const Effect *effect = nullptr;
        int line = -1;   // for a line: its place among the batch's lines
        QString text() const { return record.text(*effect); }
    };
    Item target, deviceNo, sectorData;
    // The log holds 11 lines at most, so what it keeps of the batch are some
    // of its last 11 lines: the last 11 the scan met, by place modulo 11.
    constexpr int kShown = 11;
    Item lastLines[kShown];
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
    int lineCount = 0;
    for (const RecordView record : batch) {
        for (const Effect &e : record.effects()) {
            const int code = e.windowEvent();
            switch (code) {
            case kPendingLine:
                if (!pendingEnabled)
                    break;
                Q_FALLTHROUGH();
            case kEventLog:
                lastLines[lineCount % kShown] = Item{record, &e, lineCount};
                ++lineCount;
                break;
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
        if (fullLineAt < 0)
            showLine(lastLines[0].text());
        else
            ListAddItem(fullLine);
        return;
    }
    // Where would ListAddItem have emptied the log last? It empties before
    // the line that finds 11 in it, first at line `first`, then every 11 lines.
    const int count = listWidget->count();
    const int first = count > 10 ? 0 : 11 - count;
    const bool emptied = lineCount > first;
    const int firstKept = emptied ? first + (lineCount - 1 - first) / 11 * 11 : 0;
    if (emptied)
        listWidget->clear();
    if (fullLineAt >= 0 && m_lineLog)
        m_lineLog->add(fullLine);
    for (int i = firstKept; i < lineCount; ++i) {
        if (i == fullLineAt)
            listWidget->addItem(fullLine);
        else
            listWidget->addItem(lastLines[i % kShown].text());
    }
    listWidget->scrollToBottom();
    listWidget->setCurrentRow(listWidget->count() - 1);
}
