// A reader as rfidctl keeps it: the values of its device information report
// (DeviceInfoReport: numbers, addresses and MACs as values, not texts), and
// the one table of its fields as rfidctl prints them, in the column order of
// the window's device table: each field's key (its JSON key, CSV column and
// plan column) and whether it is a number.
#pragma once

#include "protocol/devicerecord.h"
#include "protocol/wire.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The fields of the table by number; a plan sets the first nine.
namespace Column {
constexpr int kDeviceNo = 0;
constexpr int kIp = 1;
constexpr int kMask = 2;
constexpr int kPort = 3;
constexpr int kGateway = 4;
constexpr int kGatewayMac = 5;
constexpr int kServer = 6;
constexpr int kServerMac = 7;
constexpr int kFlags = 8;
constexpr int kFlagsValue = 9;
constexpr int kFactorySerial = 10;
constexpr int kMac = 11;
constexpr int kHardwareSerial = 12;
constexpr int kHcMac = 13;
}

// The keys, in column order: the JSON keys, the CSV header and the names of
// the fields a plan or netparams set changes.
const QStringList &recordKeys();
// The fields' texts as the window's device table shows them, in column order.
QStringList recordTexts(const DeviceInfoReport &r);
// With the keys: numbers as numbers.
QJsonObject recordJson(const DeviceInfoReport &r);
QStringList recordCsvFields(const DeviceInfoReport &r);

// The reader as a row of the window's device table: what a plan's changes
// (texts, as typed) are applied to, and what the window's F9 builder takes.
DeviceRecord tableRow(const DeviceInfoReport &r);

// "20-00-05-01".
QString factorySerialText(const DeviceInfoReport &r);
// Where it listens: its address and port.
Destination listeningAt(const DeviceInfoReport &r);
// Two reports of one reader: the same factory and hardware serials.
bool sameReader(const DeviceInfoReport &a, const DeviceInfoReport &b);
// The report with the values a network parameters command gives it: what
// the reader would report once it has taken the command.
DeviceInfoReport withCommand(DeviceInfoReport r, const NetParamsCommand &c);
