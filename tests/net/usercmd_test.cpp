// User commands read with the packet key: the three forms, their end checks, and the base
// command built from the player state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "net/delta_usercmd.h"
#include "net/msg.h"

namespace {

// Codes user commands as a keyed bit stream and checks that Msg_ReadDeltaUserCmd gives back the
// expected bytes. RandomCmd fills a base and a command by byte offset, WriteUserCmd codes one
// against the other into a Stream, and the Stream's reader hands those bytes to the decoder. Both
// sides need the same key, base and field order, since fields carry no labels and equal ones are
// mostly left out. The last test checks a command built from a player state instead.
uint8_t* B(UserCmd* c) { return reinterpret_cast<uint8_t*>(c); }
const uint8_t* B(const UserCmd* c) { return reinterpret_cast<const uint8_t*>(c); }
uint32_t W(const UserCmd* c, int32_t o) {
  uint32_t v;
  std::memcpy(&v, B(c) + o, 4);
  return v;
}
void SetW(UserCmd* c, int32_t o, uint32_t v) { std::memcpy(B(c) + o, &v, 4); }
uint16_t S(const UserCmd* c, int32_t o) {
  uint16_t v;
  std::memcpy(&v, B(c) + o, 2);
  return v;
}
void SetS(UserCmd* c, int32_t o, uint16_t v) { std::memcpy(B(c) + o, &v, 2); }

enum Form { kUnchanged, kShort, kLong };

// Compares the low halves alone. A 0 bit tells the reader to keep the base's value; after a 1 bit
// comes the value xored with the key, so 0x1234 under key 0xFFFF travels as 0xEDCB.
void WriteKeyed16(NetMsg* m, uint32_t base, uint32_t value, uint32_t key) {
  if ((base & 0xFFFF) == (value & 0xFFFF)) {
    Msg_WriteBit(m, 0);
    return;
  }
  Msg_WriteBit(m, 1);
  Msg_WriteShort(m, static_cast<int32_t>((value ^ key) & 0xFFFF));
}

void WriteKeyedByte(NetMsg* m, uint8_t base, uint8_t value, uint32_t key) {
  if (base == value) {
    Msg_WriteBit(m, 0);
    return;
  }
  Msg_WriteBit(m, 1);
  Msg_WriteByte(m, (value ^ key) & 0xFF);
}

void WriteCommon(NetMsg* m, const UserCmd* base, const UserCmd* cmd, uint32_t key) {
  Msg_WriteBit(m, static_cast<int32_t>((W(cmd, 4) ^ key) & 1));
  WriteKeyed16(m, W(base, 8), W(cmd, 8), key);
  WriteKeyed16(m, W(base, 12), W(cmd, 12), key);
  WriteKeyedByte(m, B(base)[28], B(cmd)[28], key);
  WriteKeyedByte(m, B(base)[29], B(cmd)[29], key);
}

// The client's side of the coding, as the reader expects it.
void WriteUserCmd(NetMsg* m, uint32_t key, const UserCmd* base, const UserCmd* cmd, Form form, int32_t check) {
  // The unsigned difference also sends a command older than its base with its full time: from base
  // 1000, time 1255 gives 255 and fits a byte, while 999 wraps to 0xFFFFFFFF.
  uint32_t dt = static_cast<uint32_t>(cmd->time - base->time);
  if (dt < 256) {
    Msg_WriteBit(m, 1);
    Msg_WriteByte(m, static_cast<int32_t>(dt));
  } else {
    Msg_WriteBit(m, 0);
    Msg_WriteLong(m, cmd->time);
  }
  if (W(base, 44) != W(cmd, 44)) {
    Msg_WriteBit(m, 1);
    // An xor with the base, not the key, cut to 18 bits; RandomCmd keeps this word within 0x3FFFF
    // so nothing is lost.
    Msg_WriteBits(m, static_cast<int32_t>((W(base, 44) ^ W(cmd, 44)) & 0x3FFFF), 18);
  } else {
    Msg_WriteBit(m, 0);
  }
  // One bit covers all three fields. Once it is set, the short at 48 has its own changed bit but
  // the two words do not, so an equal word travels as 32 zero bits.
  if (S(base, 48) != S(cmd, 48) || W(base, 52) != W(cmd, 52) || W(base, 56) != W(cmd, 56)) {
    Msg_WriteBit(m, 1);
    if (S(base, 48) != S(cmd, 48)) {
      Msg_WriteBit(m, 1);
      Msg_WriteShort(m, S(cmd, 48));
    } else {
      Msg_WriteBit(m, 0);
    }
    Msg_WriteLong(m, static_cast<int32_t>(W(base, 52) ^ W(cmd, 52)));
    Msg_WriteLong(m, static_cast<int32_t>(W(base, 56) ^ W(cmd, 56)));
  } else {
    Msg_WriteBit(m, 0);
  }
  // One or two bits tell the form, each mixed with the key's lowest bit. With an odd key,
  // unchanged is 1, short is 0 then 1, long is 0 then 0; an even key flips each of them.
  if (form == kUnchanged) {
    Msg_WriteBit(m, static_cast<int32_t>(key & 1));
  } else {
    Msg_WriteBit(m, static_cast<int32_t>(~key & 1));
    if (form == kShort) {
      Msg_WriteBit(m, static_cast<int32_t>(key & 1));
      WriteCommon(m, base, cmd, key ^ static_cast<uint32_t>(cmd->time));
    } else {
      Msg_WriteBit(m, static_cast<int32_t>(~key & 1));
      WriteCommon(m, base, cmd, key);
      // The rest of the long form mixes the time into the key, which the reader can repeat because
      // the time was sent first.
      uint32_t k = key ^ static_cast<uint32_t>(cmd->time);
      WriteKeyed16(m, W(base, 16), W(cmd, 16), k);
      uint32_t flags = W(cmd, 4);
      // WriteCommon has already sent bit 0, so bits 1 to 29 go here. They must precede the groups
      // below, whose presence the reader learns from these flags.
      if ((flags >> 1) != (W(base, 4) >> 1)) {
        Msg_WriteBit(m, 1);
        Msg_WriteBits(m, static_cast<int32_t>(((flags >> 1) ^ k) & 0x1FFFFFFF), 29);
      } else {
        Msg_WriteBit(m, 0);
      }
      for (int32_t o : {20, 24}) {
        if (W(base, o) != W(cmd, o)) {
          Msg_WriteBit(m, 1);
          Msg_WriteLong(m, static_cast<int32_t>(W(cmd, o) ^ k));
        } else {
          Msg_WriteBit(m, 0);
        }
      }
      // The new command's flags decide, not the base's. With the flag clear not even changed bits
      // are written, and the base's bytes stand.
      if (flags & 0x10000) {
        for (int32_t o = 35; o <= 37; ++o) WriteKeyedByte(m, B(base)[o], B(cmd)[o], k);
      }
      if (flags & 0x100000) {
        for (int32_t o = 38; o <= 42; ++o) WriteKeyedByte(m, B(base)[o], B(cmd)[o], k);
      }
      if (flags & 4) {
        if (S(base, 32) != S(cmd, 32)) {
          Msg_WriteBit(m, 1);
          Msg_WriteBits(m, static_cast<int32_t>((S(cmd, 32) ^ k) & 0x7FF), 11);
        } else {
          Msg_WriteBit(m, 0);
        }
        if (B(base)[34] != B(cmd)[34]) {
          Msg_WriteBit(m, 1);
          Msg_WriteBits(m, static_cast<int32_t>((B(cmd)[34] ^ k) & 0xFF), 8);
        } else {
          Msg_WriteBit(m, 0);
        }
      }
      if (flags & 0x8000000) {
        if (S(base, 30) != S(cmd, 30)) {
          Msg_WriteBit(m, 1);
          Msg_WriteBits(m, static_cast<int32_t>((S(cmd, 30) ^ k) & 0xFFFF), 16);
        } else {
          Msg_WriteBit(m, 0);
        }
      }
    }
  }
  // The caller passes the check, so a test can end a well-formed command with the wrong one.
  Msg_WriteBits(m, check, 3);
}

// Clears the command first so that bytes no line sets, such as 43, compare equal under memcmp.
// Each field is held to the bits the writer sends, such as 11 for the short at 32; wider values
// would not survive the round trip.
UserCmd RandomCmd(std::mt19937& rng) {
  UserCmd c;
  std::memset(&c, 0, sizeof(c));
  c.time = static_cast<int32_t>(rng() % 100000);
  SetW(&c, 4, rng() & 0x3FFFFFFF);
  SetW(&c, 8, rng() & 0xFFFF);
  SetW(&c, 12, rng() & 0xFFFF);
  SetW(&c, 16, rng() & 0xFFFF);
  SetW(&c, 20, (rng() & ~0xFFu) | (rng() % 160));  // weapon indices inside the weapon table
  SetW(&c, 24, rng());
  for (int32_t o = 28; o <= 29; ++o) B(&c)[o] = static_cast<uint8_t>(rng());
  SetS(&c, 30, static_cast<uint16_t>(rng()));
  SetS(&c, 32, static_cast<uint16_t>(rng() & 0x7FF));
  for (int32_t o = 34; o <= 42; ++o) B(&c)[o] = static_cast<uint8_t>(rng());
  SetW(&c, 44, rng() & 0x3FFFF);
  SetS(&c, 48, static_cast<uint16_t>(rng()));
  SetW(&c, 52, rng());
  SetW(&c, 56, rng());
  return c;
}

struct Stream {
  uint8_t buffer[512] = {};
  NetMsg msg;
  Stream() { Msg_Init(&msg, buffer, sizeof(buffer)); }
  NetMsg reader() const {
    NetMsg r{};
    Msg_InitReadOnly(&r, buffer, msg.curSize);
    Msg_ResetReadPosition(&r);
    return r;
  }
};

TEST(UserCmdDelta, TheThreeFormsRoundTripWithTheirChecks) {
  std::mt19937 rng(60);
  for (int32_t trial = 0; trial < 300; ++trial) {
    uint32_t key = rng();
    UserCmd base = RandomCmd(rng);
    UserCmd cmd = RandomCmd(rng);
    if (trial % 3 == 0) cmd.time = base.time + static_cast<int32_t>(rng() % 256);
    Form form = static_cast<Form>(trial % 3);
    UserCmd expected = cmd;
    if (form == kUnchanged) {
      // Only the time and the words at 44..56 travel.
      std::memcpy(B(&expected) + 4, B(&base) + 4, 40);
    } else if (form == kShort) {
      // Bytes 16 to 27 and 30 to 43 stay the base's; the words at 8 and 12, bytes 28 and 29 and
      // one flag bit are new.
      std::memcpy(B(&expected) + 16, B(&base) + 16, 12);
      std::memcpy(B(&expected) + 30, B(&base) + 30, 14);
      SetW(&expected, 4, (W(&base, 4) & ~1u) | (W(&cmd, 4) & 1u));
    } else {
      uint32_t flags = W(&cmd, 4);
      if (!(flags & 0x10000)) std::memcpy(B(&expected) + 35, B(&base) + 35, 3);
      if (!(flags & 0x100000)) std::memcpy(B(&expected) + 38, B(&base) + 38, 5);
      if (!(flags & 4)) {
        SetS(&expected, 32, S(&base, 32));
        B(&expected)[34] = B(&base)[34];
      }
      if (!(flags & 0x8000000)) SetS(&expected, 30, S(&base, 30));
      B(&expected)[43] = B(&base)[43];
      if ((flags & 0xC0000000u) == 0x40000000u) SetW(&expected, 4, W(&base, 4));
    }
    const int32_t checks[3] = {USERCMD_CHECK_UNCHANGED, USERCMD_CHECK_SHORT, USERCMD_CHECK_LONG};
    Stream s;
    WriteUserCmd(&s.msg, key, &base, &cmd, form, checks[form]);
    ASSERT_FALSE(s.msg.overflowed);
    NetMsg r = s.reader();
    UserCmd out;
    ASSERT_TRUE(Msg_ReadDeltaUserCmd(&r, static_cast<int32_t>(key), &base, &out)) << trial;
    // Comparing the whole struct also proves that the decoder fills in fields that did not travel,
    // as out starts uninitialised.
    EXPECT_EQ(std::memcmp(&out, &expected, sizeof(out)), 0) << "trial " << trial << " form " << form;

    // The check of another form makes the command invalid.
    Stream wrong;
    WriteUserCmd(&wrong.msg, key, &base, &cmd, form, checks[(form + 1) % 3]);
    NetMsg rw = wrong.reader();
    EXPECT_FALSE(Msg_ReadDeltaUserCmd(&rw, static_cast<int32_t>(key), &base, &out));
  }
}

TEST(UserCmdDelta, WeaponOutsideTheTableIsNoWeapon) {
  std::mt19937 rng(62);
  // The low byte decides: 0x9F is 159 and the word stays whole, while 0xA0 is 160 and clears the
  // entire word, as 0xB8 does in 0x123456B8.
  struct Case {
    uint32_t weapon;
    uint32_t decoded;
  } cases[] = {{0x5u, 0x5u}, {0xF800409Fu, 0xF800409Fu}, {0xA0u, 0u}, {0xFFu, 0u}, {0x123456B8u, 0u}};
  for (const Case& c : cases) {
    for (Form form : {kUnchanged, kLong}) {
      UserCmd base = RandomCmd(rng);
      UserCmd cmd = base;
      // The unchanged form carries the base's weapon, the long form the command's own.
      SetW(form == kUnchanged ? &base : &cmd, 20, c.weapon);
      // Copied again after the base's weapon changed, so the two commands match and no difference
      // is written.
      if (form == kUnchanged) cmd = base;
      Stream s;
      const int32_t check = form == kUnchanged ? USERCMD_CHECK_UNCHANGED : USERCMD_CHECK_LONG;
      WriteUserCmd(&s.msg, 0x55AA, &base, &cmd, form, check);
      NetMsg r = s.reader();
      UserCmd out;
      // A weapon outside the table leaves the command valid: the read succeeds and the weapon
      // becomes 0.
      ASSERT_TRUE(Msg_ReadDeltaUserCmd(&r, 0x55AA, &base, &out));
      EXPECT_EQ(out.selectedWeapon, c.decoded) << std::hex << c.weapon << " form " << form;
    }
  }
}

TEST(UserCmdDelta, ChecksAreDistinctAndTruncationIsInvalid) {
  EXPECT_NE(USERCMD_CHECK_UNCHANGED, USERCMD_CHECK_SHORT);
  EXPECT_NE(USERCMD_CHECK_UNCHANGED, USERCMD_CHECK_LONG);
  EXPECT_NE(USERCMD_CHECK_SHORT, USERCMD_CHECK_LONG);
  std::mt19937 rng(61);
  UserCmd base = RandomCmd(rng), cmd = RandomCmd(rng);
  Stream s;
  WriteUserCmd(&s.msg, 0x1234567, &base, &cmd, kLong, USERCMD_CHECK_LONG);
  // Tries each length from 0 to one byte short; running out of data must fail, not fall back on
  // the base.
  for (int32_t length = 0; length < s.msg.curSize; ++length) {
    NetMsg r{};
    Msg_InitReadOnly(&r, s.buffer, length);
    Msg_ResetReadPosition(&r);
    UserCmd out;
    EXPECT_FALSE(Msg_ReadDeltaUserCmd(&r, 0x1234567, &base, &out)) << length;
  }
}

TEST(UserCmdDelta, BaseCommandFromThePlayerState) {
  auto ps = std::make_unique<PlayerState>();
  std::memset(ps.get(), 0, sizeof(PlayerState));
  uint8_t* p = reinterpret_cast<uint8_t*>(ps.get());
  auto set = [&](int32_t o, uint32_t v) { std::memcpy(p + o, &v, 4); };
  auto setf = [&](int32_t o, float v) { std::memcpy(p + o, &v, 4); };
  set(1052, 77);
  set(1040, 12);
  set(3592, 0x12345);
  setf(388, 30.0f);
  setf(100, 10.0f);
  setf(392, -5.0f);
  setf(104, 0.0f);
  UserCmd cmd;
  // The angles come out as differences: 30 less 10 gives 20, and -5 less 0 gives -5. Of 0x12345
  // the 16-bit field keeps 0x2345.
  Msg_GetBaseUserCmd(ps.get(), &cmd);
  EXPECT_EQ(W(&cmd, 20), 77u);
  EXPECT_EQ(W(&cmd, 24), 12u);
  EXPECT_EQ(S(&cmd, 32), 0x2345);
  EXPECT_EQ(W(&cmd, 8), static_cast<uint32_t>(Msg_AngleToShort(20.0f)));
  EXPECT_EQ(W(&cmd, 12), static_cast<uint32_t>(Msg_AngleToShort(-5.0f)));
  EXPECT_EQ(cmd.buttonBits, 0u);
  EXPECT_EQ(cmd.time, 0);

  struct Case {
    uint32_t linkFlags;
    float scale;
    int32_t buttons;
  };
  // Flag 8 gives 0x100 and wins over flag 4, which alone gives 0x200. A nonzero scale adds 0x800,
  // so flag 8 with 0.5 makes 0x900.
  const Case cases[] = {{8 | 4, 0.0f, 0x100}, {4, 0.0f, 0x200}, {0, 1.0f, 0x800}, {8, 0.5f, 0x900}, {0, 0.0f, 0}};
  set(16, 0x4000);
  for (const Case& c : cases) {
    set(292, c.linkFlags);
    setf(1060, c.scale);
    Msg_GetBaseUserCmd(ps.get(), &cmd);
    EXPECT_EQ(cmd.buttonBits, static_cast<uint32_t>(c.buttons)) << c.linkFlags;
  }
}

}  // namespace
