// The raw command line and the unattended switch.
#include "core/startup.h"
#include "core/strings.h"

namespace {
// Holds a bounded copy of the command line; unattended mode comes from either the flag or that
// text.
char s_rawCommandLine[COMMAND_LINE_SIZE];
bool s_unattended;
}  // namespace

void Com_SetCommandLine(const char* text) { I_CopyTerminated(s_rawCommandLine, text ? text : "", sizeof(s_rawCommandLine)); }
const char* Com_GetCommandLine() { return s_rawCommandLine; }

void Sys_SetUnattended() { s_unattended = true; }
// Searched on each call, so a later command line counts too.
bool Sys_IsUnattended() { return s_unattended || I_FindNoCase(s_rawCommandLine, "+unattended"); }
