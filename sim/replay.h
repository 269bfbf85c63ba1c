// A capture made with --capture (by the window, rfidctl or rfidsim), read
// for replaying its readers' side: every reader that sent card reports, and
// those reports with their spacing, kinds and cards. Reports the capture
// holds twice (a reader's repeats of one report) are played once: the
// simulated reader repeats what goes unacknowledged itself.
#pragma once

#include "protocol/wire.h"
#include "sim/loadgen.h"

#include <QString>
#include <QVector>

#include <array>
#include <optional>

struct ReplayCapture
{
    struct Reader
    {
        Destination at;            // where it sent from
        quint16 deviceNo = 0;      // the device number of its reports
        quint64 reports = 0;
    };
    QVector<Reader> readers;       // in the order they first reported
    QVector<ScriptedReport> reports;   // atNs after the first report
    quint64 repeats = 0;           // reports the capture holds again, left out
    quint64 packets = 0;           // in the file
    std::array<quint64, 4> kinds{};   // C1, D1, CF, DF
    int cards = 0;                 // different card numbers
    QString host;                  // where the reports went (the first's)

    double spanSeconds() const { return reports.isEmpty() ? 0 : double(reports.last().atNs) / 1e9; }
};

// Nothing, and *error in the user's words, for a file that is no capture,
// is damaged, holds no UDP, holds another protocol, or holds no card report.
std::optional<ReplayCapture> readReplayCapture(const QString &path, QString *error);

// --map FROM=TO: a reader's address (any port) or ADDR:PORT, and the
// loopback address or ADDR:PORT it becomes.
struct ReplayMapping
{
    Destination from;              // port 0: any
    Destination to;                // port 0: the reader's own
    static std::optional<ReplayMapping> parse(const QString &text, QString *error);
};

// Where each reader of the capture is simulated: as mapped; else a loopback
// address keeps its place and any other takes the next free one of
// 127.0.0.5, 127.0.0.6, ... (the port kept).
QVector<Destination> mapReaders(const QVector<ReplayCapture::Reader> &readers, const QVector<ReplayMapping> &maps);
