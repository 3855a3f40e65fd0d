#pragma once
// Recovery from an error on the main thread and the server-halt helpers it shares with the
// server's kill and restart paths.
#include <cstdint>

void Com_RecoverFromError();
void Com_HaltServerThread();
void Com_ShutdownServer(const char* reason);
void Com_ResetAfterServerShutdown();
void Com_RegisterErrorDvars(const char* message, const char* title);
// The frequent-error rule's state (tests).
int32_t Com_GetFrequentErrorCount();
void Com_ResetFrequentErrorsForTest();
