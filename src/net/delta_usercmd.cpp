/*
 * Rebuilds a user command from a bit stream by copying a base command and overwriting the fields
 * whose bits say they were sent. Time and a few unkeyed fields come first, then up to two bits
 * choose one of three forms, and a 3-bit end value must match the form that was read. Each read
 * starts where the one before it stopped, so the call order is the wire format. Fields are reached
 * by byte offset, which ties the code to the layouts of UserCmd and PlayerState.
 */
#include "net/delta_usercmd.h"

#include <cstring>
#include <initializer_list>

#include "game/shared/bg_packed_weapon.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "net/delta_internal.h"
#include "net/msg.h"

namespace {

uint8_t* Bytes(UserCmd* cmd) { return reinterpret_cast<uint8_t*>(cmd); }

void SetShort(uint8_t* cmd, int32_t offset, uint32_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  std::memcpy(cmd + offset, &v, 2);
}

// The angle fields hold 16-bit values in whole words.
void ReadKeyedAngle(NetMsg* msg, uint8_t* cmd, int32_t offset, uint32_t key) {
  if (Msg_ReadBit(msg) != 1) return;
  uint32_t v = (static_cast<uint32_t>(Msg_ReadShort(msg)) ^ key) & 0xFFFFu;
  DeltaSetWord(cmd, offset, static_cast<int32_t>(v));
}

void ReadKeyedByte(NetMsg* msg, uint8_t* cmd, int32_t offset, uint32_t key) {
  if (Msg_ReadBit(msg) != 1) return;
  cmd[offset] = static_cast<uint8_t>(static_cast<uint32_t>(Msg_ReadByte(msg)) ^ key);
}

// Flag bit 0, the two angles and the two movement bytes.
void ReadCommonPart(NetMsg* msg, uint8_t* cmd, uint32_t key) {
  uint32_t flags = static_cast<uint32_t>(DeltaGetWord(cmd, 4));
  uint32_t bit = static_cast<uint32_t>(Msg_ReadBit(msg)) & 1u;
  // Bit 0 was cleared by the caller, so this sets it to the sent bit XOR the low key bit: with an
  // odd key, a sent 1 gives 0.
  flags ^= (bit ^ (key & 1u)) & 1u;
  DeltaSetWord(cmd, 4, static_cast<int32_t>(flags));
  ReadKeyedAngle(msg, cmd, 8, key);
  ReadKeyedAngle(msg, cmd, 12, key);
  ReadKeyedByte(msg, cmd, 28, key);
  ReadKeyedByte(msg, cmd, 29, key);
}

}  // namespace

