// A playing member's later userinfo, as its reliable "userinfo" command brings it: the
// command's arguments are arbitrary text, run through the client command table (the userinfo
// step, the rate, the session information and the game's userinfo step). Nothing may crash;
// the slot's texts stay terminated, and while the member plays it stays in the session under
// the xuid it connected with.
//
// Input: the command text after "userinfo " (a zero byte ends it).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/info_string.h"
#include "core/strings.h"
#include "live/live_session.h"
#include "sv_fuzz_setup.h"

namespace {

constexpr int32_t kSlot = 3;
constexpr uint64_t kXuid = 4099;
NetAddress g_from;

void Setup() {
  SvFuzz::Setup();
  g_from = SvFuzz::Peer(1);
  SessionData* session = Session_GetGameSession();
  session->active = 1;
  session->publicSlots = SESSION_MEMBER_SLOTS;
}

// The member as it connected: registered at its slot, active, with its first userinfo.
void ResetMember() {
  SessionData* session = Session_GetGameSession();
  if (Session_IsSlotRegistered(kSlot)) Session_UnregisterSlot(session, kSlot);
  Session_RegisterXuidAtSlot(0, session, kXuid, false, kSlot, 1, nullptr, &g_from);
  ServerClient* c = SvFuzz::ActivateSlot(kSlot, g_from);
  I_CopyTerminated(c->userinfo, "\\name\\member\\xuid\\4099\\xnaddr\\00112233\\rate\\25000", sizeof(c->userinfo));
  I_CopyTerminated(c->name, "member", sizeof(c->name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Setup();
    ready = true;
  }
  if (size > 4000) return 0;
  ResetMember();
  std::string text = "userinfo ";
  text.append(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  ServerClient* c = SV_GetClient(kSlot);
  SV_RunClientCommand(c, text.c_str(), false);
  if (c->state < CS_FREE || c->state > CS_ACTIVE) abort();
  if (!std::memchr(c->userinfo, 0, sizeof(c->userinfo)) || !std::memchr(c->name, 0, sizeof(c->name))) abort();
  if (c->state == CS_ACTIVE) {
    if (std::strcmp(Info_ValueForKey(c->userinfo, "xuid"), "4099") != 0) abort();
    if (Session_GetSlotXuid(kSlot) != kXuid) abort();
  }
  return 0;
}
