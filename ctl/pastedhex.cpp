/*
 * Turns hex text from arguments or standard input into bytes, one datagram a text.
 * DatagramInput::next() takes the arguments by index, or the lines that nextLine() cuts from a
 * buffer filled by reads of up to 64 KiB. Each text it accepts goes through readPastedHex(), which
 * gives either bytes or a problem, so a faulty line is an item like the others and reading can go
 * on. The index, the buffer and the end and skipping flags carry the state between calls.
 */
#include "ctl/pastedhex.h"

#include "ctl/arguments.h"
#include "ctl/output.h"
#include "ctl/words.h"
#include "protocol/parse.h"

#include <QTextCodec>

#include <cerrno>
#include <unistd.h>

namespace {

// Longer than any datagram written in hex with blanks (65,507 bytes at most).
constexpr int kMaxLine = 1 << 20;

bool isSeparator(QChar c)
{
    // Separators may mix and repeat: "C1, C0" has two between its groups.
    return isAsciiSpace(c) || c == QLatin1Char(':') || c == QLatin1Char('-') || c == QLatin1Char(',')
           || c == QLatin1Char(';');
}

// Text that holds what no pasted text does: control characters, or bytes
// that were not UTF-8.
bool binaryText(const QString &text)
{
    for (const QChar c : text) {
        // U+FFFD is what the UTF-8 decoder puts in place of bytes it cannot read, so a single such
        // byte makes the text binary.
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7F || u == QChar::ReplacementCharacter)
            return true;
    }
    return false;
}

} // namespace

namespace {

PastedDatagram read(const QString &text)
{
    PastedDatagram out;
    if (binaryText(text)) {
        out.binary = true;
        out.problem = Ctl::both("binary data, not hex text");
        return out;
    }
    int i = 0;
    const int n = text.size();
    while (i < n) {
        if (isSeparator(text.at(i))) {
            ++i;
            continue;
        }
        // A group: an optional 0x, then hex digits up to the next separator.
        const int start = i;
        // The prefix counts only at the start of a group: in "C10xC0" the x is refused as
        // character 4.
        if (text.at(i) == QLatin1Char('0') && i + 1 < n
            && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X')))
            i += 2;
        const int digits = i;
        while (i < n && !isSeparator(text.at(i))) {
            if (hexDigitValue(text.at(i)) < 0) {
                out.problem = Ctl::both("'%1' (character %2) is not a hex digit: a datagram is hex bytes, with "
                                        "blanks, colons, dashes, commas or 0x between them")
                                  .arg(QString(text.at(i)))
                                  .arg(i + 1);
                return out;
            }
            ++i;
        }
        const int count = i - digits;
        // Reached only by a bare "0x": any other group starts with a hex digit or has been refused
        // above.
        if (count == 0) {
            out.problem = Ctl::both("'%1' holds no hex digit: a datagram is hex bytes, with blanks, colons, dashes, "
                                    "commas or 0x between them")
                              .arg(text.mid(start, i - start));
            return out;
        }
        // The prefix is not counted: "0xC1C" has 3 digits. An even count also keeps k + 1 inside
        // the group in the loop below.
        if (count % 2 != 0) {
            out.problem = Ctl::both("'%1' has an odd number of hex digits (%2): a byte is two, so one is missing or "
                                    "extra")
                              .arg(elided(text.mid(start, i - start), 24))
                              .arg(count);
            return out;
        }
        for (int k = digits; k < i; k += 2)
            out.bytes.append(char(hexPairValue(text.at(k), text.at(k + 1))));
    }
    if (out.bytes.isEmpty())
        out.problem = Ctl::both("no hex digits: a datagram is at least one byte");
    return out;
}

} // namespace

PastedDatagram readPastedHex(const QString &text)
{
    // read() may stop with bytes already collected, two of them for "C1 C0 zz". After this an
    // empty problem means at least one byte, and a problem means none.
    PastedDatagram out = read(text);
    if (!out.problem.isEmpty())
        out.bytes.clear();   // nothing of a refused text is decoded
    return out;
}

DatagramInput::DatagramInput(const QStringList &arguments)
    : m_arguments(arguments), m_fromStdin(arguments.isEmpty())
{
    // The hint goes to standard error, so output piped onwards stays clean of it.
    if (m_fromStdin && isatty(STDIN_FILENO))
        Out::note(Ctl::tr("reading datagrams in hex from the terminal, one a line (C1 C0 A8 01 E4 ...); "
                          "Ctrl-D ends"));
}

std::optional<QByteArray> DatagramInput::nextLine(bool *tooLong)
{
    *tooLong = false;
    for (;;) {
        // Lines already buffered go out before the next read, so a pipe that stays open does not
        // hold back a complete line.
        const int end = m_buffer.indexOf('\n');
        if (end >= 0) {
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (m_skipping) {   // the rest of a line too long to keep
                m_skipping = false;
                *tooLong = true;
                return QByteArray();
            }
            return line;
        }
        // Tested between reads, so the buffer grows at most one chunk past the limit.
        if (m_buffer.size() > kMaxLine) {
            // No datagram is that long: the line is named, not kept.
            m_buffer.clear();
            m_skipping = true;
        }
        if (m_eof) {
            // A last line without a newline is still handed out below; the end is reported by the
            // call after it.
            if (m_buffer.isEmpty() && !m_skipping)
                return std::nullopt;
            QByteArray line = m_buffer;
            m_buffer.clear();
            *tooLong = m_skipping;
            m_skipping = false;
            return line;
        }
        char chunk[65536];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // A signal interrupted the read: try again. Other errors end the input as end of file
        // does.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            m_eof = true;
            continue;
        }
        // Looks at the first chunk only; control characters further on are found line by line by
        // binaryText().
        if (!m_started) {
            m_started = true;
            // A capture file or any other binary file: named once, whole.
            if (memchr(chunk, '\0', size_t(got)))
                refuse(Ctl::tr("standard input holds binary data (NUL bytes), not hex text: decode reads datagrams "
                               "as hex, one a line; a capture file is read with tshark -r FILE"));
        }
        m_buffer.append(chunk, int(got));
    }
}

