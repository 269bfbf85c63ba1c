// The window's message log: the lines it shows and empties away, the full
// log they also go to, and the window events and batches from the listener
// that fill the log, the fields and the device table.
#include "ui/ui_frame.h"

#include "net/edituithread.h"
#include "net/outlet.h"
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
// than a scan of the batch, and the window never falls behind the listener.
// The scan allocates nothing for the thousands of log lines a flood brings:
// it counts them, works out where the log was last emptied, and only the
// lines after that are looked at again.
void Ui_Frame::applyBatch(const void *batchPtr)
{
    const auto &batch = *static_cast<const QVector<UiFeed::Item> *>(batchPtr);
    const UiFeed::Item *target = nullptr, *deviceNo = nullptr, *sectorData = nullptr;
    QVector<const UiFeed::Item *> rows;
    // The rows the table can still take; the first one it cannot take after a
    // search says so in the log, in the place of that report's row.
    int room = DeviceTable::kMaxRows - m_devices->rowCount();
    int fullLineAt = -1;
    bool pendingEnabled = false;
    {
        QMutexLocker lock(&m_state.stateLock);
        pendingEnabled = m_state.EditUiEn == 2;
    }
    auto isLine = [pendingEnabled](const UiFeed::Item &item) {
        return item.code == kEventLog || (item.code == UiFeed::kPendingLine && pendingEnabled);
    };
    int lineCount = 0;
    const UiFeed::Item *onlyLine = nullptr;
    for (const UiFeed::Item &item : batch) {
        if (isLine(item)) {
            ++lineCount;
            onlyLine = &item;
            continue;
        }
        switch (item.code) {
        case kEventTarget: target = &item; break;
        case kEventDeviceRow:
            if (room > 0 && (item.record || !item.text().isNull())) {
                rows << &item;
                --room;
            } else if (!m_tableFullSaid) {
                m_tableFullSaid = true;
                fullLineAt = lineCount++;
                onlyLine = nullptr;
            }
            break;
        case kEventDeviceNumber: deviceNo = &item; break;
        case kEventSectorData: sectorData = &item; break;
        default: break;
        }
    }
    const QString fullLine = fullLineAt >= 0 ? Texts::deviceTableFull(DeviceTable::kMaxRows) : QString();
    // Only the last text of each field is made at all.
    if (target)
        textEdit_7->setPlainText(target->text());
    if (deviceNo)
        textEdit_8->setPlainText(deviceNo->text());
    if (sectorData)
        textEdit_5->setPlainText(sectorData->text());
    if (!rows.isEmpty()) {
        for (const UiFeed::Item *row : rows)
            m_devices->append(row->record ? *row->record : DeviceRecord::fromFields(row->text().split(QLatin1Char(','))));
        m_devices->fitColumns();
    }
    if (lineCount == 0)
        return;
    if (lineCount == 1) {
        if (onlyLine)
            showLine(onlyLine->text());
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
    for (const UiFeed::Item &item : batch) {
        if (index == fullLineAt && index++ >= firstKept)
            listWidget->addItem(fullLine);
        if (!isLine(item))
            continue;
        if (index++ >= firstKept)
            listWidget->addItem(item.text());
    }
    if (index == fullLineAt && index >= firstKept)
        listWidget->addItem(fullLine);
    listWidget->scrollToBottom();
    listWidget->setCurrentRow(listWidget->count() - 1);
}
