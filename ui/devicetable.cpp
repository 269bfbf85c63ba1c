/*
 * Appending a record only stores its texts; fitColumns() later measures the rows from
 * m_measuredRows to the end and widens the columns from the running maxima in m_contentWidth.
 * Edits reach cellEdited() through the table's signal and raise the same maxima for rows already
 * measured. Clearing has to reset the rows, the maxima and the count together.
 */
#include "ui/devicetable.h"

#include "protocol/devicerecord.h"

#include <QHeaderView>
#include <QTableWidget>

DeviceTable::DeviceTable(QTableWidget *table)
    : m_table(table), m_contentWidth(DeviceRecord::kFieldCount, 0)
{
    // An edit that makes a cell wider widens its column with the next rows,
    // as a resize over all rows would.
    QObject::connect(table, &QTableWidget::itemChanged, table, [this](QTableWidgetItem *item) { cellEdited(item); });
}

int DeviceTable::rowCount() const
{
    return m_table->rowCount();
}

bool DeviceTable::append(const DeviceRecord &record)
{
    if (full())
        return false;
    const QStringList fields = record.fields();
    const int row = m_table->rowCount();
    // setItem() raises itemChanged; the flag makes cellEdited() ignore it, so new cells are
    // measured once, by fitColumns().
    m_appending = true;
    m_table->insertRow(row);
    for (int c = 0; c < DeviceRecord::kFieldCount; ++c)
        m_table->setItem(row, c, new QTableWidgetItem(fields.at(c)));
    m_appending = false;
    return true;
}

void DeviceTable::measure(int row, int column)
{
    // What QTableView::sizeHintForColumn() takes of each cell.
    const int width = m_table->sizeHintForIndex(m_table->model()->index(row, column)).width();
    m_contentWidth[column] = qMax(m_contentWidth[column], width);
}

void DeviceTable::fitColumns()
{
    const int rows = m_table->rowCount();
    if (rows == m_measuredRows)
        return;
    for (int row = m_measuredRows; row < rows; ++row)
        for (int c = 0; c < DeviceRecord::kFieldCount; ++c)
            measure(row, c);
    m_measuredRows = rows;
    // As QTableView::resizeColumnToContents(): the contents (with the grid
    // line) or the header, whichever is wider.
    QHeaderView *header = m_table->horizontalHeader();
    for (int c = 0; c < DeviceRecord::kFieldCount; ++c) {
        // A content width of 80 with the grid shown counts as 81; a header needing 95 still wins.
        const int content = m_contentWidth.at(c) + (m_table->showGrid() ? 1 : 0);
        header->resizeSection(c, qMax(content, header->sectionSizeHint(c)));
    }
}

void DeviceTable::cellEdited(QTableWidgetItem *item)
{
    // Rows not yet measured are left to fitColumns(), which reads their latest text.
    if (m_appending || item->row() >= m_measuredRows)
        return;
    measure(item->row(), item->column());
}

void DeviceTable::clear()
{
    m_table->setRowCount(0);
    m_contentWidth.fill(0);
    // With a stale count of 5, five new rows would look measured already and fitColumns() would
    // return at once.
    m_measuredRows = 0;
}

DeviceRecord DeviceTable::record(int row) const
{
    QStringList cells;
    for (int c = 0; c < DeviceRecord::kFieldCount; ++c) {
        const QTableWidgetItem *item = m_table->item(row, c);
        cells << (item ? item->text() : QString());
    }
    return DeviceRecord::fromFields(cells);
}
