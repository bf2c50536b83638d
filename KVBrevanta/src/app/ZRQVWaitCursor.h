#pragma once
// The wait cursor over the whole program for as long as the guard lives: for commands that hold
// the GUI thread while they wait for the controller (several exchanges, a flash store, a
// calibration). Guards nest; each one takes back only its own cursor.

class ZRQVWaitCursor {
  public:
    ZRQVWaitCursor();
    ~ZRQVWaitCursor();
    ZRQVWaitCursor(const ZRQVWaitCursor&) = delete;
    ZRQVWaitCursor& operator=(const ZRQVWaitCursor&) = delete;
};
