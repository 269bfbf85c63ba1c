// rfidctl's output formats: lines for people, JSON lines and CSV for
// programs (a reader in each of them: ctl/reader.h).
#pragma once

#include "cli/phrase.h"
#include "protocol/devicerecord.h"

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

// Now in ISO 8601, as every time rfidctl prints.
QString isoNow();
// A CSV line of fields, quoted as needed (libcsv), without the line end.
QString csvLine(const QStringList &fields);

// A line of progress on standard error that rewrites itself, like pv's or a
// package manager's bar, only when standard error is a terminal: in a pipe
// or a file nothing is written. Redrawn at most a few times a second.
class ProgressLine
{
public:
    ProgressLine();
    ~ProgressLine() { clear(); }
    void update(const QString &text);
    // Takes the line away (before other output, and at the end).
    void clear();

private:
    bool m_terminal = false;
    bool m_drawn = false;
    qint64 m_lastMs = -1;
};

// A duration for people, written one way at every length: "45 s",
// "2 min 48 s", "1 h 09 min".
QString durationText(double seconds);
// 16777214 as "16,777,214".
QString groupedNumber(quint64 n);

// Why a file could not be opened (for reading unless `writing`), in the
// user's words: it does not exist, it is a folder, it may not be read.
class QFileDevice;
Phrase fileProblem(const QFileDevice &file, bool writing = false);

// A text of one line at most for a message: longer, its start and its length.
QString elided(const QString &text, int most = 60);
