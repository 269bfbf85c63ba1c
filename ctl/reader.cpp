/*
 * Turns one device information report into the forms rfidctl prints and compares. A single table
 * pairs the key of each column with an optional number getter, and the key list, the JSON object
 * and the CSV row are built by walking it by index. The texts come from the device table row of
 * the same report, so table and row must keep the same column order.
 */
#include "ctl/reader.h"

#include "protocol/format.h"

#include <iterator>

namespace {

struct Field
{
    const char *key;
    int (*number)(const DeviceInfoReport &);   // a number in JSON and CSV; nullptr: a text
};

const Field kFields[] = {
    {"device_no", [](const DeviceInfoReport &r) { return int(r.deviceNo); }},
    {"ip", nullptr},
    {"mask", nullptr},
    {"port", [](const DeviceInfoReport &r) { return int(r.port); }},
    {"gateway", nullptr},
    {"gateway_mac", nullptr},
    {"server", nullptr},
    {"server_mac", nullptr},
    {"flags", nullptr},
    {"flags_value", [](const DeviceInfoReport &r) { return int(r.shownFlags()); }},
    {"factory_serial", nullptr},
    {"mac", nullptr},
    {"hardware_serial", nullptr},
    {"hc_mac", nullptr},
};
// This catches a missing or extra key, but not two entries swapped: the loops below pair a key
// with a text by index alone.
static_assert(std::size(kFields) == DeviceRecord::kFieldCount, "a key for each column of the device table");

} // namespace

const QStringList &recordKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const Field &f : kFields)
            k << QLatin1String(f.key);
        return k;
    }();
    return keys;
}

QStringList recordTexts(const DeviceInfoReport &r)
{
    return tableRow(r).fields();
}

QJsonObject recordJson(const DeviceInfoReport &r)
{
    const QStringList texts = recordTexts(r);
    QJsonObject o;
    for (int i = 0; i < DeviceRecord::kFieldCount; ++i) {
        const Field &f = kFields[i];
        o[QLatin1String(f.key)] = f.number ? QJsonValue(f.number(r)) : QJsonValue(texts.at(i));
    }
    return o;
}

QStringList recordCsvFields(const DeviceInfoReport &r)
{
    // Starts from the shown texts and overwrites just the columns with a getter, so flags stays a
    // text while flags_value beside it becomes a plain number.
    QStringList texts = recordTexts(r);
    for (int i = 0; i < DeviceRecord::kFieldCount; ++i)
        if (kFields[i].number)
            texts[i] = QString::number(kFields[i].number(r));
    return texts;
}

DeviceRecord tableRow(const DeviceInfoReport &r)
{
    return deviceRecord(r);
}

QString factorySerialText(const DeviceInfoReport &r)
{
    return hexJoined(r.factorySerial, '-');
}

Destination listeningAt(const DeviceInfoReport &r)
{
    return Destination{r.address.text(), r.port};
}

// Address, port and device number are left out, so a reader still matches after a command has
// changed them.
bool sameReader(const DeviceInfoReport &a, const DeviceInfoReport &b)
{
    return a.factorySerial == b.factorySerial && a.hardwareSerial == b.hardwareSerial;
}

// Works on its own copy. The serials are not touched, so sameReader holds between the report
// passed in and the result.
DeviceInfoReport withCommand(DeviceInfoReport r, const NetParamsCommand &c)
{
    r.address = c.address;
    r.mask = c.mask;
    r.port = c.port;
    r.deviceNo = c.deviceNo;
    r.gateway = c.gateway;
    r.gatewayMac = c.gatewayMac;
    r.server = c.server;
    r.serverMac = c.serverMac;
    unpackFlags(c.flags, &r.flagsLow, &r.flagsHigh);
    return r;
}
