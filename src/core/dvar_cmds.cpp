// The console face of dvars (set, seta, reset, toggle, setfromdvar and the bare dvar line)
// and the builders that publish dvars to clients (info strings, configuration keys).
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/info_string.h"
#include "core/print.h"
#include "core/strings.h"
#include "server/sv_configstring_keys.h"

namespace {
constexpr size_t JOIN_BUFFER_SIZE = 4096;
// JoinArgs counts one separator for each word and stops once the count reaches this limit, so the
// joined text stays within JOIN_BUFFER_SIZE with room for its terminator.
constexpr size_t JOIN_LIMIT = 4094;

// True between Dvar_BeginArchiveScripts and Dvar_EndArchiveScripts. Only then does seta mark dvars
// for archiving; at other times it acts as plain set.
bool s_archiveWindow;
// Dvar_InfoString and Dvar_InfoStringLarge return pointers to these buffers, so a result lasts
// only until the next call of the same function.
char s_infoString[MAX_INFO_STRING];
char s_infoStringLarge[BIG_INFO_STRING];

CmdRecord s_toggleRecord;
CmdRecord s_togglePrintRecord;
CmdRecord s_setRecord;
CmdRecord s_setaRecord;
CmdRecord s_resetRecord;
CmdRecord s_setFromDvarRecord;

// Names seta may change inside the archive window although their dvars are external and carry no
// DVAR_ARCHIVE flag yet.
const char* const s_setaAcceptedExternals[] = {"cl_freelook", "cl_mouseAccel", "m_filter",
                                               "m_pitch",     "sensitivity",   "ui_mousePitch"};

// Joins the arguments from start onwards with single spaces; out must hold JOIN_BUFFER_SIZE bytes.
// For "set x 1 2 3" a start of 2 gives "1 2 3", and a start past the last argument gives an empty
// text. A word that reaches the limit is dropped whole, along with all words after it.
void JoinArgs(int32_t start, char* out) {
  out[0] = 0;
  size_t total = 0;
  int32_t argc = Cmd_Argc();
  for (int32_t i = start; i < argc; ++i) {
    const char* word = Cmd_Argv(i);
    total += std::strlen(word) + 1;
    if (total >= JOIN_LIMIT) break;
    I_strncat(out, JOIN_BUFFER_SIZE, word);
    if (i != argc - 1) I_strncat(out, JOIN_BUFFER_SIZE, " ");
  }
}

bool IsAcceptedExternal(const char* name) {
  for (const char* accepted : s_setaAcceptedExternals)
    if (I_CompareNoCase(name, accepted) == 0) return true;
  return false;
}

void ToggleWithoutSequence(const Dvar* dvar) {
  switch (dvar->type) {
    case DVAR_TYPE_BOOL:
      Dvar_SetBoolWithSource(dvar, !dvar->current.enabled, DVAR_SOURCE_EXTERNAL);
      return;
    case DVAR_TYPE_FLOAT: {
      float v = dvar->current.value;
      float min = dvar->domain.value.min;
      float max = dvar->domain.value.max;
      float next;
      // A range that holds both 0 and 1 toggles between those two, and other ranges toggle between
      // their ends. In 0..10 a value of 5 goes to 0 and then to 1; in 2..8 it goes to 2 and then
      // to 8.
      if (min <= 0.0f && max >= 1.0f)
        next = v == 0.0f ? 1.0f : 0.0f;
      else
        next = v == min ? max : min;
      Dvar_SetFloatWithSource(dvar, next, DVAR_SOURCE_EXTERNAL);
      return;
    }
    case DVAR_TYPE_INT: {
      int32_t v = dvar->current.integer;
      int32_t min = dvar->domain.integer.min;
      int32_t max = dvar->domain.integer.max;
      int32_t next;
      if (min < 1 && max > 0)
        next = v == 0 ? 1 : 0;
      else
        next = v == min ? max : min;
      Dvar_SetIntWithSource(dvar, next, DVAR_SOURCE_EXTERNAL);
      return;
    }
    case DVAR_TYPE_ENUM: {
      int32_t count = dvar->domain.enumeration.stringCount;
      // An enum without entries has nothing to step to, and the remainder below would divide by
      // zero.
      if (count <= 0) return;
      int32_t index = dvar->current.integer;
      // The sum is widened so that an index of INT32_MAX cannot overflow. A remainder keeps the
      // sign of its dividend, so a negative index needs the correction below: with 3 entries, -5
      // gives -4 % 3 = -1, which becomes 2. The last index, 2, wraps to 0.
      int32_t next = static_cast<int32_t>((static_cast<int64_t>(index) + 1) % count);
      if (next < 0) next += count;
      Dvar_SetIntWithSource(dvar, next, DVAR_SOURCE_EXTERNAL);
      return;
    }
    default:
      Dvar_Print(dvar, CON_CHANNEL_DONTFILTER, "'toggle' with no arguments makes no sense for dvar '%s'\n",
                 dvar->name);
      return;
  }
}

// For an enum, a value written as an index compares as the text of that entry.
const char* SequenceValueText(const Dvar* dvar, const char* value) {
  if (dvar->type != DVAR_TYPE_ENUM) return value;
  const char* entry = Dvar_IndexStringToEnumString(dvar, value);
  return entry[0] ? entry : value;
}

// With a value sequence, finds the current value in it and sets the one that follows. For the
// values 1 2 5, a current 2 becomes 5, and 5 becomes 1. The first match wins, so a value repeated
// in the sequence always leads to the successor of its first place.
void Toggle() {
  int32_t argc = Cmd_Argc();
  if (argc < 2) {
    Com_PrintToChannel(CON_CHANNEL_DONTFILTER, "USAGE: %s <variable> <optional value sequence>\n", Cmd_Argv(0));
    return;
  }
  const Dvar* dvar = Dvar_Find(Cmd_Argv(1));
  if (!dvar) return;
  if (argc == 2) {
    ToggleWithoutSequence(dvar);
    return;
  }
  char current[2048];
  I_CopyTerminated(current, Dvar_CurrentToString(dvar), sizeof(current));
  // The first value is the answer both when nothing matches and when the last value is current,
  // which is why the loop need not test the last one.
  const char* next = Cmd_Argv(2);
  for (int32_t i = 2; i + 1 < argc; ++i) {
    if (I_CompareNoCase(current, SequenceValueText(dvar, Cmd_Argv(i))) == 0) {
      next = Cmd_Argv(i + 1);
      break;
    }
  }
  Dvar_SetFromConsole(dvar->name, next);
}

// The callbacks given to Dvar_ForEach are plain function pointers and capture nothing, so their
// settings travel through the user pointer in this struct or in ConfigKeys.
struct InfoBuild {
  char* buffer;
  uint32_t mask;
  bool big;
};

struct ConfigKeys {
  int32_t first;
  int32_t count;
  uint32_t mask;
};
}  // namespace

