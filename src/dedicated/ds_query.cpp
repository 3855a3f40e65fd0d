// The query port: the access word, the request check and the six replies.
#include "dedicated/ds_query.h"

#include <cstdio>
#include <cstring>

#include "core/build_info.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/info_string.h"
#include "core/patch_fetch.h"
#include "core/strings.h"
#include "core/threads.h"
#include "dedicated/dedicated.h"
#include "dedicated/ds_build_number.h"
#include "dedicated/ds_command_line.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_log.h"
#include "dedicated/ds_perf.h"
#include "dedicated/ds_ping_echo.h"
#include "dedicated/ds_slots.h"
#include "net/msg.h"
#include "net/net_address_resolve.h"
#include "net/net_udp.h"
#include "server/sv_client.h"
#include "ui/playlist_version.h"

namespace {

constexpr uint32_t kQueryDvarFlags = DVAR_CONFIG | DVAR_WRITEPROTECTED;
// The player list's own limit; the reply buffer is the tighter one.
constexpr int32_t kPlayerListLimit = 131072;

using QueryHandler = bool (*)(const NetAddress* from, NetMsg* payload);

// DS_RegisterQueryDvars fills this and DS_HandleQueryPacket reads it. The handlers are indexed by
// the request's command byte, and the word is eight raw bytes padded with zeros, without a
// terminator.
struct QueryPort {
  bool registered;
  uint8_t word[DS_QUERY_WORD_SIZE];
  QueryHandler handlers[QUERY_KIND_COUNT];
} s_query;

// The reply kind is 100 plus the command, so a ping request (3) is answered with 103. The result
// tells whether the whole datagram went out; the handlers ignore it, because a request counts as
// handled whether or not its reply was sent.
bool Reply(const NetAddress* to, int32_t command, const uint8_t* payload, int32_t length) {
  return DS_SendQueryReply(payload, length, DS_QUERY_REPLY_KIND_BASE + command, to);
}

// The length includes the terminating zero, so the receiver gets a complete C string.
bool ReplyText(const NetAddress* to, int32_t command, const char* text) {
  return Reply(to, command, reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)) + 1);
}

// Sixteen characters hold any int32: the longest, -2147483648, takes 11 and a terminator.
void SetInt(char* info, const char* key, int32_t value) {
  char text[16];
  Com_FormatInto(text, sizeof(text), "%i", value);
  Info_SetValue(info, key, text);
}

const char* ServerIdText() {
  const char* id = DS_GetCommandLineValue(DS_COMMAND_LINE_SERVER_ID);
  return id[0] ? id : "<noid>";
}

// The keys the info and status replies share, in their order.
void SetCommonKeys(char* info) {
  SetInt(info, "party_maxplayers", Dvar_GetIntByName("sv_maxclients"));
  Info_SetValue(info, "g_gametype", Dvar_GetStringByName("ui_gametype"));
  Info_SetValue(info, "mapname", Dvar_GetStringByName("ui_mapname"));
  SetInt(info, "protocol", DS_QUERY_PROTOCOL);
}

// The build id is the CRC-32 of the build's time and date text. It is printed unsigned, so values
// with the top bit set do not come out negative.
bool QueryInfo(const NetAddress* from, NetMsg*) {
  char info[MAX_INFO_STRING] = "";
  SetCommonKeys(info);
  SetInt(info, "build", DS_GetBuildNumber());
  const char* buildText = Com_GetBuildTimeAndDate();
  char crc[16];
  Com_FormatInto(crc, sizeof(crc), "%u", Com_Crc32(buildText, std::strlen(buildText)));
  Info_SetValue(info, "buildid", crc);
  SetInt(info, "clientCount", DS_CountConnectedMembers());
  Info_SetValue(info, "serverid", ServerIdText());
  ReplyText(from, QUERY_INFO, info);
  return true;
}

bool QueryStatus(const NetAddress* from, NetMsg*) {
  char info[MAX_INFO_STRING] = "";
  SetCommonKeys(info);
  SetInt(info, "clientCount", DS_CountConnectedMembers());
  Info_SetValue(info, "playlist", Dvar_GetStringByName("playlistAggrFilename"));
  SetInt(info, "playlist_version", Playlist_GetVersion());
  Info_SetValue(info, "clientplatform", "xb3");
  Info_SetValue(info, "serverid", ServerIdText());
  SetInt(info, "uptime", Sys_Milliseconds());
  // The cast keeps the low 16 bits as a signed number: a version of 40000 is reported as -25536.
  SetInt(info, "ffotd", static_cast<int16_t>(Com_GetFFotDVersionReported()));
  ReplyText(from, QUERY_STATUS, info);
  return true;
}

