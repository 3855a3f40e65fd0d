#pragma once
// User commands from clients: keyed per packet, delta coded against the previous command.
#include <cstdint>

struct NetMsg;
struct UserCmd;
struct PlayerState;

// The 3-bit end checks of the three forms of a coded user command. Clients and server must
// agree on them; they are kept here and nowhere else.
constexpr int32_t USERCMD_CHECK_UNCHANGED = 0x5;
constexpr int32_t USERCMD_CHECK_SHORT = 0x3;
constexpr int32_t USERCMD_CHECK_LONG = 0x6;

// Reads one command against base with the packet's key; false when its end check does not
// match the form that was read (the caller stops reading the packet's commands).
bool Msg_ReadDeltaUserCmd(NetMsg* msg, int32_t key, const UserCmd* base, UserCmd* out);

// The base of the first user command of a packet, built from the player state.
void Msg_GetBaseUserCmd(const PlayerState* ps, UserCmd* out);
