// rfidctl's output formats: lines for people, JSON lines and CSV for
// programs, and the device record in each of them.
#pragma once

#include "protocol/discovery.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Writes to standard output. JSON lines are flushed one by one unless a
// verb that prints floods of them turns that off and flushes itself.
namespace Out {
void line(const QString &text);
void json(const QJsonObject &object);
void flush();
// Standard error, for people: progress and refusals.
void note(const QString &text);
}

// A device record with the documented keys: numbers as numbers.
QJsonObject recordJson(const DeviceRecord &r);
// Those keys, in column order: the JSON keys, the CSV header and the names
// of the fields a plan or netparams set changes.
const QStringList &recordKeys();
QStringList recordCsvFields(const DeviceRecord &r);

// Now in ISO 8601, as every time rfidctl prints.
QString isoNow();
// A CSV line of fields, quoted as needed (libcsv), without the line end.
QString csvLine(const QStringList &fields);
// Rows of fields as columns two blanks apart, the first row the header.
void printTable(const QList<QStringList> &rows);
