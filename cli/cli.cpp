#include "cli/cli.h"

#include "protocol/ipv4.h"
#include "protocol/parse.h"
#include "record/linelog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>

// Qt's own words in the help it makes: our catalogues hold them too, so that
// a program's help is in one language with or without Qt's translations.
static const char *const kParserWords[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Usage: %1"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "[options]"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Options:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Arguments:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays version information."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown option '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown options: %1."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Missing value after '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unexpected value after '%1'."),
};

QString helpText(const QCommandLineParser &parser, const QString &name)
{
    (void)kParserWords;
    const auto qt = [](const char *words) { return QCoreApplication::translate("QCommandLineParser", words); };
    QString text = parser.helpText().trimmed();
    const int end = text.indexOf(QLatin1Char('\n'));
    const QString usage = text.left(end < 0 ? text.size() : end);
    const int options = usage.indexOf(QLatin1Char(' ') + qt("[options]"));
    text.replace(0, options < 0 ? usage.size() : options, qt("Usage: %1").arg(name));
    return fittedHelp(text);
}

namespace {

bool isWide(QChar c)
{
    return displayWidth(QString(c)) == 2;
}

// Marks a line never starts with, and those it never ends with.
bool closing(QChar c)
{
    static const QString marks = QStringLiteral("，。、；：？！）」』”’》〉】…,.;:?!)]}%");
    return marks.contains(c);
}
bool opening(QChar c)
{
    static const QString marks = QStringLiteral("（「『“‘《〈【([{");
    return marks.contains(c);
}
bool fullWidthMark(QChar c)
{
    return isWide(c) && (closing(c) || opening(c));
}

// The pieces a line may break between: a word of narrow characters, or one
// wide character, each with the marks that must stay with it; and whether
// a blank stood before it (the blank goes where the line breaks).
struct Piece
{
    QString text;
    bool blankBefore = false;
};

QList<Piece> piecesOf(const QString &text)
{
    QList<Piece> pieces;
    bool blank = false;
    bool glue = false;   // the last piece ends in an opening mark
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QChar(0x3000)) {
            blank = true;
            continue;
        }
        const bool wide = isWide(c);
        // A blank beside a full-width mark is none: Chinese sets none there.
        if (blank && !pieces.isEmpty() && (fullWidthMark(c) || fullWidthMark(pieces.last().text.back())))
            blank = false;
        bool join = false;
        if (!pieces.isEmpty() && !blank) {
            const QString &last = pieces.last().text;
            join = glue || closing(c) || (!wide && !isWide(last.back()));
        }
        if (join)
            pieces.last().text += c;
        else
            pieces << Piece{QString(c), blank};
        glue = opening(c);
        blank = false;
    }
    return pieces;
}

// `text` in lines of at most `width` columns, the first after `first`
// columns taken already, the others after `indent` blanks.
QStringList wrapped(const QString &text, int first, int indent, int width)
{
    QStringList lines;
    QString line;
    int used = first;
    bool empty = true;   // nothing of the text on this line yet
    for (Piece p : piecesOf(text)) {
        int w = displayWidth(p.text);
        const int blank = !empty && p.blankBefore ? 1 : 0;
        if (!empty && used + blank + w > width) {
            lines << line;
            line.clear();
            used = indent;
            empty = true;
        }
        // A piece wider than a line of its own is cut where the line ends.
        while (used + w > width && w > width - indent) {
            const QString head = cutToWidth(p.text, width - used);
            if (head.isEmpty())
                break;
            p.text.remove(0, head.size());
            lines << line + head;
            line.clear();
            used = indent;
            empty = true;
            w = displayWidth(p.text);
        }
        if (!empty && p.blankBefore) {
            line += QLatin1Char(' ');
            ++used;
        }
        line += p.text;
        used += w;
        empty = false;
    }
    lines << line;
    return lines;
}

int leadingBlanks(const QString &line)
{
    int n = 0;
    while (n < line.size() && line.at(n) == QLatin1Char(' '))
        ++n;
    return n;
}

// Where the words of an entry of a two-column list start ("  --name <V>
// words", "  search   find readers"): after the first gap of two blanks or
// more that follows its name; -1 for a line of another kind.
int secondColumn(const QString &line)
{
    const int lead = leadingBlanks(line);
    if (lead == 0 || lead > 8)
        return -1;
    const int gap = line.indexOf(QStringLiteral("  "), lead);
    if (gap < 0)
        return -1;
    int col = gap;
    while (col < line.size() && line.at(col) == QLatin1Char(' '))
        ++col;
    return col < line.size() ? col : -1;
}

