// The lines a simulator reads on its standard input.
#pragma once

#include <QByteArray>
#include <QString>

struct ConsoleCommand
{
    enum Verb { Empty, Ic, Id, Remove, Status, Dump, Announce, Wait, Help, Quit, Invalid };
    Verb verb = Empty;
    QString selector;     // after '@': "all", a 1-based index, "ADDR" or "ADDR:PORT"; empty: the first reader
    QByteArray number;    // card number (ic, id), empty: the default
    int value = -1;       // dump: the sector (-1 all); wait: milliseconds
    QString error;        // Invalid: why
};

ConsoleCommand parseConsoleLine(const QString &line);
