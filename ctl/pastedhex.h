// What rfidctl decode reads: datagrams in hex as people paste them (from
// Wireshark, a log, a C array, a colleague's message), one an argument or
// one a line of standard input, each read on its own so that one bad line
// does not stop the others.
#pragma once

#include "cli/phrase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// One datagram read from a text, or why the text is none.
struct PastedDatagram
{
    QByteArray bytes;
    Phrase problem;        // empty when the bytes were read
    bool binary = false;   // the text was no text: never shown to people as it is
};

// Hex bytes with anything people put between them: blanks, colons
// (Wireshark's "copy as hex"), dashes, commas, and a 0x before a byte or a
// run of bytes ("0xC1, 0xC0", "c1:c0:a8", "C1-C0-A8", "C1C0A8"). Every
// group holds whole bytes: an odd number of digits is named, never padded.
PastedDatagram readPastedHex(const QString &text);

// The datagrams of decode's arguments, or else of standard input, one a
// line, each line taken as it comes (a terminal, a pipe that stays open).
// Blank lines of standard input are skipped. At a terminal it first says
// what it waits for; binary data on standard input (a capture file) is
// refused whole, never echoed.
class DatagramInput
{
public:
    struct Item
    {
        QString where;        // "line 3", "argument 2" (English, for JSON)
        QString whereLocal;   // the same for people
        int number = 0;       // the line or argument
        bool fromLine = false;
        QString text;         // as given (empty for binary data)
        PastedDatagram datagram;
    };

    explicit DatagramInput(const QStringList &arguments);
    // The next datagram or faulty line; nothing at the end.
    std::optional<Item> next();

private:
    std::optional<QByteArray> nextLine(bool *tooLong);

    QStringList m_arguments;
    bool m_fromStdin;
    int m_index = 0;
    QByteArray m_buffer;
    bool m_eof = false;
    bool m_started = false;
    bool m_skipping = false;   // in a line too long to keep
};
