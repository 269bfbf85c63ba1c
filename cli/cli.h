// The vocabulary the window, rfidctl and rfidsim share on the command line:
// one set of exit codes, one usage line (the program's plain name, never the
// path it was started by), one JSON-lines writer, and one reader each of a
// number of seconds and of ADDR[:PORT].
#pragma once

#include "cli/textwidth.h"
#include "protocol/wire.h"

#include <QJsonObject>
#include <QString>
#include <optional>

class LineLog;
class QCommandLineParser;

namespace Exit {
constexpr int kOk = 0;
constexpr int kFailed = 1;   // no answer, the reader refused, or a check did not hold
constexpr int kUsage = 2;    // bad usage: a malformed argument, row or column; nothing was sent
constexpr int kSocket = 3;   // a socket could not be opened or bound
}

// The parser's help with its usage line naming `name` (a program, or
// "rfidctl sector read"), not the path the program was started by, and
// fitted to an 80-column terminal (fittedHelp()).
QString helpText(const QCommandLineParser &parser, const QString &name);

// A help text fitted to a terminal of 80 columns, measured by display
// width (Qt's help counts characters, so a line of Chinese comes out twice
// as wide as it means to): every line of at most `width` columns. An option
// of a list ("  --name <V>   words...") is wrapped under its words, any
// other line under its own indentation, a command line ("$ ...") with a
// trailing backslash, as a shell reads it. Chinese breaks between its
// characters, never before a closing mark or after an opening one.
QString fittedHelp(const QString &text, int width = 79);

// One JSON object a line on standard output, compact, with its line end.
// By default each line is flushed at once (whoever reads the output sees it
// when it happens); a writer of floods flushes stdout itself.
void writeJsonLine(const QJsonObject &object);
void setJsonLinesFlushedEach(bool each);
// Also hands every JSON line to `log` (with its time there), or to nothing.
void setJsonLinesLog(LineLog *log);
// A JSON line for that log alone, where standard output shows it otherwise.
void logJsonLine(const QJsonObject &object);

// A number of seconds as typed: digits, optionally a '.' and more digits
// ("2", "0.5"); nothing for anything else (no sign, exponent, blank, or
// more than a year). In milliseconds, rounded down.
std::optional<qint64> parseSeconds(const QString &text);

// ADDR[:PORT]: ADDR a dotted IPv4 address (four numbers 0..255), PORT 0 to
// 65535 in decimal digits, `defaultPort` when left out.
std::optional<Destination> parseAddressAndPort(const QString &text, quint16 defaultPort);

// While one lives, SIGINT and SIGTERM end long work instead of the program:
// the work stops, says what it did, and the program exits 128 + the
// signal's number as shells expect. A wait in progress returns at once.
class Interruption
{
public:
    Interruption();
    ~Interruption();
    // The signal that arrived, or 0.
    static int signal();
    // How many arrived: work that winds down on the first ends at once on the next.
    static int count();
    static int exitCode() { return signal() ? 128 + signal() : 0; }
};
