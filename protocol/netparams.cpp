#include "protocol/netparams.h"

#include "protocol/frames.h"
#include "protocol/kinds.h"
#include "protocol/parse.h"
#include "protocol/wire.h"

#include <optional>

namespace {

constexpr int kFlagChars = 8;

// Split at '.'; the first four parts each a decimal whole number 0..255 (ASCII
// digits only, leading zeros allowed: "010" is 10); later parts are ignored.
std::optional<QByteArray> ipv4Bytes(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 4)
        return std::nullopt;
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        const auto value = parseWholeNumber(parts.at(i), 255);
        if (!value)
            return std::nullopt;
        out.append(char(*value));
    }
    return out;
}

// Split at `separator`; the first `count` parts, joined, must be exactly
// 2 * count hex digits (either case); later parts are ignored. Fewer than
// `count` parts is an error.
std::optional<QByteArray> hexGroups(const QString &text, QChar separator, int count)
{
    const QStringList parts = text.split(separator);
    if (parts.size() < count)
        return std::nullopt;
    const QString joined = QStringList(parts.mid(0, count)).join(QString());
    if (joined.size() != 2 * count)
        return std::nullopt;
    return parseHexPairs(joined);
}

std::optional<QByteArray> macBytes(const QString &text)
{
    return hexGroups(text, QLatin1Char('-'), 6);
}

std::optional<QByteArray> factorySerialBytes(const QString &text)
{
    return hexGroups(text, QLatin1Char('-'), 4);
}

// A decimal whole number 0..65535 (ASCII digits only, leading zeros allowed),
// low byte first.
std::optional<QByteArray> uint16Field(const QString &text)
{
    const auto value = parseWholeNumber(text, 65535);
    if (!value)
        return std::nullopt;
    return uint16Bytes(quint16(*value));
}

bool flagsValid(const QString &text)
{
    if (text.size() < kFlagChars)
        return false;
    for (int i = 0; i < kFlagChars; ++i) {
        if (text.at(i) != QLatin1Char('0') && text.at(i) != QLatin1Char('1'))
            return false;
    }
    return true;
}

std::optional<QByteArray> flagsField(const QString &text)
{
    if (!flagsValid(text))
        return std::nullopt;
    return QByteArray(1, char(packFlags(text)));
}

using FieldReader = std::optional<QByteArray> (*)(const QString &);

struct Step
{
    QString DeviceRecord::*field;
    FieldReader read;
    const char *message; // UTF-8
};

// The fields in frame order, each checked in turn. The hardware serial, the
// flags' decimal form and the two MAC forms of the record are not sent.
const Step kSteps[] = {
    { &DeviceRecord::DEvIp, ipv4Bytes, "设备IP地址输入错误！" },
    { &DeviceRecord::DevMask, ipv4Bytes, "设备子网掩码输入错误！" },
    { &DeviceRecord::ServeIp, ipv4Bytes, "设备远程服务器IP输入错误！" },
    { &DeviceRecord::ServerMac, macBytes, "设备远程服务器MAC输入错误！" },
    { &DeviceRecord::DevGetway, ipv4Bytes, "设备网关IP输入错误！" },
    { &DeviceRecord::GetwayMac, macBytes, "设备网关MAC输入错误！" },
    { &DeviceRecord::DevNo, uint16Field, "设备机号输入错误！" },
    { &DeviceRecord::DevPort, uint16Field, "设备端口输入错误！" },
    { &DeviceRecord::FactorySerial, factorySerialBytes, "设备出厂序号输入错误！" },
    { &DeviceRecord::Search, flagsField, "参数标识输入错误" },
};

} // namespace

quint8 packFlags(const QString &search)
{
    // Bit of the flags byte for each character of Search, characters 0..7.
    static const int kBitOf[kFlagChars] = { 7, 6, 5, 4, 3, 0, 2, 1 };
    quint8 flags = 0;
    for (int i = 0; i < kFlagChars && i < search.size(); ++i) {
        if (search.at(i) == QLatin1Char('1'))
            flags |= quint8(1u << kBitOf[i]);
    }
    return flags;
}

NetParamsResult netParamsFrame(const DeviceRecord &row)
{
    NetParamsResult result;
    QByteArray frame(1, char(Kind::NetParams));
    for (const Step &step : kSteps) {
        const auto bytes = step.read(row.*step.field);
        if (!bytes) {
            result.error = QString::fromUtf8(step.message);
            return result;
        }
        frame.append(*bytes);
    }
    result.frame = finished(frame);
    return result;
}
