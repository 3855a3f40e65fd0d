#pragma once
// The asset hash's reader/writer spin lock: two counters changed with locked instructions and
// polled with a yield. Readers never back off; the writer runs at normal priority at least
// while it holds the lock.

void DB_LockRead();
void DB_UnlockRead();
void DB_LockWrite();
void DB_UnlockWrite();
// Drops the writer lock and raises a fatal error (errors under the lock must not keep it).
[[noreturn]] void DB_FatalUnderWriteLock(const char* format, ...) __attribute__((format(printf, 1, 2)));
