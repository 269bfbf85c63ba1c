// A plan against the site: which reader each row names, and the checks of
// the readers as the plan would leave them.
#include "ctl/plan.h"
#include "ctl/planrules.h"

#include "ctl/output.h"
#include "ctl/words.h"

#include "protocol/format.h"
#include "protocol/ipv4.h"

#include <QHash>

#include <algorithm>

using namespace PlanRules;

// ----------------------------------------------------- the readers named

namespace {

// Where a row names its reader: "plan.csv line 3, column serial", "--mac".
Phrase whereNamed(const Plan &plan, const PlanRow &row)
{
    // An empty source means the values came from options, which have no line or column to point
    // at, so the option itself is named.
    if (plan.source.isEmpty())
        return QStringLiteral("--") + row.id.kind;
    return Ctl::both("%1, column %2").arg(plan.where(row), row.id.kind);
}

} // namespace

// Tries each row's name against every record found, then makes sure no two rows share a reader. A
// row that fits no record gets no fault here: it just stays at -1, and a caller that needs every
// row placed has to look for that value itself.
Resolution resolveReaders(const Plan &plan, const QList<DeviceInfoReport> &found)
{
    Resolution out;
    // Filling with -1 first sizes the list to the rows and lets each early exit below leave its
    // row unplaced.
    out.readerOfRow.fill(-1, plan.rows.size());
    QHash<QString, int> rowOfReader;   // a reader's serials -> the row that names it
    for (int r = 0; r < plan.rows.size(); ++r) {
        const PlanRow &row = plan.rows.at(r);
        QList<int> readers;   // distinct readers the name fits
        for (int i = 0; i < found.size(); ++i) {
            if (!row.id.matches(found.at(i)))
                continue;
            // A record of a reader already listed is not a second match, so a reader that appears
            // twice in the search does not make its name ambiguous. The index kept is that of its
            // first record.
            if (std::none_of(readers.cbegin(), readers.cend(),
                             [&](int k) { return sameReader(found.at(k), found.at(i)); }))
                readers << i;
        }
        // An ambiguous row stays unplaced and claims none of the readers it fits, so a later row
        // that names one of them exactly can still have it.
        if (readers.size() > 1) {
            QStringList which;
            for (int k : readers)
                which << factorySerialText(found.at(k));
            out.faults << PlanFault{whereNamed(plan, row), row.id.value,
                                    Ctl::both("names %1 readers (factory serials %2): name one by its factory "
                                              "serial")
                                        .arg(readers.size())
                                        .arg(which.join(QStringLiteral(", "))),
                                    false, row.line};
            continue;
        }
        if (readers.isEmpty())
            continue;
        const DeviceInfoReport &reader = found.at(readers.first());
        // Both serials go into the key, so a row that names a reader by serial and another that
        // names it by MAC meet here; parsePlan() compares the names as written and cannot see
        // that. Serials 20-00-05-01 and 16-88-20-00-05-01 give "20000501/168820000501"; the slash,
        // which is no hex digit, keeps the two parts apart.
        const QString key = QString::fromLatin1(reader.factorySerial.toHex() + '/' + reader.hardwareSerial.toHex());
        // The first row keeps the reader. The later one is faulted and stays at -1, so checkPlan()
        // does not apply its changes.
        if (rowOfReader.contains(key)) {
            const PlanRow &other = plan.rows.at(rowOfReader.value(key));
            out.faults << PlanFault{whereNamed(plan, row), row.id.value,
                                    Ctl::both("names the reader that %1 names (%2), whose factory serial is %3: "
                                              "one row a reader")
                                        .arg(plan.where(other), Phrase(other.id.text()), Phrase(factorySerialText(reader))),
                                    false, row.line};
            continue;
        }
        rowOfReader.insert(key, r);
        out.readerOfRow[r] = readers.first();
    }
    return out;
}

// --------------------------------------------------------------- checks

namespace {

// A reader as the plan leaves it, and the values its command carries.
struct Left
{
    // Points into the plan's own list of rows, so the plan must outlive it unchanged. The address
    // also serves as the row's identity when readers are compared.
    const PlanRow *row = nullptr;
    // Kept beside the command because a fault quotes the value as text from here, while the checks
    // calculate with the command's numbers.
    DeviceRecord record;
    NetParamsCommand command;
};

// Another reader's addresses, for the clashes between readers.
struct Other
{
    const PlanRow *row;   // null: a reader the plan does not name
    Phrase who;
    quint32 ip, gateway, server;
};

} // namespace

