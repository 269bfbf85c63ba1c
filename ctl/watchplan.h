// The plan a watch compares a site with: for each row, the reader it names,
// where it stands (a free-text location), the address it should answer at,
// and the values it should have. Read from the same plan file that
// netparams apply takes; this is the one place the watch reads plans.
#pragma once

#include "ctl/plan.h"
#include "protocol/discovery.h"
#include "protocol/wire.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

struct WatchPlanRow
{
    int line = 0;                  // the row's line in the file
    ReaderId id;
    QString location;              // empty when the plan has no location column
    QMap<int, QString> fields;     // column of the device record -> the value planned
    // Where the reader should answer: the planned ip and port, when the row has an ip.
    std::optional<Destination> address() const;
};

struct WatchPlan
{
    QString source;
    QList<WatchPlanRow> rows;
    QList<PlanFault> faults;
    bool refused() const;
};

WatchPlan readWatchPlan(const QString &path);
WatchPlan parseWatchPlan(const QByteArray &csv, const QString &name);

// The columns of a row where a reader's parameters differ from the plan,
// each value read the way the reader reports it (a device number of five
// digits, a MAC in capitals, ...).
QList<int> driftedColumns(const WatchPlanRow &row, const DeviceRecord &found);
