// The host's command-line key table.
#include "dedicated/ds_command_line.h"

#include <cstdio>
#include <cstring>

#include "core/print.h"
#include "core/strings.h"
#include "dedicated/dedicated.h"
#include "platform/atomic.h"

namespace {

struct DSCommandLineRow {
  const char* key;
  char value[DS_COMMAND_LINE_VALUE_SIZE];
};

// Set by the first DS_GetDcid call that finds no number; DS_ClearCommandLine sets it back, so the
// warning can print again.
volatile int32_t s_dcidWarned;

// Rows are indexed by DSCommandLineKey, so a key added or moved here has to change place in the
// enum too.
DSCommandLineRow s_rows[DS_COMMAND_LINE_KEY_COUNT] = {
    {"serverid", {}}, {"titleid", {}}, {"env", {}},        {"authAddr", {}}, {"lsgAddr", {}},  {"clientPlatform", {}},
    {"pingServer", {}}, {"dcid", {}}, {"hwid", {}},       {"parklist", {}}, {"nodump", {}},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The row whose key followed by ':' starts the word, or -1.
int32_t RowForWord(const char* word, size_t length) {
  for (int32_t row = 0; row < DS_COMMAND_LINE_KEY_COUNT; ++row) {
    size_t keyLength = std::strlen(s_rows[row].key);
    // The length test keeps the colon inside the word. A bare "serverid" is no match, while
    // "serverid:" matches with an empty value, which then reads as not given.
    if (length > keyLength && !std::strncmp(word, s_rows[row].key, keyLength) && word[keyLength] == ':') return row;
  }
  return -1;
}

// A number read the way "%d" reads it; false when the text holds none.
bool ReadNumber(const char* text, int32_t* out) { return *text && std::sscanf(text, "%d", out) == 1; }

}  // namespace

// Takes each known key:value word out of the caller's buffer in place and leaves unknown words in
// it. A key given twice keeps its last value.
void DS_ParseCommandLine(char* commandLine) {
  char* p = commandLine;
  while (*p) {
    while (*p && IsSpace(*p)) ++p;
    if (!*p) break;
    char* word = p;
    while (*p && !IsSpace(*p)) ++p;
    size_t length = static_cast<size_t>(p - word);
    int32_t row = RowForWord(word, length);
    if (row < 0) continue;
    size_t keyLength = std::strlen(s_rows[row].key);
    size_t valueLength = length - keyLength - 1;
    // The longest value taken has 254 characters. For "serverid:42" the word length is 11 and the
    // key length 8, so 2 characters are copied.
    if (valueLength >= DS_COMMAND_LINE_VALUE_SIZE - 1) continue;  // too long: ignored and kept
    std::memcpy(s_rows[row].value, word + keyLength + 1, valueLength);
    s_rows[row].value[valueLength] = 0;
    // The rest of the line moves up over the word.
    std::memmove(word, p, std::strlen(p) + 1);
    // Scanning resumes at the word's old place, where the rest of the line now starts; going on
    // from p would skip text that has moved up.
    p = word;
  }
  size_t lead = 0;
  while (commandLine[lead] == ' ') ++lead;
  if (lead) std::memmove(commandLine, commandLine + lead, std::strlen(commandLine + lead) + 1);
}

const char* DS_GetCommandLineValue(int32_t row) {
  if (row < 0 || row >= DS_COMMAND_LINE_KEY_COUNT) return "";
  return s_rows[row].value;
}

const char* DS_GetCommandLineValueByKey(const char* key) {
  for (const DSCommandLineRow& row : s_rows)
    if (!std::strcmp(row.key, key)) return row.value;
  return "";
}

void DS_ClearCommandLine() {
  for (DSCommandLineRow& row : s_rows) row.value[0] = 0;
  Plat_AtomicStore32(&s_dcidWarned, 0);
}

bool DS_HasServerId() { return s_rows[DS_COMMAND_LINE_SERVER_ID].value[0] != 0; }

int32_t DS_GetServerId() {
  int32_t n = 0;
  // A given but non-numeric id yields 0 here, although DS_HasServerId reports it as present.
  return ReadNumber(s_rows[DS_COMMAND_LINE_SERVER_ID].value, &n) ? n : 0;
}

int32_t DS_GetHwid() {
  int32_t n = 0;
  return ReadNumber(s_rows[DS_COMMAND_LINE_HWID].value, &n) ? n : 0;
}

int32_t DS_GetDcid() {
  int32_t n = 0;
  if (ReadNumber(s_rows[DS_COMMAND_LINE_DCID].value, &n)) return n;
  // Asked for every frame and every status record: the warning is printed once.
  if (Plat_AtomicExchange32(&s_dcidWarned, 1) == 0)
    Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER, "!!!!!!! NO DCID SUPPLIED - No-one will connect to us !!!!!!!\n");
  return 0;
}

int32_t DS_GetParklistPort() {
  int32_t n = 0;
  if (ReadNumber(s_rows[DS_COMMAND_LINE_PARKLIST].value, &n)) return n;
  Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER, "No parklist supplied - defaulting to %d\n", DS_DEFAULT_PARKLIST_PORT);
  return DS_DEFAULT_PARKLIST_PORT;
}

bool DS_IsPingEchoMode() { return s_rows[DS_COMMAND_LINE_PING_SERVER].value[0] != 0; }

bool DS_IsCrashDumpEnabled() {
  int32_t n = 0;
  // Dumps stay on unless nodump holds a non-zero number: nodump:1 turns them off, nodump:0 or
  // nodump:yes does not.
  return !(ReadNumber(s_rows[DS_COMMAND_LINE_NODUMP].value, &n) && n != 0);
}

// Stored as text, the form the command line leaves, so DS_GetDcid parses it the same way.
void DS_SetDcidValue(int32_t n) {
  Com_FormatInto(s_rows[DS_COMMAND_LINE_DCID].value, DS_COMMAND_LINE_VALUE_SIZE, "%d", n);
}

void DS_SetParklistValue(int32_t n) {
  Com_FormatInto(s_rows[DS_COMMAND_LINE_PARKLIST].value, DS_COMMAND_LINE_VALUE_SIZE, "%d", n);
}