// Works in three passes: it builds each reader as the plan leaves it, judges each planned reader
// alone and against the others, then looks for shared addresses and device numbers. The resolution
// must come from the same plan and the same found list, since its indexes are used on both. Errors
// and warnings come back together in the order of the passes, not of the file's lines.
QList<PlanFault> checkPlan(const Plan &plan, const QList<DeviceInfoReport> &found, const Resolution &resolution,
                           const CheckOptions &options)
{
    QList<PlanFault> faults;
    QList<Left> left;
    QVector<bool> moved(found.size(), false);   // a row names it: it is left where the row says
    for (int r = 0; r < plan.rows.size(); ++r) {
        const int i = resolution.readerOfRow.value(r, -1);
        if (i < 0)
            continue;
        // Marked before the record is tried as a command, so a named reader whose record cannot be
        // sent is not taken below for one the plan leaves alone.
        moved[i] = true;
        // The changes are laid over the reader's present values, so a cell left empty in the plan
        // is still judged with what the reader holds now.
        const DeviceRecord record = applied(tableRow(found.at(i)), plan.rows.at(r).changes);
        const std::optional<NetParamsCommand> c = commandOf(record);
        if (!c) {
            faults << PlanFault{plan.where(plan.rows.at(r)), QString(),
                                Ctl::both("the reader's own record cannot be sent: %1").arg(netParamsFrame(record).error),
                                false, plan.rows.at(r).line};
            continue;
        }
        left << Left{&plan.rows.at(r), record, *c};
    }

    // Every reader as the plan leaves it: the planned ones, and the others
    // where the search found them.
    QList<Other> others;
    // Planned readers go in first. The searches below stop at their first match, so a clash with
    // another row is reported ahead of one with a reader outside the plan.
    for (const Left &l : left)
        others << Other{l.row, plan.where(*l.row), l.command.address.value(), l.command.gateway.value(),
                        l.command.server.value()};
    for (int i = 0; i < found.size(); ++i) {
        if (moved.at(i))
            continue;
        // A reader outside the plan whose record makes no command is passed over without a fault,
        // as no row is to blame for it.
        if (const std::optional<NetParamsCommand> f = commandOf(tableRow(found.at(i))))
            others << Other{nullptr,
                            Ctl::both("the reader %1 (device %2), which the plan does not move")
                                .arg(factorySerialText(found.at(i)), deviceNumberText(found.at(i).deviceNo)),
                            f->address.value(), f->gateway.value(), f->server.value()};
    }

    for (const Left &l : left) {
        const PlanRow &row = *l.row;
        const NetParamsCommand &c = l.command;
        // The column to blame among those a fault involves: the first the row
        // changes; none changed, it is not judged (the reader's own values
        // got it answering the search).
        const auto blame = [&row](std::initializer_list<int> columns) {
            // The order of the list is the order of preference: for ip then mask, a row that
            // changes both is blamed at ip, one that changes just the mask at mask, and one that
            // changes neither gets -1 and no fault.
            for (int column : columns)
                if (row.changes.contains(column))
                    return column;
            return -1;
        };
        const auto add = [&](int column, const Phrase &why, bool warning) {
            faults << PlanFault{plan.where(row, column), l.record.fields().at(column), why, warning, row.line};
        };
        const quint32 ip = c.address.value();
        const quint32 mask = c.mask.value();
        const quint32 gateway = c.gateway.value();
        const quint32 server = c.server.value();
        const bool maskOk = contiguous(mask) && prefixOf(mask) >= 1 && prefixOf(mask) <= 30;
        const QString subnet = subnetText(ip, mask);
        const auto inSubnet = [&](quint32 a) { return (a & mask) == (ip & mask); };
        const auto isNetwork = [&](quint32 a) { return inSubnet(a) && (a & ~mask) == 0; };
        const auto isBroadcast = [&](quint32 a) { return inSubnet(a) && (a & ~mask) == ~mask; };

        if (maskOk && (isNetwork(ip) || isBroadcast(ip))) {
            if (const int col = blame({Column::kIp, Column::kMask}); col >= 0)
                add(col,
                    (isNetwork(ip) ? Ctl::both("%1 is the network address of %2: a reader needs a host address")
                                   : Ctl::both("%1 is the broadcast address of %2: a reader needs a host address"))
                        .arg(c.address.text(), subnet),
                    false);
        }
        if (gateway == ip) {
            if (const int col = blame({Column::kIp, Column::kGateway}); col >= 0)
                add(col,
                    Ctl::both("%1 is the reader's gateway too: a reader and its gateway cannot share an address")
                        .arg(c.address.text()),
                    false);
        }
        if (server == ip) {
            if (const int col = blame({Column::kIp, Column::kServer}); col >= 0)
                add(col,
                    Ctl::both("%1 is the reader's server too: a reader and its server cannot share an address")
                        .arg(c.address.text()),
                    false);
        }
        if (maskOk && gateway != 0 && gateway != ip && !inSubnet(gateway)) {
            // Without a gateway of its subnet a reader reaches only its
            // subnet: fatal when its server is elsewhere (whichever of them
            // the row moved), harmless when it is not.
            if (!inSubnet(server)) {
                if (const int col = blame({Column::kGateway, Column::kIp, Column::kMask, Column::kServer}); col >= 0)
                    add(col,
                        Ctl::both("the gateway %1 is outside the reader's subnet %2, and so is its server %3: the "
                                  "reader could not reach its server")
                            .arg(c.gateway.text(), subnet, c.server.text()),
                        false);
            } else if (const int col = blame({Column::kGateway, Column::kIp, Column::kMask}); col >= 0) {
                // The server column is not among those to blame here: a row that changes just the
                // server, to one inside the subnet, has no need of the gateway.
                add(col,
                    Ctl::both("the gateway %1 is outside the reader's subnet %2 (its server %3 is inside it, so the "
                              "gateway goes unused)")
                        .arg(c.gateway.text(), subnet, c.server.text()),
                    true);
            }
        } else if (maskOk && gateway != 0 && gateway != ip && (isNetwork(gateway) || isBroadcast(gateway))) {
            if (const int col = blame({Column::kGateway, Column::kIp, Column::kMask}); col >= 0)
                add(col,
                    (isNetwork(gateway)
                         ? Ctl::both("the gateway %1 is the network address of the reader's subnet %2: no router "
                                     "answers there")
                         : Ctl::both("the gateway %1 is the broadcast address of the reader's subnet %2: no router "
                                     "answers there"))
                        .arg(c.gateway.text(), subnet),
                    false);
        }
        if (maskOk && gateway == 0 && server != 0 && !inSubnet(server)) {
            if (const int col = blame({Column::kGateway, Column::kServer, Column::kIp, Column::kMask}); col >= 0)
                add(col,
                    Ctl::both("no gateway (0.0.0.0), and the server %1 is outside the reader's subnet %2: the reader "
                              "could not reach its server")
                        .arg(c.server.text(), subnet),
                    false);
        }
        // The last argument decides the severity: the network address is an error, the broadcast
        // address a warning, since reports sent there still arrive.
        if (maskOk && server != ip && (isNetwork(server) || isBroadcast(server))) {
            if (const int col = blame({Column::kServer, Column::kIp, Column::kMask}); col >= 0)
                add(col,
                    isNetwork(server)
                        ? Ctl::both("the server %1 is the network address of the reader's subnet %2: no host has it, "
                                    "so the card reports would go nowhere")
                              .arg(c.server.text(), subnet)
                        : Ctl::both("the server %1 is the broadcast address of the reader's subnet %2: every host of "
                                    "the subnet would get the card reports")
                              .arg(c.server.text(), subnet),
                    !isNetwork(server));
        }

        // Against the other readers, as the plan leaves them or as found.
        for (const Other &o : others) {
            if (o.row == &row)
                continue;
            // An address that is also the reader's own gateway or server was reported above, so it
            // is left out here. Otherwise a site whose readers share one gateway would get two
            // faults for a single wrong ip.
            if ((ip == o.gateway || ip == o.server) && ip != gateway && ip != server
                && row.changes.contains(Column::kIp)) {
                add(Column::kIp,
                    (ip == o.gateway ? Ctl::both("%1 is the gateway of %2: a reader cannot share an address with it")
                                     : Ctl::both("%1 is the server of %2: a reader cannot share an address with it"))
                        .arg(c.address.text())
                        .arg(o.who),
                    false);
                // One clash is enough to show the ip is wrong; without this, a gateway shared by
                // fifty readers would give fifty faults.
                break;
            }
        }
        for (const int column : {Column::kGateway, Column::kServer}) {
            const quint32 a = column == Column::kGateway ? gateway : server;
            if (a == 0 || a == ip || !row.changes.contains(column))
                continue;
            for (const Other &o : others) {
                // A row that moved its reader there is blamed for it itself.
                if (o.row == &row || a != o.ip || (o.row && o.row->changes.contains(Column::kIp)))
                    continue;
                add(column,
                    (column == Column::kGateway
                         ? Ctl::both("the gateway %1 is the address of %2, a reader: a reader is no router")
                         : Ctl::both("the server %1 is the address of %2, a reader: the card reports would go to "
                                     "a reader"))
                        .arg(Ipv4::fromValue(a).text())
                        .arg(o.who),
                    false);
                break;
            }
        }
    }

    // Across readers: addresses and device numbers.
    QHash<QString, const PlanRow *> addresses;   // "ip:port" as left -> the row that leaves it
    QHash<quint32, const PlanRow *> hosts;       // ip as left -> the first row that leaves a reader there
    QHash<int, const PlanRow *> devices;
    // Rows are taken in plan order and compared with those before them, so of two that clash the
    // later one carries the fault and names the earlier.
    for (const Left &l : left) {
        const PlanRow &row = *l.row;
        const NetParamsCommand &c = l.command;
        const QString at = QStringLiteral("%1:%2").arg(c.address.text()).arg(c.port);
        // The port is blamed when it is the one of the two that the row changed; otherwise the ip
        // is, even if the row changed neither.
        const int addressColumn = row.changes.contains(Column::kIp) || !row.changes.contains(Column::kPort)
                                      ? Column::kIp
                                      : Column::kPort;
        // Needed for the warning about a shared host alone: readers that already answer at one
        // address on different ports are not complained of. The exact clash below is reported even
        // when this row changed nothing, because an earlier row may have moved its reader onto
        // this one's address.
        const bool addressChanged = row.changes.contains(Column::kIp) || row.changes.contains(Column::kPort);
        if (const PlanRow *other = addresses.value(at)) {
            faults << PlanFault{plan.where(row, addressColumn), at,
                                Ctl::both("%1 leaves another reader at this address and port too")
                                    .arg(plan.where(*other)),
                                false, row.line};
        } else {
            addresses.insert(at, &row);
            if (const PlanRow *other = hosts.value(c.address.value()); other && addressChanged)
                faults << PlanFault{plan.where(row, addressColumn), at,
                                    Ctl::both("%1 leaves another reader at this address, on another port: two "
                                              "devices at one address clash, unless they are one host's")
                                        .arg(plan.where(*other)),
                                    true, row.line};
            // Inserting replaces the earlier entry, so with three readers at one address on three
            // ports, the third warning names the second row.
            hosts.insert(c.address.value(), &row);
            // Looks for a reader no row names that already sits at this exact address and port.
            // Readers the plan names are skipped, as their old addresses may be given up.
            for (int i = 0; i < found.size(); ++i) {
                const DeviceInfoReport &f = found.at(i);
                if (moved.at(i) || f.address != c.address || f.port != c.port)
                    continue;
                faults << PlanFault{plan.where(row, addressColumn), at,
                                    Ctl::both("held by the reader %1 (device %2), which the plan does not move away")
                                        .arg(factorySerialText(f), deviceNumberText(f.deviceNo)),
                                    false, row.line};
                break;
            }
        }
        // Compares the planned readers with each other, including those that keep their number.
        // The first row stays in the table, so each later duplicate names that same row.
        if (const PlanRow *other = devices.value(c.deviceNo)) {
            if (!options.allowDuplicateDevice)
                faults << PlanFault{plan.where(row, Column::kDeviceNo), l.record.fields().at(Column::kDeviceNo),
                                    Ctl::both("%1 gives this device number too (--allow-duplicate-device if meant)")
                                        .arg(plan.where(*other)),
                                    true, row.line};
        } else {
            devices.insert(c.deviceNo, &row);
        }
    }
    return faults;
}