bool QueryPlayers(const NetAddress* from, NetMsg*) {
  // Without a running server the request still counts as handled, but nothing is sent.
  if (!Dvar_GetBoolByName("sv_running")) return true;
  // Static storage keeps the 8 KB off the stack, and one buffer per thread keeps two threads from
  // writing over each other's list.
  static thread_local char lines[DS_QUERY_REPLY_SIZE];
  // The reply's header shares the buffer with the lines.
  const int32_t capacity = DS_QUERY_REPLY_SIZE - 5 < kPlayerListLimit ? DS_QUERY_REPLY_SIZE - 5 : kPlayerListLimit;
  int32_t total = 0;
  bool inGame = DS_IsInGame();
  for (int32_t i = 0; i < SV_MAX_CLIENTS; ++i) {
    const ServerClient* client = SV_GetClient(i);
    if (client->state < 3) continue;
    char name[SV_NAME_SIZE];
    I_CopyTerminated(name, client->name, sizeof(name));
    char line[160];
    int32_t n;
    // In a game the team, score and deaths come from the slot registry, under the same index as
    // the client. Outside one, every line carries team 3 and zeros, and just the ping and name are
    // the client's own.
    if (inGame)
      n = Com_FormatInto(line, sizeof(line), "%i %i %i %i %i %i %i \"%s\"\n", DSGame_GetSlotTeam(i), 1,
                         DSGame_GetSlotScore(i), 0, 0, DSGame_GetSlotDeaths(i), client->ping, name);
    else
      n = Com_FormatInto(line, sizeof(line), "%i %i %i %i %i %i %i \"%s\"\n", 3, 1, 0, 0, 0, 0, client->ping, name);
    // The list is cut between lines, never inside one: the first line that would pass the capacity
    // (8192 - 5 = 8187 bytes) ends it, and the lines before it are still sent.
    if (n <= 0 || total + n > capacity) break;
    std::memcpy(lines + total, line, static_cast<size_t>(n));
    total += n;
  }
  // The lines go out without a terminating zero, since the copies leave it behind. An empty list
  // sends no reply.
  if (total > 0) Reply(from, QUERY_PLAYERS, reinterpret_cast<const uint8_t*>(lines), total);
  return true;
}

bool QueryPing(const NetAddress* from, NetMsg* payload) {
  // A missing byte reads as -1, which is the 0xFF the reply carries for it. The four reads are
  // spelled out: the optimiser, unrolling a loop over the inlined read, saw stores past the end.
  const uint8_t echo[4] = {static_cast<uint8_t>(Msg_ReadByte(payload)), static_cast<uint8_t>(Msg_ReadByte(payload)),
                           static_cast<uint8_t>(Msg_ReadByte(payload)), static_cast<uint8_t>(Msg_ReadByte(payload))};
  Reply(from, QUERY_PING, echo, 4);
  return true;
}

bool QueryBinaryStatus(const NetAddress* from, NetMsg* payload) {
  Msg_ReadLong(payload);
  uint8_t record[DS_BINARY_STATUS_SIZE];
  DS_WriteBinaryStatus(record);
  Reply(from, QUERY_BINARY_STATUS, record, DS_BINARY_STATUS_SIZE);
  return true;
}

bool QueryClientIds(const NetAddress* from, NetMsg*) {
  // Eight bytes for each possible client, so a full server fills the buffer exactly.
  uint8_t ids[SV_MAX_CLIENTS * 8];
  NetMsg msg{};
  Msg_Init(&msg, ids, sizeof(ids));
  for (int32_t i = 0; i < SV_MAX_CLIENTS; ++i)
    if (SV_GetClient(i)->state > 2) Msg_WriteInt64(&msg, static_cast<int64_t>(DSGame_GetSlotXuid(i)));
  if (msg.curSize > 0) Reply(from, QUERY_CLIENT_IDS, ids, msg.curSize);
  return true;
}

// Must run after query_challenge is defined, as it reads that value. A configured word takes
// precedence, and the word file is then neither read nor made.
void TakeAccessWord() {
  const char* configured = Dvar_GetStringByName("query_challenge");
  // The request check compares all eight bytes, so the unused tail has to be a known value: a
  // configured "abc" is stored as those three letters and five zeros, and a request must carry the
  // same padding.
  std::memset(s_query.word, 0, sizeof(s_query.word));
  if (configured && configured[0]) {
    // The word is a fixed field, not a terminated text.
    std::memcpy(s_query.word, configured, strnlen(configured, DS_QUERY_WORD_SIZE));
    return;
  }
  // No word is built in: without a configured one the server keeps its own, which the
  // operator reads from the file (the log names the file, never the word).
  char word[DS_QUERY_WORD_SIZE + 1];
  char path[1024];
  if (!DS_LoadOrCreateQueryWord(DS_QueryWordFolder(), word, path, sizeof(path)))
    Sys_Error("query_challenge is invalid: no query access word could be kept in '%s'\n", path);
  // The terminator is left out. A word from the file that is shorter than eight characters arrives
  // already padded with zeros.
  std::memcpy(s_query.word, word, DS_QUERY_WORD_SIZE);
  DS_Log("info", __func__, "Query access word is kept in '%s'\n", path);
}

}  // namespace