QStringList fittedCommand(const QString &line, int width)
{
    // "    $ rfidctl ... --option value": continued with a backslash, as a
    // shell reads it, and indented under the command.
    const int indent = line.indexOf(QLatin1String("$ ")) + 4;
    QStringList out;
    QString current;
    const QStringList words = line.mid(leadingBlanks(line)).split(QLatin1Char(' '));
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        const QString prefix = out.isEmpty() && current.isEmpty() ? line.left(leadingBlanks(line)) : QString();
        // Room for " \\" unless it is the last word.
        const int reserve = i + 1 < words.size() ? 2 : 0;
        if (!current.isEmpty() && displayWidth(current + QLatin1Char(' ') + word) + reserve > width) {
            out << current + QStringLiteral(" \\");
            current = QString(indent, QLatin1Char(' ')) + word;
        } else {
            current = current.isEmpty() ? prefix + word : current + QLatin1Char(' ') + word;
        }
    }
    out << current;
    return out;
}

} // namespace

QString fittedHelp(const QString &text, int width)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList out;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const int column = secondColumn(line);
        if (column > 0 && column < width / 2) {
            // An entry and the lines that continue it under its words, as
            // Qt wrapped it: the words joined again, then wrapped by width.
            // Qt breaks at a blank when its line has one, else anywhere.
            QString words = line.mid(column);
            bool hardBreak = !words.contains(QLatin1Char(' '));
            int next = i + 1;
            while (next < lines.size()) {
                const QString &more = lines.at(next);
                if (leadingBlanks(more) != column || more.size() <= column)
                    break;
                const QString piece = more.mid(column);
                // Between two Chinese characters, or beside a full-width
                // mark, no blank stood where the line broke.
                const bool wideJoin = (isWide(words.back()) && isWide(piece.front())) || fullWidthMark(words.back())
                                      || fullWidthMark(piece.front());
                words += hardBreak || wideJoin ? piece : QLatin1Char(' ') + piece;
                hardBreak = !piece.contains(QLatin1Char(' '));
                ++next;
            }
            const QString head = line.left(column);
            const QStringList wrappedWords = wrapped(words, displayWidth(head), column, width);
            out << head + wrappedWords.first();
            for (int k = 1; k < wrappedWords.size(); ++k)
                out << QString(column, QLatin1Char(' ')) + wrappedWords.at(k);
            i = next - 1;
            continue;
        }
        if (displayWidth(line) <= width) {
            out << line;
            continue;
        }
        if (line.trimmed().startsWith(QLatin1String("$ "))) {
            out << fittedCommand(line, width);
            continue;
        }
        const int lead = leadingBlanks(line);
        const QStringList w = wrapped(line.mid(lead), lead, lead, width);
        out << QString(lead, QLatin1Char(' ')) + w.first();
        for (int k = 1; k < w.size(); ++k)
            out << QString(lead, QLatin1Char(' ')) + w.at(k);
    }
    return out.join(QLatin1Char('\n'));
}

namespace {
LineLog *g_jsonLog = nullptr;
bool g_flushEach = true;
}

void setJsonLinesLog(LineLog *log)
{
    g_jsonLog = log;
}

void setJsonLinesFlushedEach(bool each)
{
    g_flushEach = each;
}

void logJsonLine(const QJsonObject &object)
{
    if (g_jsonLog)
        g_jsonLog->add(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void writeJsonLine(const QJsonObject &object)
{
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (g_jsonLog)
        g_jsonLog->add(QString::fromUtf8(line));
    line.append('\n');
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    if (g_flushEach)
        std::fflush(stdout);
}

std::optional<qint64> parseSeconds(const QString &text)
{
    constexpr qint64 kYearMs = 366LL * 24 * 3600 * 1000;
    const int dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    if (whole.isEmpty() || whole.size() > 9 || (dot >= 0 && fraction.isEmpty()))
        return std::nullopt;
    const std::optional<quint32> s = parseWholeNumber(whole, 999999999);
    if (!s)
        return std::nullopt;
    qint64 ms = qint64(*s) * 1000;
    int scale = 100;
    for (const QChar c : fraction) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        ms += (c.unicode() - '0') * scale;
        scale /= 10;
    }
    if (ms > kYearMs)
        return std::nullopt;
    return ms;
}

std::optional<Destination> parseAddressAndPort(const QString &text, quint16 defaultPort)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString address = colon < 0 ? text : text.left(colon);
    const std::optional<Ipv4> ip = Ipv4::parse(address);
    if (!ip)
        return std::nullopt;
    qint64 port = defaultPort;
    if (colon >= 0) {
        const std::optional<quint32> p = parseWholeNumber(text.mid(colon + 1), 65535);
        if (!p)
            return std::nullopt;
        port = *p;
    }
    return Destination{ip->text(), port};
}

namespace {
volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_count = 0;
struct sigaction g_oldInt, g_oldTerm;

void onSignal(int signal)
{
    g_signal = signal;
    g_count = g_count + 1;
}
} // namespace

Interruption::Interruption()
{
    g_signal = 0;
    g_count = 0;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no restart: a wait in poll() returns
    sigaction(SIGINT, &sa, &g_oldInt);
    sigaction(SIGTERM, &sa, &g_oldTerm);
}

Interruption::~Interruption()
{
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
}

int Interruption::signal()
{
    return int(g_signal);
}

int Interruption::count()
{
    return int(g_count);
}
