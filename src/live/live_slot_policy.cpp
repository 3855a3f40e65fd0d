// The dedicated server offers every slot as public: private slots fold into the public ones
// of the published record and of the session. Also the Live settings menus and the
// quality-of-service early-out read.
#include "core/dvar.h"
#include "live/live_matchmaking_info.h"
#include "live/live_region.h"
#include "live/live_session.h"

namespace {
bool s_publicOnly = false;
}  // namespace

void Live_RegisterLiveSettings() {
  Dvar_DefineInt("live_qosec_minprobes", 1, 0, 2147483647, 0, "Minimum probe results required before early outing qos");
  Dvar_DefineInt("live_qosec_minpercent", 25, 0, 100, 0,
                 "Minimum percentage of probe results required before early outing qos");
  Dvar_DefineInt("live_qosec_firstupdatems", 1000, 0, 2147483647, 0, "MS to wait before deciding to early out qos");
  Dvar_DefineInt("live_qosec_lastupdatems", 250, 0, 2147483647, 0, "MS since last update required to early out qos");
  Dvar_DefineInt("live_qosec_maxtime", 8000, 50, 20000, 0,
                 "Maximum time to allow before qos early out, even if no results");
  Live_RegisterRegionDvars();
  Dvar_DefineInt("ui_disableInGameStore", 1, 0, 1, 0, "This will disable the ingame store button on the xbox live menu.");
  Dvar_DefineInt("ui_disableTokenRedemption", 1, 0, 1, 0,
                 "This will disable the token redemption option in the in-game store menu.");
  Dvar_DefineString("ui_contextualMenuLocation", "store_disabled", 0,
                    "Contextual menu location from where you entered the store.");
  Dvar_DefineInt("enable_recordRecentActivity", 1, 0, 1, 0,
                 "records the timestamp of when the player was recently active to the tracker leaderboards");
}

void Live_UpdateSlotPolicy(int32_t controller) { Live_SetAllSlotsPublic(controller, true); }

void Live_SetAllSlotsPublic(int32_t controller, bool on) {
  MatchMakingInfo* info = MatchMakingInfo_Get();
  if ((info->allPublic != 0) != on) {
    info->allPublic = on ? 1 : 0;
    info->allPublicChanged = 1;
    if (on) {
      MatchMakingInfo_SetMaxPublic(static_cast<int32_t>(info->maxPublicSlots) + info->maxPrivate);
      MatchMakingInfo_SetPublicFilled(static_cast<int32_t>(info->filledPublicSlots) + info->privateFilled);
      MatchMakingInfo_SetMaxPrivate(0);
      MatchMakingInfo_SetPrivateFilled(0);
    }
  }
  Live_ApplyAllPublicSession(controller, on);
}

void Live_ApplyAllPublicSession(int32_t controller, bool on) {
  s_publicOnly = on;
  if (!on) return;
  SessionData* session = Session_GetGameSession();
  for (SessionJoinedMember& j : session->joined) j.isPrivate = 0;
  // Until the service has answered the create there is no session to update: an update
  // then fails with no entry, which the host treats as a lost back end.
  if (!session->created) return;
  int32_t total = session->publicSlots + session->privateSlots;
  if (!Session_NeedsModify(session, total, 0, session->flags)) return;
  Session_ModifyFlags(controller, session, total, 0, session->flags);
  if (Dvar_FindByName("sv_privateClients")) Dvar_SetIntByName("sv_privateClients", 0);
}

bool Live_IsPublicOnly() { return s_publicOnly; }