void Dvar_AddCommands() {
  Cmd_LinkCommand("toggle", Dvar_ToggleCommand, &s_toggleRecord);
  Cmd_LinkCommand("togglep", Dvar_TogglePrintCommand, &s_togglePrintRecord);
  Cmd_LinkCommand("set", Dvar_SetCommand, &s_setRecord);
  Cmd_LinkCommand("seta", Dvar_SetaCommand, &s_setaRecord);
  Cmd_LinkCommand("reset", Dvar_ResetCommand, &s_resetRecord);
  Cmd_LinkCommand("setfromdvar", Dvar_SetFromDvarCommand, &s_setFromDvarRecord);
}

void Dvar_BeginArchiveScripts() { s_archiveWindow = true; }
void Dvar_EndArchiveScripts() { s_archiveWindow = false; }

// Returns 0 when the first word names no dvar, so the caller can tell that the line was not
// handled, and 1 otherwise. A lone name prints the dvar; further words are joined and set as its
// value.
int32_t Dvar_Command() {
  const Dvar* dvar = Dvar_Find(Cmd_Argv(0));
  if (!dvar) return 0;
  if (Cmd_Argc() == 1) {
    char current[2048];
    I_CopyTerminated(current, Dvar_CurrentToString(dvar), sizeof(current));
    // The latched value and the domain follow only if Dvar_Print reports success, so a dvar whose
    // value is withheld does not show them either.
    if (Dvar_Print(dvar, CON_CHANNEL_DONTFILTER, "\"%s\" is: \"%s^7\" default: \"%s^7\"\n", dvar->name, current,
                   Dvar_ResetToString(dvar))) {
      if (Dvar_HasLatchedValue(dvar))
        Com_PrintToConsole(CON_CHANNEL_DONTFILTER, "latched: \"%s\"\n", Dvar_LatchedToString(dvar));
      Dvar_PrintDomain(static_cast<DvarType>(dvar->type), dvar->domain);
    }
    return 1;
  }
  char joined[JOIN_BUFFER_SIZE];
  JoinArgs(1, joined);
  Dvar_SetFromConsole(dvar->name, joined);
  return 1;
}

void Dvar_SetCommand() {
  if (Cmd_Argc() < 3) {
    Com_PrintToChannel(CON_CHANNEL_DONTFILTER, "USAGE: set <variable> <value>\n");
    return;
  }
  const char* name = Cmd_Argv(1);
  // Setting an unknown name creates a dvar, so the name is checked first; a bad one is dropped
  // without a message.
  if (!Dvar_IsValidName(name)) return;
  char joined[JOIN_BUFFER_SIZE];
  JoinArgs(2, joined);
  Dvar_SetFromConsole(name, joined);
}

