// The rows of the device table, held to a fixed number, and its columns kept
// as wide as their contents by measuring only the rows that arrive.
#pragma once

#include <QVector>

class QTableWidget;
class QTableWidgetItem;
struct DeviceRecord;

class DeviceTable
{
public:
    // Far more rows than one broadcast search can reach: a /20, the largest
    // segment one broadcast domain sensibly spans, holds 4 094 hosts. Beyond
    // this a flood of device information reports from one misbehaving host
    // would otherwise take the window's memory and time without limit.
    static constexpr int kMaxRows = 4096;

    explicit DeviceTable(QTableWidget *table);

    int rowCount() const;
    bool full() const { return rowCount() >= kMaxRows; }

    // The record as a new last row; false, and nothing added, when full.
    // Call fitColumns() after one or more appends.
    bool append(const DeviceRecord &record);
    // Widens every column to the rows appended since the last call, as
    // resizing to the contents of all rows would, at a cost for the new rows
    // only. Columns never narrow while rows remain.
    void fitColumns();
    // Removes every row; the next rows size the columns afresh.
    void clear();

    // The row as the operator left it: the cells are editable, and the
    // network parameters command sends what they hold.
    DeviceRecord record(int row) const;

private:
    void measure(int row, int column);
    void cellEdited(QTableWidgetItem *item);

    QTableWidget *m_table;
    QVector<int> m_contentWidth;   // widest cell text so far, by column
    int m_measuredRows = 0;
    bool m_appending = false;
};