// The registered flag is set last: until the word and the handler table are in place,
// DS_HandleQueryPacket refuses every packet.
void DS_RegisterQueryDvars() {
  Dvar_DefineInt("query_port", 27015, 0, 65535, kQueryDvarFlags, "Query Port");
  Dvar_DefineString("query_address", "localhost", kQueryDvarFlags, "Query IP Address");
  Dvar_DefineString("query_challenge", "", kQueryDvarFlags, "Query Challenge");
  TakeAccessWord();
  s_query.handlers[QUERY_INFO] = QueryInfo;
  s_query.handlers[QUERY_STATUS] = QueryStatus;
  s_query.handlers[QUERY_PLAYERS] = QueryPlayers;
  s_query.handlers[QUERY_PING] = QueryPing;
  s_query.handlers[QUERY_BINARY_STATUS] = QueryBinaryStatus;
  s_query.handlers[QUERY_CLIENT_IDS] = QueryClientIds;
  s_query.registered = true;
}

// Tests the form alone, neither the access word nor whether the command exists. Four 0xFF bytes
// followed by 9 pass here, yet DS_HandleQueryPacket refuses them because 9 is not below
// QUERY_KIND_COUNT.
bool DS_IsQueryDatagram(const uint8_t* bytes, int32_t length) {
  if (length < 5 || !bytes) return false;
  for (int32_t i = 0; i < 4; ++i)
    if (bytes[i] != 0xFF) return false;
  return bytes[4] < 0x20;
}

// The checks run from form to access word to command, and a handler sees just the payload behind
// the 13-byte header (4 + 1 + 8). A request of exactly 13 bytes is valid and has an empty payload.
bool DS_HandleQueryPacket(const NetAddress* from, const uint8_t* bytes, int32_t length) {
  if (!s_query.registered || !bytes || length < DS_QUERY_HEADER_SIZE) return false;
  for (int32_t i = 0; i < 4; ++i)
    if (bytes[i] != 0xFF) return false;
  if (std::memcmp(bytes + 5, s_query.word, DS_QUERY_WORD_SIZE) != 0) return false;
  int32_t command = bytes[4];
  // The command comes from an unsigned byte and cannot be negative, so the upper bound is enough
  // to keep the table index in range.
  if (command >= QUERY_KIND_COUNT) return false;
  if (DS_IsPingEchoMode() && command != QUERY_PING) return false;
  QueryHandler handler = s_query.handlers[command];
  if (!handler) return false;
  NetMsg payload{};
  Msg_InitReadOnly(&payload, bytes + DS_QUERY_HEADER_SIZE, length - DS_QUERY_HEADER_SIZE);
  Msg_ResetReadPosition(&payload);
  return handler(from, &payload);
}

// Refuses a payload above 8187 bytes, which with the five header bytes would not fit the buffer,
// and any destination that is not an IP address. A length of 0 sends the header alone.
bool DS_SendQueryReply(const uint8_t* payload, int32_t length, int32_t kind, const NetAddress* to) {
  if (length < 0 || length > DS_QUERY_REPLY_SIZE - 5 || !to || to->kind != NA_IP) return false;
  PlatSocket s = NET_GetQuerySocket();
  if (s == PLAT_INVALID_SOCKET) return false;
  static thread_local uint8_t buffer[DS_QUERY_REPLY_SIZE];
  NetMsg msg{};
  Msg_Init(&msg, buffer, sizeof(buffer));
  // Written as an int32, -1 gives the four 0xFF bytes that mark a connectionless packet.
  Msg_WriteLong(&msg, -1);
  Msg_WriteByte(&msg, kind);
  if (length > 0) Msg_WriteData(&msg, payload, length);
  if (msg.overflowed) return false;
  PlatSocketAddress address;
  NET_AddrToSockAddr(to, &address);
  return Plat_SocketSendTo(s, msg.data, static_cast<size_t>(msg.curSize), &address) == msg.curSize;
}

// Clearing the registered flag along with the rest makes the port refuse packets until
// DS_RegisterQueryDvars runs again.
void DS_ResetQueryForTest() { s_query = {}; }