void Dvar_SetaCommand() {
  if (!s_archiveWindow) {
    Dvar_SetCommand();
    return;
  }
  if (Cmd_Argc() < 3) {
    Com_PrintToChannel(CON_CHANNEL_DONTFILTER, "USAGE: seta <variable> <value>\n");
    return;
  }
  const char* name = Cmd_Argv(1);
  const Dvar* dvar = Dvar_Find(name);
  // Inside the window an existing dvar without the archive flag is refused if it is internal, or
  // if it is external and not on the accepted list. An unknown name passes and is created by the
  // set below.
  if (dvar && !(dvar->flags & DVAR_ARCHIVE)) {
    if (!(dvar->flags & DVAR_EXTERNAL)) {
      Dvar_Print(dvar, CON_CHANNEL_DONTFILTER, "Command \"%s\" tried to modify non-archive internal dvar \"%s\".\n",
                 Cmd_Argv(0), dvar->name);
      return;
    }
    if (!IsAcceptedExternal(name)) {
      Dvar_Print(dvar, CON_CHANNEL_DONTFILTER, "Command \"%s\" tried to modify non-archive external dvar \"%s\".\n",
                 Cmd_Argv(0), dvar->name);
      return;
    }
  }
  Dvar_SetCommand();
  // Looked up again because the set may just have created the dvar. Configuration dvars keep their
  // flags and are not marked for archiving.
  dvar = Dvar_Find(name);
  if (dvar && !(dvar->flags & DVAR_CONFIG)) Dvar_AddFlags(dvar, DVAR_ARCHIVE);
}

void Dvar_ResetCommand() {
  if (Cmd_Argc() != 2) {
    Com_PrintToChannel(CON_CHANNEL_DONTFILTER, "USAGE: reset <variable>\n");
    return;
  }
  const Dvar* dvar = Dvar_Find(Cmd_Argv(1));
  if (dvar) Dvar_Reset(dvar, DVAR_SOURCE_EXTERNAL);
}

void Dvar_ToggleCommand() { Toggle(); }
void Dvar_TogglePrintCommand() { Toggle(); }

void Dvar_SetFromDvarCommand() {
  if (Cmd_Argc() != 3) {
    Com_PrintToChannel(CON_CHANNEL_DONTFILTER, "USAGE: setfromdvar <dest_dvar> <source_dvar>\n");
    return;
  }
  const Dvar* source = Dvar_Find(Cmd_Argv(2));
  if (!source) return;
  // The value travels as text, so the two dvars may differ in type. The copy keeps it steady while
  // the destination is being set, even if both names are the same.
  char text[2048];
  I_CopyTerminated(text, Dvar_CurrentToString(source), sizeof(text));
  Dvar_SetFromConsole(Cmd_Argv(1), text);
}

const char* Dvar_InfoString(uint32_t mask) {
  s_infoString[0] = 0;
  InfoBuild build{s_infoString, mask, false};
  Dvar_ForEach(
      [](const Dvar* dvar, void* user) {
        auto* b = static_cast<InfoBuild*>(user);
        // One shared bit is enough: a mask of DVAR_CODEINFO | DVAR_SERVERINFO takes dvars that
        // have either flag.
        if (dvar->flags & b->mask) Info_SetValue(b->buffer, dvar->name, Dvar_CurrentToString(dvar));
      },
      &build);
  return s_infoString;
}

const char* Dvar_InfoStringLarge(uint32_t mask) {
  s_infoStringLarge[0] = 0;
  InfoBuild build{s_infoStringLarge, mask, true};
  Dvar_ForEach(
      [](const Dvar* dvar, void* user) {
        auto* b = static_cast<InfoBuild*>(user);
        if (dvar->flags & b->mask) Info_SetValue_Big(b->buffer, dvar->name, Dvar_CurrentToString(dvar));
      },
      &build);
  return s_infoStringLarge;
}

// Hands each matching dvar to the server's configstring keys one by one, within the given range,
// instead of building a single text.
void Dvar_PublishConfigKeys(int32_t firstConfigstring, int32_t configstringCount, uint32_t mask) {
  ConfigKeys keys{firstConfigstring, configstringCount, mask};
  Dvar_ForEach(
      [](const Dvar* dvar, void* user) {
        auto* k = static_cast<ConfigKeys*>(user);
        if (dvar->flags & k->mask) SV_SetConfigValueForKey(k->first, k->count, dvar->name, Dvar_CurrentToString(dvar));
      },
      &keys);
}
