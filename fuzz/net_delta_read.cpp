// The delta readers over received or cached bytes: entity states, cached entities, client and
// agent states, the player state and user commands. Corrupt input marks the message; no read
// goes past the message, a field table, a sub-record list or a record.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "game/shared/entity_state.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "net/delta.h"
#include "net/delta_entity.h"
#include "net/delta_player.h"
#include "net/delta_usercmd.h"
#include "net/msg.h"
#include "server/agent_state.h"
#include "server/cached_entity_state.h"
#include "server/client_state.h"

namespace {

// Runs one delta reader per input, chosen by the first byte modulo 6, over the remaining bytes.
// Two tables, the animation counts and these packed omnvar definitions, are installed before the
// switch and removed after it. Apart from the player state case, the readers run in loops that
// store decoded records as bases for later ones, so damaged values feed further reads. Results are
// not compared with anything: a fault shows only as a crash, a hang or a memory checker's report.
const DeltaOmnvarDef kPacked[6] = {
    {1, OMNVAR_TYPE_INT, 4}, {0, OMNVAR_TYPE_BOOL, 1}, {0, OMNVAR_TYPE_FLOAT, 0},
    {0, OMNVAR_TYPE_INT, -32}, {1, OMNVAR_TYPE_TIME, 0}, {0, OMNVAR_TYPE_STRING, 0},
};

AnimClassCounts MakeCounts() {
  AnimClassCounts counts;
  std::memset(&counts, 0, sizeof(counts));
  // Class 0 gets no animations and class 7 gets 119, within the 128 columns. Variant counts stay
  // in 0 to 31: class 3, animation 5 gives (35 + 3) % 32 = 6.
  for (int32_t c = 0; c < 8; ++c) {
    counts.animationCount[c] = static_cast<uint8_t>(c * 17);
    for (int32_t a = 0; a < 128; ++a) counts.variantCount[c][a] = static_cast<uint8_t>((a * 7 + c) % 32);
  }
  return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const AnimClassCounts counts = MakeCounts();
  static std::unique_ptr<PlayerState> psBase(new PlayerState());
  static std::unique_ptr<PlayerState> psOut(new PlayerState());
  if (size < 1 || size > 16384) return 0;
  Msg_SetAnimClassCounts(&counts);
  Msg_SetPackedOmnvarDefs(kPacked, 6);
  const uint8_t selector = data[0];
  // A copy of exactly the message's size, so a read past its end leaves the allocation.
  std::vector<uint8_t> bytes(data + 1, data + size);
  NetMsg msg{};
  Msg_InitReadOnly(&msg, bytes.data(), static_cast<int32_t>(bytes.size()));
  Msg_ResetReadPosition(&msg);
  Msg_ResetEntityIndexBase(&msg);
  const float reference[3] = {100.0f, -50.0f, 8.0f};
  const int32_t time = 50000;

  switch (selector % 6) {
    case 0: {
      EntityState base[4], out;
      std::memset(base, 0, sizeof(base));
      // The selector also varies the starting kinds: 48 gives 6 * 9, so kinds 54 to 57.
      for (int32_t i = 0; i < 4; ++i) base[i].kind = (selector >> 3) * 9 + i;
      for (int32_t n = 0; n < 64 && !msg.overflowed; ++n) {
        int32_t index = Msg_ReadEntityIndex(&msg, ENTITY_INDEX_BITS);
        if (index < 0 || index >= 2047) break;
        Msg_ReadEntityStateDelta(&msg, time, &base[index & 3], &out, index, reference);
        // Four bases serve all indexes, so entities 6 and 10 both use slot 2 and one decodes
        // against the other's state.
        base[index & 3] = out;
      }
      break;
    }
    case 1: {
      CachedEntityState base, out;
      std::memset(&base, 0, sizeof(base));
      for (int32_t n = 0; n < 64 && !msg.overflowed; ++n) {
        int32_t index = Msg_ReadEntityIndex(&msg, ENTITY_INDEX_BITS);
        if (index < 0 || index >= 2047) break;
        Msg_ReadEntityDelta(&msg, time, &base, &out, index, reference);
        base = out;
      }
      break;
    }
    case 2: {
      ClientState states[18];
      std::memset(states, 0, sizeof(states));
      while (!msg.overflowed && Msg_ReadBit(&msg) == 1) {
        int32_t index = Msg_ReadEntityIndex(&msg, CLIENT_INDEX_BITS);
        // Must come before the index is used, as states has just 18 entries.
        if (index < 0 || index >= 18) break;
        ClientState out;
        // The slot changes only when the reader returns zero; otherwise its previous state remains
        // the base.
        if (!Msg_ReadClientStateDelta(&msg, time, &states[index], &out, index, reference)) states[index] = out;
      }
      break;
    }
    case 3: {
      AgentState states[24];
      std::memset(states, 0, sizeof(states));
      while (!msg.overflowed && Msg_ReadBit(&msg) == 1) {
        int32_t index = Msg_ReadEntityIndex(&msg, AGENT_INDEX_BITS);
        if (index < 0 || index >= 24) break;
        AgentState out;
        if (!Msg_ReadAgentStateDelta(&msg, time, &states[index], &out, index, reference)) states[index] = out;
      }
      break;
    }
    case 4: {
      // Selector 0xC4 (196, remainder 4) has both top bits set: a base filled with 0x11 and a true
      // flag.
      std::memset(psBase.get(), selector & 0x80 ? 0x11 : 0, sizeof(PlayerState));
      Msg_ReadPlayerStateDelta(&msg, time, psBase.get(), psOut.get(), (selector & 0x40) != 0, reference);
      break;
    }
    default: {
      UserCmd base, out;
      std::memset(&base, 0, sizeof(base));
      Msg_GetBaseUserCmd(psBase.get(), &base);
      // The product is unsigned, so it wraps instead of overflowing: selector 5 gives 0xB54CDA56,
      // a negative key.
      int32_t key = static_cast<int32_t>(0x9E3779B9u * (selector + 1));
      for (int32_t n = 0; n < 32 && Msg_ReadDeltaUserCmd(&msg, key, &base, &out); ++n) base = out;
      break;
    }
  }
  Msg_SetPackedOmnvarDefs(nullptr, 0);
  Msg_SetAnimClassCounts(nullptr);
  return 0;
}
