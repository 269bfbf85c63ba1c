// What a commissioning changes: the named fields of a reader's network
// parameters, the reader named by something that survives an address
// change, and the batch plan file (CSV) that lists many of them.
#pragma once

#include "protocol/discovery.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// A field of the network parameters command that a plan or an option may
// change: the column of the device record it replaces, named by that
// column's key (recordKeys()).
struct ParamField
{
    int column;
    const char *help;

    QString name() const;
};
const QList<ParamField> &paramFields();
const ParamField *paramField(const QString &name);

// The window's message for a bad value of that field, or empty when the
// value passes the rule the network parameters command applies to it.
QString paramFieldError(int column, const QString &value);

// How a reader is named: its factory serial or hardware serial ("serial"),
// or one of its two MAC forms ("mac"); dashes, colons and case do not count.
struct ReaderId
{
    QString kind;   // "serial" or "mac"
    QString value;

    bool valid() const;
    bool matches(const DeviceRecord &r) const;
    QString text() const { return kind + QLatin1Char('=') + value; }
};

struct PlanRow
{
    int row = 0;                 // the record number in the file, the header being 1
    ReaderId id;
    QMap<int, QString> changes;  // column of the device record -> new text
};

// The record with the changes applied.
DeviceRecord applied(const DeviceRecord &r, const QMap<int, QString> &changes);

// Reads a plan: a header row naming the columns (serial or mac, and any of
// the field names), then one reader a row. An empty cell keeps the reader's
// value. Nothing on success in *error; otherwise one message naming the
// file, the row and the column.
QList<PlanRow> readPlan(const QString &path, QString *error);
QList<PlanRow> parsePlan(const QByteArray &csv, const QString &name, QString *error);
