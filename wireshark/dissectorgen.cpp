// Makes the Wireshark dissector from its source and the program's own table
// of kinds, so that the two can never name, measure or judge a kind
// differently: the kinds' bytes, names, directions, guards and shortest
// lengths, the command guard, the receive buffer, the readers' port, the
// sector's size, the words of every fault, of every sector result and of
// every key change go into the dissector as the program has them.
//
//   rfiddissectorgen SOURCE OUTPUT
//
// SOURCE holds the line "-- @KINDS@" once; OUTPUT is SOURCE with that line
// replaced by the generated Lua. Exit 0, or 1 with a message on stderr.
#include "protocol/codec.h"
#include "protocol/format.h"
#include "protocol/sectors.h"
#include "protocol/wire.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

const QByteArray kMarker = "-- @KINDS@";

// A Lua string literal; the texts are ASCII, anything else is escaped.
QString lua(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const char c : text.toUtf8()) {
        const uchar u = uchar(c);
        if (c == '"' || c == '\\')
            out += QStringLiteral("\\") + QLatin1Char(c);
        else if (u < 0x20 || u >= 0x7F)
            out += QStringLiteral("\\%1").arg(uint(u), 3, 10, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out + QLatin1Char('"');
}

QString boolean(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString generated()
{
    QStringList l;
    l << QStringLiteral("-- Written from the program's own tables and words when the dissector was")
      << QStringLiteral("-- built (protocol/kindtable.cpp, protocol/codec.cpp, protocol/sectors.cpp,")
      << QStringLiteral("-- protocol/wire.h); change them there. A kind's \"shortest\" is the least any datagram of it needs;")
      << QStringLiteral("-- the bytes that choose its layout may ask for more (see KINDS below).")
      << QStringLiteral("local GUARD = %1").arg(lua(QString::fromLatin1(kCommandGuard.toHex().toUpper())))
      << QStringLiteral("local MAX_DATAGRAM = %1").arg(kReceiveBufferSize)
      << QStringLiteral("local DEFAULT_PORT = %1").arg(kReaderPort)
      << QStringLiteral("local UNIT = %1").arg(kSectorBytes)
      << QStringLiteral("local KIND_TABLE = {");
    int count = 0;
    const KindInfo *table = kindTable(&count);
    for (int i = 0; i < count; ++i) {
        const KindInfo &k = table[i];
        l << QStringLiteral("    [0x%1] = { name = %2, report = %3, guarded = %4, shortest = %5 },")
                 .arg(kindText(k.code), lua(QLatin1String(k.name)), boolean(k.direction == KindInfo::Report),
                      boolean(k.guarded))
                 .arg(k.shortest);
    }
    l << QStringLiteral("}");
    // %1 the kind, %2 the bytes it needs, %3 the bytes the datagram has.
    const std::pair<const char *, FrameFault> faults[] = {
        {"empty", FrameFault::Empty},   {"unknown", FrameFault::UnknownKind},
        {"short", FrameFault::TooShort}, {"extra", FrameFault::WrongLength},
        {"guard", FrameFault::NoGuard}, {"variant", FrameFault::UnknownVariant},
    };
    l << QStringLiteral("local FAULT_WORDS = {");
    for (const auto &[key, fault] : faults)
        l << QStringLiteral("    %1 = %2,").arg(QLatin1String(key), lua(faultPattern(fault)));
    l << QStringLiteral("}");
    // Every byte the program has a value for, as a Lua table.
    const auto byteTable = [&l](const char *name, const std::function<QString(quint8)> &value) {
        l << QStringLiteral("local %1 = {").arg(QLatin1String(name));
        for (int b = 0; b < 256; ++b) {
            const QString v = value(quint8(b));
            if (!v.isEmpty())
                l << QStringLiteral("    [0x%1] = %2,").arg(kindText(quint8(b)), v);
        }
        l << QStringLiteral("}");
    };
    byteTable("RESULTS", [](quint8 result) {
        const QString words = sectorResultMeaning(result);
        return words.isEmpty() ? QString() : lua(words);
    });
    byteTable("KEY_CHANGE_READINGS", [](quint8 auth) {
        const std::optional<KeyChange> change = readKeyChangeAuth(auth);
        return change ? lua(keyChangeText(*change)) : QString();
    });
    byteTable("RESULT_COMMANDS", [](quint8 command) {
        return sectorWriteReplyHasResult(command) ? QStringLiteral("true") : QString();
    });
    return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

int fail(const QString &text)
{
    std::fprintf(stderr, "rfiddissectorgen: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail(QStringLiteral("usage: rfiddissectorgen SOURCE OUTPUT"));
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    const QString outputPath = QString::fromLocal8Bit(argv[2]);
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(sourcePath, source.errorString()));
    const QList<QByteArray> lines = source.readAll().split('\n');

    QByteArray out;
    int markers = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed() == kMarker) {
            ++markers;
            out += generated().toUtf8();
        } else {
            out += lines.at(i);
            if (i + 1 < lines.size())
                out += '\n';
        }
    }
    if (markers != 1)
        return fail(QStringLiteral("%1 holds the line \"%2\" %3 times, not once")
                        .arg(sourcePath, QString::fromLatin1(kMarker))
                        .arg(markers));

    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly) || output.write(out) != out.size() || !output.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(outputPath, output.errorString()));
    return 0;
}
