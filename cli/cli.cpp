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
    return text;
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