std::optional<DatagramInput::Item> DatagramInput::next()
{
    Item item;
    if (!m_fromStdin) {
        if (m_index >= m_arguments.size())
            return std::nullopt;
        item.number = ++m_index;
        item.where = QStringLiteral("argument %1").arg(item.number);
        item.whereLocal = Ctl::tr("argument %1").arg(item.number);
        item.text = m_arguments.at(item.number - 1);
        item.datagram = readPastedHex(item.text);
        if (item.datagram.binary)
            item.text.clear();
        return item;
    }
    for (;;) {
        bool tooLong = false;
        std::optional<QByteArray> line = nextLine(&tooLong);
        if (!line)
            return std::nullopt;
        item.number = ++m_index;
        // Lines that end in CR LF keep the CR after the cut at LF.
        if (line->endsWith('\r'))
            line->chop(1);
        if (tooLong) {
            item.fromLine = true;
            item.where = QStringLiteral("line %1").arg(item.number);
            item.whereLocal = Ctl::tr("line %1").arg(item.number);
            item.datagram.problem = Ctl::both("longer than %1 MiB: no datagram is").arg(kMaxLine >> 20);
            return item;
        }
        QTextCodec::ConverterState state;
        const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(line->constData(), line->size(), &state);
        // A line with invalid bytes is not passed over as blank but goes on to be reported.
        if (text.trimmed().isEmpty() && state.invalidChars == 0)
            continue;
        item.fromLine = true;
        item.where = QStringLiteral("line %1").arg(item.number);
        item.whereLocal = Ctl::tr("line %1").arg(item.number);
        item.text = text;
        item.datagram = readPastedHex(text);
        if (item.datagram.binary)
            item.text.clear();
        return item;
    }
}
