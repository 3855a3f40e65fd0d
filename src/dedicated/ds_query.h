#pragma once
// The UDP query port: requests of server monitors (int32 -1, command byte, 8-byte access
// word, payload) and their replies (int32 -1, 100 + command, payload).
#include <cstdint>

#include "net/net_address.h"

struct NetMsg;

enum QueryRequestKind : int32_t {
  QUERY_INFO = 0,
  QUERY_STATUS = 1,
  QUERY_PLAYERS = 2,
  QUERY_PING = 3,
  QUERY_BINARY_STATUS = 4,
  QUERY_CLIENT_IDS = 5,
  QUERY_KIND_COUNT = 6,
};

constexpr int32_t DS_QUERY_WORD_SIZE = 8;
constexpr int32_t DS_QUERY_HEADER_SIZE = 4 + 1 + DS_QUERY_WORD_SIZE;
constexpr int32_t DS_QUERY_REPLY_KIND_BASE = 100;
constexpr int32_t DS_QUERY_REPLY_SIZE = 8192;
constexpr int32_t DS_QUERY_PROTOCOL = 111;

// Registers query_port, query_address and query_challenge, takes the access word and fills
// the handler table. Without a configured query_challenge the word is the one kept in the
// home folder's word file (made at the first start).
void DS_RegisterQueryDvars();
// True when the request was a valid query and went to its handler (replied or not).
bool DS_HandleQueryPacket(const NetAddress* from, const uint8_t* bytes, int32_t length);
// Whether the datagram has the form of a query (int32 -1, then a control byte where every
// other connectionless packet has text): one that is not a valid query is dropped.
bool DS_IsQueryDatagram(const uint8_t* bytes, int32_t length);
// Builds the reply and sends it on the query socket; true when all of it went out.
bool DS_SendQueryReply(const uint8_t* payload, int32_t length, int32_t kind, const NetAddress* to);

// The folder that keeps the access word file: fs_homepath, or the working folder before the
// file system is up (ping-echo mode).
const char* DS_QueryWordFolder();
constexpr const char* DS_QUERY_WORD_FILE = "query_word.txt";
// The word of the file in folder, made from the system's random source (and the file written,
// owner-only) when there is none or it holds no word. False when it can be neither read nor
// made; path receives the file's path in both cases.
bool DS_LoadOrCreateQueryWord(const char* folder, char word[DS_QUERY_WORD_SIZE + 1], char* path, int32_t pathSize);

// Test support: forget the registered word and handlers.
void DS_ResetQueryForTest();
