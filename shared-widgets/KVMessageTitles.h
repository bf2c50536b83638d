#pragma once
// The titles of the program's message boxes, in the interface language. One place for them: a
// box titled in a language the operator did not choose reads as a stray from another program.

#include <QString>

class KVMessageTitles {
  public:
    // "警告": the box refuses or reports a failure.
    static QString warning();
    // "提示": the box tells or asks something.
    static QString information();
};
