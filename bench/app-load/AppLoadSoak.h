#pragma once
// Soak run of the desktop program: eight controllers stream for minutes into the measure page
// with eight sub-windows and the multi-device recorder, while
//   - the last controller falls silent for 6 s in every minute (the heartbeat finds it lost)
//     and is connected again by a click once it speaks;
//   - every second minute a search runs (it stops the acquisition, which is started again);
//   - every second minute, between the searches, the operator goes to the device page, edits
//     a parameter of the current controller, looks through the parameter tabs and comes back;
//   - the recording is started anew every minute (the closed files are counted and removed,
//     so the disk holds one minute of data).
// Every 10 s it prints resident memory, threads, descriptors and the rows so far, and what the
// allocator holds, uses and keeps free beside the SDK rings' written part (before and after
// each search and page trip too); at the end
// the stalls (streaming apart from the search and the page trips), the rows of the controllers
// never silenced against what they sent, and the spread of memory, threads and descriptors
// after the first minute, and what malloc_trim gives back of the memory the allocator keeps.
// The program records what it reads while a recording is on: the rows it reads between a
// recording's stop and the next one's start are counted apart, as read between two recordings,
// not as lost.

#include <QString>

#include <set>

class MachinePauseWatch;

// keepFolder: when not empty, the recordings go there and stay (to look for gaps in the sample
// numbers afterwards); otherwise into workFolder, removed as they close.
int runSoak(double minutes, const QString& workFolder, const QString& keepFolder,
            const std::set<int>& simulatorThreads, const MachinePauseWatch& pauses);
