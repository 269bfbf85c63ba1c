// How wide a text is at a terminal: Chinese characters (and other wide East
// Asian ones) take two columns, combining marks none, everything else one.
// Tables for people line up by this, not by the count of characters.
#pragma once

#include <QString>

int displayWidth(const QString &text);
// The start of the text that takes at most `width` columns: whole
// characters only (a character outside the BMP is two UTF-16 units, never
// cut in two), with the combining marks of the last one kept.
QString cutToWidth(const QString &text, int width);
// The text followed (padRight) or preceded (padLeft) by blanks up to `width`
// columns; a text already as wide or wider comes back as it is.
QString padRight(const QString &text, int width);
QString padLeft(const QString &text, int width);
