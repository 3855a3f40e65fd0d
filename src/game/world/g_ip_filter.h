#pragma once
// The IP filter list: IPv4 address masks kept in the text of "g_banIPs", refused at connect.
#include <cstdint>

struct NetAddress;

constexpr int32_t IP_FILTER_MAX = 1024;

// Byte k of each word belongs to the k-th number of the dotted address; a compare word of
// 0xFFFFFFFF marks a free entry.
struct IPMaskEntry {
  uint32_t mask;
  uint32_t compare;
};

bool G_IPFilterParse(const char* text, IPMaskEntry* out);
void G_IPFilterAdd(const char* text);
// Removes the entry matching console argument 1.
void G_IPFilterRemove();
void G_IPFilterLoad();
void G_IPFilterSave();
// True when a listed entry matches the address (its four bytes in dotted order).
bool G_IPFilterMatches(const uint8_t* ip);
// For a client's first admission: the refusal key when its address is on the list, else null.
// Only addresses that carry an IPv4 address are filtered (not bots, not loopback).
const char* G_IPFilterRefusal(const NetAddress* address);

int32_t G_IPFilterCount();
const IPMaskEntry* G_IPFilterEntry(int32_t index);
