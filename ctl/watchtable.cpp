/*
 * Turns the watched state into styled lines of text and paints them on an ncurses screen.
 * watchTable builds the head, the titles and one row per reader from a WatchState and a WatchHead;
 * watchTableText joins the same lines for plain output, and WatchScreen::draw paints them. The two
 * halves are tied by the order and style of the lines: draw finds the part that stays put by
 * looking for Head lines, an empty line and the titles. Keys read by quitTyped only move m_top,
 * and the next draw brings it back into range.
 */
#include "ctl/watchtable.h"

#include "cli/textwidth.h"
#include "ctl/output.h"
#include "ctl/plan.h"
#include "ctl/reader.h"
#include "ctl/words.h"
#include "protocol/format.h"

#include <QDateTime>
#include <QVector>

#include <ncursesw/curses.h>

namespace {

QString age(qint64 sinceMs, qint64 nowMs)
{
    if (sinceMs <= 0)
        return Ctl::tr("never");
    // A time ahead of nowMs, as after the clock was set back, counts as zero and reads "now", as
    // does anything under one second.
    const double s = qMax<qint64>(0, nowMs - sinceMs) / 1000.0;
    return s < 1 ? Ctl::tr("now") : durationText(s);
}

QString rttText(double seconds)
{
    if (seconds < 0)
        return QStringLiteral("-");
    return seconds < 0.1 ? QStringLiteral("%1 ms").arg(seconds * 1000, 0, 'f', 1)
                         : QStringLiteral("%1 s").arg(seconds, 0, 'f', 2);
}

QString stateText(const WatchedReader &r)
{
    switch (r.state) {
    case WatchedReader::State::Up: return Ctl::tr("up");
    case WatchedReader::State::Down: return Ctl::tr("DOWN");
    case WatchedReader::State::Unknown: break;
    }
    return QStringLiteral("?");
}

QString noteText(const WatchState &state, const WatchedReader &r, qint64 nowMs)
{
    QStringList notes;
    if (r.drift) {
        QStringList fields;
        for (int c : state.driftColumns(r))
            fields << recordKeys().at(c);
        notes << Ctl::tr("drifted: %1").arg(fields.join(QStringLiteral(", ")));
    }
    if (r.unexpected(state.withPlan()))
        notes << Ctl::tr("in no plan");
    if (r.lastSeenMs == 0)
        notes << Ctl::tr("never answered");
    if (r.repeatsLastMinute(nowMs) > 0)
        notes << Ctl::tr("repeating");
    return notes.join(QStringLiteral("; "));
}

// The cells must match the titles in watchTable in number and order, with the two report columns
// under the same head.listening test, because widths are looked up by column index.
QStringList rowOf(const WatchState &state, const WatchedReader &r, const WatchHead &head)
{
    QString device = r.texts().at(Column::kDeviceNo);
    QString address = r.params ? listeningAt(*r.params).text() : QString();
    // A reader with no parameters yet is shown by its plan row; where the row yields no address,
    // its id stands in the address column.
    if (!r.params && r.planRow >= 0) {
        const PlanRow &row = state.plan().rows.at(r.planRow);
        device = row.changes.value(Column::kDeviceNo, QStringLiteral("-"));
        const std::optional<Destination> at = plannedAddress(row, state.readerPort());
        address = at ? at->text() : row.id.text();
    }
    // A change exactly kMarkedForMs old is no longer marked. watchTable repeats this test for the
    // row's colour, so the two must change together.
    const bool marked = r.lastChangeMs > 0 && head.nowMs - r.lastChangeMs < kMarkedForMs;
    QStringList cells{marked ? QStringLiteral("*") : QStringLiteral(" "),
                      state.location(r).isEmpty() ? QStringLiteral("-") : state.location(r),
                      device,
                      address,
                      stateText(r),
                      age(r.lastChangeMs, head.nowMs),
                      rttText(r.up() ? r.rttSeconds : -1),
                      age(r.lastSeenMs, head.nowMs)};
    if (head.listening)
        cells << QString::number(r.reportsLastMinute(head.nowMs)) << QString::number(r.repeats);
    cells << noteText(state, r, head.nowMs);
    return cells;
}

} // namespace