bool Msg_ReadDeltaUserCmd(NetMsg* msg, int32_t key, const UserCmd* base, UserCmd* out) {
  *out = *base;
  uint8_t* cmd = Bytes(out);
  // base must be a different object from out, since its flag word is still needed after the one in
  // out has changed.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(base);
  uint32_t k = static_cast<uint32_t>(key);

  if (Msg_ReadBit(msg) == 1) out->time = static_cast<int32_t>(static_cast<uint32_t>(base->time) +
                                                                    static_cast<uint32_t>(Msg_ReadByte(msg)));
  else out->time = Msg_ReadLong(msg);

  if (Msg_ReadBit(msg) == 1)
    DeltaSetWord(cmd, 44, static_cast<int32_t>(static_cast<uint32_t>(Msg_ReadBits(msg, 18)) ^
                                               static_cast<uint32_t>(DeltaGetWord(b, 44))));

  if (Msg_ReadBit(msg) == 1) {
    if (Msg_ReadBit(msg) == 1) SetShort(cmd, 48, static_cast<uint32_t>(Msg_ReadShort(msg)));
    for (int32_t offset : {52, 56})
      DeltaSetWord(cmd, offset, Msg_ReadLong(msg) ^ DeltaGetWord(b, offset));
  }

  int32_t check;
  int32_t changed = Msg_ReadBit(msg);
  // The bit is compared with the low key bit, not with a fixed value: under key 6 a 0 means
  // unchanged, under key 7 a 1 does.
  if (changed == static_cast<int32_t>(k & 1u)) {
    check = USERCMD_CHECK_UNCHANGED;
  } else {
    DeltaSetWord(cmd, 4, DeltaGetWord(cmd, 4) & ~1);
    int32_t shortForm = Msg_ReadBit(msg);
    if (shortForm == static_cast<int32_t>(k & 1u)) {
      // The time enters the key before the common part here but after it in the long form.
      // out->time must already be decoded at either point.
      k ^= static_cast<uint32_t>(out->time);
      ReadCommonPart(msg, cmd, k);
      check = USERCMD_CHECK_SHORT;
    } else {
      ReadCommonPart(msg, cmd, k);
      k ^= static_cast<uint32_t>(out->time);
      if (Msg_ReadBit(msg) == 1)
        DeltaSetWord(cmd, 16, static_cast<int32_t>((static_cast<uint32_t>(Msg_ReadShort(msg)) ^ k) & 0xFFFFu));
      uint32_t flags = static_cast<uint32_t>(DeltaGetWord(cmd, 4));
      if (Msg_ReadBit(msg) == 1) {
        uint32_t high = (static_cast<uint32_t>(Msg_ReadBits(msg, 29)) ^ k) & 0x1FFFFFFFu;
        // The 29 sent bits land in bits 1 to 29, which leaves bits 30 and 31 zero; bit 0 came with
        // the common part.
        flags = (flags & 1u) | (high << 1);
      } else {
        flags = (flags & 1u) | (static_cast<uint32_t>(DeltaGetWord(b, 4)) & ~1u);
      }
      DeltaSetWord(cmd, 4, static_cast<int32_t>(flags));
      if (Msg_ReadBit(msg) == 1) DeltaSetWord(cmd, 20, static_cast<int32_t>(static_cast<uint32_t>(Msg_ReadLong(msg)) ^ k));
      if (Msg_ReadBit(msg) == 1) DeltaSetWord(cmd, 24, static_cast<int32_t>(static_cast<uint32_t>(Msg_ReadLong(msg)) ^ k));
      // The finished flags decide which optional groups follow, so they must be decoded first. An
      // absent group keeps the bytes copied from base.
      if (flags & 0x10000u) {
        for (int32_t offset = 35; offset <= 37; ++offset) ReadKeyedByte(msg, cmd, offset, k);
      }
      if (flags & 0x100000u) {
        for (int32_t offset = 38; offset <= 42; ++offset) ReadKeyedByte(msg, cmd, offset, k);
      }
      if (flags & 4u) {
        if (Msg_ReadBit(msg) == 1)
          SetShort(cmd, 32, (static_cast<uint32_t>(Msg_ReadBits(msg, 11)) ^ k) & 0x7FFu);
        if (Msg_ReadBit(msg) == 1) cmd[34] = static_cast<uint8_t>(static_cast<uint32_t>(Msg_ReadBits(msg, 8)) ^ k);
      }
      if (flags & 0x8000000u) {
        if (Msg_ReadBit(msg) == 1) SetShort(cmd, 30, (static_cast<uint32_t>(Msg_ReadBits(msg, 16)) ^ k) & 0xFFFFu);
      }
      // With bit 30 set and bit 31 clear, which only base's flags can give, the whole word returns
      // to base's value, bit 0 included.
      if ((flags & 0xC0000000u) == 0x40000000u) DeltaSetWord(cmd, 4, DeltaGetWord(b, 4));
      check = USERCMD_CHECK_LONG;
    }
  }
  int32_t end = Msg_ReadBits(msg, 3);
  // The weapon indexes the game's tables: a value outside them is no weapon.
  out->selectedWeapon = BG_SanitizePackedWeapon(out->selectedWeapon);
  // out has been filled in even when this returns false.
  return !msg->overflowed && end == check;
}

void Msg_GetBaseUserCmd(const PlayerState* ps, UserCmd* out) {
  // Fields not set below stay zero. Both ends must derive the same base, or the first command
  // decodes to other values.
  std::memset(out, 0, sizeof(*out));
  const uint8_t* p = reinterpret_cast<const uint8_t*>(ps);
  uint8_t* cmd = Bytes(out);
  DeltaSetWord(cmd, 20, DeltaGetWord(p, 1052));
  DeltaSetWord(cmd, 24, DeltaGetWord(p, 1040));
  SetShort(cmd, 32, static_cast<uint32_t>(DeltaGetWord(p, 3592)));
  for (int32_t i = 0; i < 2; ++i) {
    float delta = DeltaGetFloat(p, 388 + 4 * i) - DeltaGetFloat(p, 100 + 4 * i);
    DeltaSetWord(cmd, 8 + 4 * i, Msg_AngleToShort(delta));
  }
  if (DeltaGetWord(p, 16) & 0x4000) {
    int32_t flags = 0;
    int32_t linkFlags = DeltaGetWord(p, 292);
    if (linkFlags & 8) flags = 0x100;
    else if (linkFlags & 4) flags = 0x200;
    if (DeltaGetFloat(p, 1060) != 0.0f) flags |= 0x800;
    out->buttonBits = static_cast<uint32_t>(flags);
  }
}
