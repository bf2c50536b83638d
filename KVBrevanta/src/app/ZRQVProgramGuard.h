#pragma once
// Single-instance guard. A running copy holds an exclusive lock on a file named after the key in
// the user's runtime folder (XDG_RUNTIME_DIR); the system drops the lock when the process ends
// however it ends, so a crashed copy never blocks the next start.

#include <QString>

// Name of the lock of a key: "<key>-very-long-variable-name-to-avoid-duplicate-anonymous-app-
// share-mem".
QString programGuardName(const QString& key);

// Full path of the lock file of a key.
QString programGuardPath(const QString& key);

// True when start-up may go on: when "program_uniqueness_check_disable.ini" exists in the working
// directory, when this process now holds the lock (kept until it ends), or when another copy
// holds it and the user does not choose "取消" in the box that asks question.
bool checkProgramUniqueness(const QString& key, const QString& question);