QList<TableLine> watchTable(const WatchState &state, const WatchHead &head)
{
    const std::vector<WatchedReader> &readers = state.readers();
    const WatchCounts n = state.counts();
    const WatchHealth &h = state.health();
    QList<TableLine> lines;
    QString first = QStringLiteral("rfidctl watch  %1  ")
                        .arg(QDateTime::fromMSecsSinceEpoch(head.nowMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                    + Ctl::tr("round %1 every %2 s, %3 requests/s; %4")
                          .arg(h.rounds)
                          .arg(head.intervalSeconds)
                          .arg(h.probeRate, 0, 'f', 1)
                          .arg(head.probing);
    if (!head.metrics.isEmpty())
        first += Ctl::tr("; metrics %1").arg(head.metrics);
    lines << TableLine{first, TableLine::Head};
    QString second = Ctl::tr("%1 reader(s): %2 up, %3 down").arg(readers.size()).arg(n.up).arg(n.down);
    if (state.withPlan())
        second += Ctl::tr(", %1 drifted, %2 in no plan").arg(n.drifted).arg(n.unexpected);
    if (head.listening)
        second += Ctl::tr("; %1 card report(s)").arg(h.reports);
    second += Ctl::tr("   (* changed in the last minute; q quits)");
    lines << TableLine{second, TableLine::Head};
    if (!head.note.isEmpty())
        lines << TableLine{head.note, TableLine::Head};
    lines << TableLine{QString(), TableLine::Plain};

    QStringList titles{QString(), Ctl::tr("LOCATION"), Ctl::tr("DEVICE"), Ctl::tr("ADDRESS"), Ctl::tr("STATE"),
                       Ctl::tr("SINCE"), Ctl::tr("RTT"), Ctl::tr("LAST SEEN")};
    if (head.listening)
        titles << Ctl::tr("REPORTS/MIN") << Ctl::tr("REPEATS");
    titles << Ctl::tr("NOTE");

    QList<QStringList> rows;
    QList<TableLine::Style> styles;
    for (int i : state.troubleOrder(head.nowMs)) {
        const WatchedReader &r = readers[size_t(i)];
        rows << rowOf(state, r, head);
        const bool marked = r.lastChangeMs > 0 && head.nowMs - r.lastChangeMs < kMarkedForMs;
        // Trouble wins over a recent change: a marked reader with a rank below 4 still gets the
        // Trouble style, and its star alone shows the change.
        styles << (state.trouble(r, head.nowMs) < 4 ? TableLine::Trouble : marked ? TableLine::Changed : TableLine::Plain);
    }
    QVector<int> width(titles.size(), 0);
    for (int c = 0; c < titles.size(); ++c)
        width[c] = displayWidth(titles.at(c));
    for (const QStringList &row : rows)
        for (int c = 0; c < row.size(); ++c)
            width[c] = qMax(width[c], displayWidth(row.at(c)));
    // Pads to the widest cell plus a gap of one space after the mark and two after the other
    // columns; the last cell is left unpadded, as nothing has to line up after it.
    const auto line = [&](const QStringList &cells) {
        QString text;
        for (int c = 0; c < cells.size(); ++c)
            text += c + 1 < cells.size() ? padRight(cells.at(c), width[c] + (c == 0 ? 1 : 2)) : cells.at(c);
        return text;
    };
    lines << TableLine{line(titles), TableLine::Head};
    for (int i = 0; i < rows.size(); ++i)
        lines << TableLine{line(rows.at(i)), styles.at(i)};
    return lines;
}

QString watchTableText(const WatchState &state, const WatchHead &head)
{
    QStringList out;
    for (const TableLine &l : watchTable(state, head))
        out << l.text;
    return out.join(QLatin1Char('\n'));
}

// ------------------------------------------------------------------ screen

WatchScreen::WatchScreen()
{
    // newterm, not initscr: a terminal ncurses does not know is refused here,
    // instead of ending the program.
    if (!newterm(nullptr, stdout, stdin))
        return;
    m_open = true;
    cbreak();
    noecho();
    // getch now returns ERR at once when no key waits; quitTyped's loop ends on that, and the
    // event loop is not held up.
    nodelay(stdscr, TRUE);
    keypad(stdscr, TRUE);
    curs_set(0);
    if (has_colors()) {
        start_color();
        // Makes -1 usable below as the terminal's own background.
        use_default_colors();
        init_pair(1, COLOR_RED, -1);
        init_pair(2, COLOR_YELLOW, -1);
    }
}

WatchScreen::~WatchScreen()
{
    close();
}

void WatchScreen::close()
{
    // A second call does nothing, so the destructor may follow an explicit close.
    if (!m_open)
        return;
    endwin();
    m_open = false;
}

void WatchScreen::draw(const QList<TableLine> &lines)
{
    if (!m_open)
        return;
    erase();
    const int rows = LINES;
    const int cols = COLS;
    // The head and the column titles stay; the readers scroll under them.
    int head = 0;
    // With two head lines, the empty line and the titles, head ends at 4; a note under the head
    // makes it 5.
    while (head < lines.size() && lines.at(head).style == TableLine::Head)
        ++head;
    while (head < lines.size() && lines.at(head).text.isEmpty())
        ++head;
    if (head < lines.size() && lines.at(head).style == TableLine::Head)
        ++head;
    const int room = qMax(0, rows - head);
    // 54 lines with a head of 4 on 24 rows leave room for 20, so m_top may reach 30.
    m_top = qBound(0, m_top, qMax(0, int(lines.size()) - head - room));
    int y = 0;
    for (int i = 0; i < lines.size() && y < rows; ++i) {
        if (i >= head && i < head + m_top)
            continue;
        const TableLine &l = lines.at(i);
        attr_t a = A_NORMAL;
        short pair = 0;
        if (l.style == TableLine::Head)
            a = A_BOLD;
        else if (l.style == TableLine::Trouble)
            pair = 1, a = A_BOLD;
        else if (l.style == TableLine::Changed)
            pair = 2;
        attr_set(a, pair, nullptr);
        // Cutting by display width keeps a long line from wrapping into the next row.
        mvaddstr(y++, 0, cutToWidth(l.text, cols).toUtf8().constData());
    }
    attr_set(A_NORMAL, 0, nullptr);
    refresh();
}

bool WatchScreen::quitTyped()
{
    if (!m_open)
        return false;
    bool quit = false;
    for (int key; (key = getch()) != ERR;) {
        switch (key) {
        case 'q':
        case 'Q': quit = true; break;
        case KEY_DOWN: ++m_top; break;
        case KEY_UP: --m_top; break;
        // On 24 lines a page moves 19 rows, and at least one on a tiny terminal. m_top may leave
        // its range here, since the number of lines is known only to draw.
        case KEY_NPAGE: m_top += qMax(1, LINES - 5); break;
        case KEY_PPAGE: m_top -= qMax(1, LINES - 5); break;
        case KEY_HOME: m_top = 0; break;
        default: break;
        }
    }
    return quit;
}
