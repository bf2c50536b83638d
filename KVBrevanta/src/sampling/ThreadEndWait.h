#pragma once

class QThread;

// Waits until thread has ended. On the GUI thread it keeps processing events meanwhile: a
// sampling thread may be waiting a moment for the GUI thread to take what it handed over for
// display, which only the GUI thread's event loop does. Mouse and key input stays queued during the
// wait, so a click while the window shuts a thread down cannot re-enter a slot half-way through.
// False when timeoutMs (negative: no limit) passed first.
bool waitForThreadEnd(QThread& thread, int timeoutMs);
