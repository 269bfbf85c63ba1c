// The watch at a terminal, like top: a head with the site's state and one
// row per reader, those in trouble first, a state change of the last minute
// marked; the columns measured by display width (a Chinese character takes
// two), the screen drawn with ncursesw.
#pragma once

#include "ctl/watchstate.h"

#include <QList>
#include <QString>

struct WatchHead
{
    qint64 nowMs = 0;
    double intervalSeconds = 0;
    QString probing;     // what is probed, for people
    QString metrics;     // the metrics' URL, or empty
    bool listening = false;
    QString note;        // a warning about the watch itself, under the head; or empty
};

struct TableLine
{
    enum Style { Plain, Head, Trouble, Changed };
    QString text;
    Style style = Plain;
};

// A state change this recent is marked.
constexpr qint64 kMarkedForMs = 60000;

// The whole screen: the head, the column titles and every reader's row.
QList<TableLine> watchTable(const WatchState &state, const WatchHead &head);
// The same as plain text, for the summary at the end.
QString watchTableText(const WatchState &state, const WatchHead &head);

// The terminal's screen while the watch runs: taken when it starts and
// given back as it was (ncurses' endwin) when it ends.
class WatchScreen
{
public:
    WatchScreen();
    ~WatchScreen();
    WatchScreen(const WatchScreen &) = delete;
    WatchScreen &operator=(const WatchScreen &) = delete;

    // False when the terminal cannot be driven (an unknown TERM).
    bool isOpen() const { return m_open; }
    void draw(const QList<TableLine> &lines);
    // The keys typed since the last call: true when one of them was q.
    bool quitTyped();
    void close();

private:
    bool m_open = false;
    int m_top = 0;   // the first reader row shown, moved by the arrow and page keys
};
