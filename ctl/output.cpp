/*
 * Turns results into text and keeps the two output streams apart: lines of results go to standard
 * output, notes and the progress line to standard error. Whatever writes to standard error flushes
 * standard output first where the order on a terminal matters. The progress line is redrawn in
 * place, and its timing rests on one clock shared by the whole process. The remaining functions
 * only shape text, for CSV fields, durations, large numbers, long strings and the reasons a file
 * could not be opened.
 */
#include "ctl/output.h"

#include "cli/cli.h"
#include "ctl/words.h"
#include "protocol/format.h"

#include <QElapsedTimer>
#include <QFileDevice>
#include <QFileInfo>
#include <QVector>

#include <time.h>
#include <unistd.h>

#include <csv.h>
#include <cstdio>

namespace Out {

void line(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

void json(const QJsonObject &object)
{
    writeJsonLine(object);
}

void flush()
{
    std::fflush(stdout);
}

void note(const QString &text)
{
    // Standard output may be buffered, so without this a note could appear above results that were
    // printed before it.
    std::fflush(stdout);
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

} // namespace Out

QString isoNow()
{
    // One formatter per thread, kept between calls, so threads do not share its state.
    thread_local IsoTime iso;
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return iso.text(t);
}

QString csvLine(const QStringList &fields)
{
    QStringList out;
    for (const QString &field : fields) {
        const QByteArray src = field.toUtf8();
        // csv_write quotes every field; a spreadsheet reads both forms, and
        // a field that needs no quotes is kept bare for people.
        const bool needsQuotes = src.contains(',') || src.contains('"') || src.contains('\n') || src.contains('\r');
        if (!needsQuotes) {
            out << field;
            continue;
        }
        // The first call has no buffer and only measures; the second fills one of that size. The
        // three characters a"b become the six of "a""b".
        QByteArray dest(int(csv_write(nullptr, 0, src.constData(), size_t(src.size()))), '\0');
        csv_write(dest.data(), size_t(dest.size()), src.constData(), size_t(src.size()));
        out << QString::fromUtf8(dest);
    }
    return out.join(QLatin1Char(','));
}

namespace {
QElapsedTimer &progressClock()
{
    // Started by whoever asks first, and then shared, so times taken by different progress lines
    // can be compared.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}
} // namespace

ProgressLine::ProgressLine() : m_terminal(isatty(STDERR_FILENO)), m_lastMs(progressClock().elapsed())
{
    // First drawn a moment after the start, below what was printed before.
}

void ProgressLine::update(const QString &text)
{
    if (!m_terminal)
        return;
    const qint64 ms = progressClock().elapsed();
    // At most one redraw in 200 ms. A text that comes sooner is dropped, not kept for later.
    if (m_lastMs >= 0 && ms - m_lastMs < 200)
        return;
    m_lastMs = ms;
    std::fflush(stdout);
    const QByteArray bytes = (QStringLiteral("\r\033[K") + text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressLine::clear()
{
    if (!m_drawn)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_drawn = false;
    // Drawn again a little later: what was printed instead may reach the
    // terminal through another program first (a `tee`), and goes above it.
    m_lastMs = progressClock().elapsed();
}

QString durationText(double seconds)
{
    // Rounded to whole seconds before the unit is chosen, so 59.6 gives "1 min 00 s" and not "60
    // s". From an hour on the seconds are cut off: 3725 gives "1 h 02 min".
    const qint64 s = qint64(seconds + 0.5);
    if (s >= 3600)
        return Ctl::tr("%1 h %2 min").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0'));
    if (s >= 60)
        return Ctl::tr("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return Ctl::tr("%1 s").arg(s);
}

QString groupedNumber(quint64 n)
{
    QString digits = QString::number(n);
    // Works from the right, so the positions still to come are not moved by a comma: 1234567
    // becomes 1234,567 and then 1,234,567.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

QString elided(const QString &text, int most)
{
    const int newline = text.indexOf(QLatin1Char('\n'));
    if (text.size() <= most && newline < 0)
        return text;
    // Cuts at the first line break if that comes earlier. The count added is that of the whole
    // text.
    const int cut = newline >= 0 ? qMin(newline, most) : most;
    return text.left(cut) + Ctl::tr("… (%1 characters)").arg(text.size());
}

Phrase fileProblem(const QFileDevice &file, bool writing)
{
    // Looks for the plain causes first, in an order where each test relies on the ones before it;
    // the system's own message is the last resort.
    const QFileInfo info(file.fileName());
    if (!writing && !info.exists())
        return Ctl::both("no such file");
    if (info.isDir())
        return Ctl::both("a folder, not a file");
    if (info.exists() && (writing ? !info.isWritable() : !info.isReadable()))
        return writing ? Ctl::both("not allowed to write it") : Ctl::both("not allowed to read it");
    if (writing && !QFileInfo(info.absolutePath()).isDir())
        return Ctl::both("no such folder: %1").arg(info.absolutePath());
    // What the system said, in its words.
    return Ctl::both("cannot be opened: %1").arg(file.errorString());
}
