#include "cli/textwidth.h"

namespace {

// Code points that a terminal shows two columns wide (East Asian Wide and
// Fullwidth), as ranges.
bool isWide(uint c)
{
    static const struct
    {
        uint first, last;
    } wide[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x2E80, 0x303E},  {0x3041, 0x33FF},
        {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},  {0xAC00, 0xD7A3},
        {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},  {0xFFE0, 0xFFE6},
        {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    for (const auto &r : wide)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

// The code point at `i`, and past it in `i`: a surrogate pair is one; a
// surrogate alone stands for itself.
uint nextCodePoint(const QString &text, int &i)
{
    const QChar c = text.at(i++);
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    return c.unicode();
}

int codePointWidth(uint c)
{
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing || category == QChar::Other_Format)
        return 0;
    return isWide(c) ? 2 : 1;
}

} // namespace

int displayWidth(const QString &text)
{
    int width = 0;
    for (int i = 0; i < text.size();)
        width += codePointWidth(nextCodePoint(text, i));
    return width;
}

QString cutToWidth(const QString &text, int width)
{
    int used = 0;
    for (int i = 0; i < text.size();) {
        const int at = i;
        used += codePointWidth(nextCodePoint(text, i));
        if (used > width)
            return text.left(at);
    }
    return text;
}

QString padRight(const QString &text, int width)
{
    return text + QString(qMax(0, width - displayWidth(text)), QLatin1Char(' '));
}

QString padLeft(const QString &text, int width)
{
    return QString(qMax(0, width - displayWidth(text)), QLatin1Char(' ')) + text;
}
