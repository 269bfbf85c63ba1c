// What the listener and the senders ask the window to show: the window event
// codes, and the pending log line among them.
#pragma once

enum WindowEvent {
    kEventTarget = 1,       // sender "address:port" into the target field
    kEventLog = 2,          // a line for the message log
    kEventDeviceRow = 3,    // a device record: a new row of the device table
    kEventDeviceNumber = 4, // five digits into the device number field
    kEventSectorData = 5,   // a hex dump into the sector data field
};
// The code of a pending log line among the window events.
constexpr int kPendingLine = 0;
