// The lobby service and the game's handler of its push messages.
#include "live/live_lobby.h"

#include <cstring>

#include "core/dvar.h"
#include "live/live_connect.h"
#include "live/live_stats_layer.h"
#include "live/live_tasks.h"
#include "online/qvLobby/qvLobbyService.h"

namespace {

// Owns the process's single lobby service and hands out its feature services, while the handlers
// at the top react to pushed messages. The service is created on first request and destroyed on
// demand. Handlers run inside Live_PumpLobbyService, so a destroy asked for there is postponed
// until the pump has returned. A multiple-logon push is recorded and disconnects; a text push from
// the service sender can clear a controller's create-a-class flag.
constexpr int32_t kControllers = 8;
constexpr int32_t kHandledControllers = 4;

qvLobbyService* s_lobbyService = nullptr;
// True only while the service's pump is on the stack. It both blocks nested pumping and tells
// Live_DestroyLobbyService to wait.
bool s_pumping = false;
bool s_destroyPending = false;
bool s_multipleLogonSeen = false;
int32_t s_multipleLogonKind = LIVE_MULTIPLE_LOGON_GENERIC;
bool s_companionClassPresent[kControllers];

bool MultipleLogonNoticesCount() {
  // A dvar that does not exist counts as off, so logon notices are ignored until it is registered
  // and enabled. Generic multiple-logon pushes do not depend on it.
  const Dvar* dvar = Dvar_FindByName("fl_do_mlc");
  return dvar && dvar->current.enabled;
}

// The game's receiver of the lobby's push messages for controller N.
template <int32_t N>
class vlLobbyEventHandler : public qvLobbyEventHandler {
 public:
  ~vlLobbyEventHandler() override {}
  void onMultipleLogons(uint64_t value) override { Live_RecordMultipleLogons(LIVE_MULTIPLE_LOGON_GENERIC); }
  void onMultipleLogonsNotice(qvNamedID id) override {
    if (MultipleLogonNoticesCount()) Live_RecordMultipleLogons(LIVE_MULTIPLE_LOGON_NOTICE);
  }
  void onTextMessage(uint64_t senderId, const char* name, const uint8_t* data, uint32_t length) override {
    // Commands in text pushes come only from the back end's own service sender; users'
    // messages are never obeyed.
    if (senderId != LIVE_SERVICE_SENDER_ID || !data) return;
    char text[4097];
    // The payload comes with a length and is not assumed to end in a zero, so one is appended. A
    // push of 5000 bytes is cut to 4096, which leaves the last byte of the buffer for the
    // terminator.
    uint32_t n = length < sizeof(text) - 1 ? length : static_cast<uint32_t>(sizeof(text) - 1);
    std::memcpy(text, data, n);
    text[n] = 0;
    Live_HandleTextNotice(N, text);
  }
};

// One object per controller: the template argument carries the controller number into
// onTextMessage, so the handlers need no state of their own.
vlLobbyEventHandler<0> s_handler0;
vlLobbyEventHandler<1> s_handler1;
vlLobbyEventHandler<2> s_handler2;
vlLobbyEventHandler<3> s_handler3;
vlLobbyEventHandler<4> s_handler4;
vlLobbyEventHandler<5> s_handler5;
vlLobbyEventHandler<6> s_handler6;
vlLobbyEventHandler<7> s_handler7;

// Indexed by controller, so entry N has to be the handler built with N.
qvLobbyEventHandler* const s_handlers[kControllers] = {&s_handler0, &s_handler1, &s_handler2, &s_handler3,
                                                      &s_handler4, &s_handler5, &s_handler6, &s_handler7};

qvLobbyService* ConnectedLobby(int32_t controller) {
  qvLobbyService* lobby = Live_GetLobbyService(controller);
  // Asking for a connected lobby still goes through Live_GetLobbyService and so creates the
  // service if there is none; a new one that is not yet in status 2 gives null.
  return lobby && lobby->getStatus() == 2 ? lobby : nullptr;
}

// A feature service of the lobby service; some only while the lobby is fully connected.
template <class T>
T* FeatureService(int32_t controller, bool connectedOnly, T* (qvLobbyService::*get)()) {
  // Features marked connectedOnly come back null until the lobby reaches status 2, so callers must
  // expect null and try again later. Getters that take a name do not fit this member-pointer type,
  // which is why mail and storage are written out.
  qvLobbyService* lobby = connectedOnly ? ConnectedLobby(controller) : Live_GetLobbyService(controller);
  return lobby ? (lobby->*get)() : nullptr;
}

}  // namespace

qvLobbyService* Live_GetLobbyService(int32_t controller) {
  if (!s_lobbyService) {
    s_lobbyService = new qvLobbyService();
    // The controller of the creating call decides which handler is installed; later calls return
    // the same service and never change it. Controllers 4 to 7 create it without a handler.
    if (s_lobbyService && controller >= 0 && controller < kHandledControllers)
      s_lobbyService->setEventHandler(s_handlers[controller]);
  }
  return s_lobbyService;
}

qvLobbyService* Live_PeekLobbyService() { return s_lobbyService; }

void Live_DestroyLobbyService(int32_t controller) {
  // Set before the pump test, so the connect state is idle at once even when the deletion itself
  // is postponed.
  Live_SetConnectStep(LIVE_STEP_IDLE);
  // A push handler may ask for this inside the service's own pump: it goes once the pump
  // has returned.
  if (s_pumping) {
    s_destroyPending = true;
    return;
  }
  if (s_lobbyService) {
    delete s_lobbyService;
    s_lobbyService = nullptr;
  }
}

void Live_PumpLobbyService() {
  // The pump does not nest: a handler that calls this from inside it returns immediately.
  if (!s_lobbyService || s_pumping) return;
  s_pumping = true;
  s_lobbyService->pump();
  s_pumping = false;
  // By now s_pumping is false again; otherwise Live_DestroyLobbyService would only postpone itself
  // once more. The request is cleared first so that it is carried out once.
  if (s_destroyPending) {
    s_destroyPending = false;
    Live_DestroyLobbyService(0);
  }
}


qvCounter* Live_GetCounterService(int32_t controller) { return FeatureService(controller, true, &qvLobbyService::getCounter); }

qvDML* Live_GetDMLService(int32_t controller) { return FeatureService(controller, false, &qvLobbyService::getDML); }

qvGroup* Live_GetGroupService(int32_t controller) { return FeatureService(controller, true, &qvLobbyService::getGroup); }

qvMail* Live_GetMailService(int32_t controller) {
  qvLobbyService* lobby = ConnectedLobby(controller);
  return lobby ? lobby->getMail("") : nullptr;
}

qvMatchMaking* Live_GetMatchMakingService(int32_t controller) { return FeatureService(controller, false, &qvLobbyService::getMatchMaking); }

qvProfiles* Live_GetProfilesService(int32_t controller) { return FeatureService(controller, true, &qvLobbyService::getProfiles); }

qvStats* Live_GetStatsService(int32_t controller) { return FeatureService(controller, false, &qvLobbyService::getStats); }

qvStorage* Live_GetStorageService(int32_t controller, const char* name) {
  qvLobbyService* lobby = Live_GetLobbyService(controller);
  return lobby ? lobby->getStorage(name) : nullptr;
}

qvTags* Live_GetTagsService(int32_t controller) { return FeatureService(controller, true, &qvLobbyService::getTags); }

qvTitleUtilities* Live_GetTitleUtilitiesService(int32_t controller) { return FeatureService(controller, false, &qvLobbyService::getTitleUtilities); }

void Live_RecordMultipleLogons(int32_t kind) {
  // Recorded before disconnecting, so code that runs during the disconnect already sees the logon
  // conflict.
  s_multipleLogonSeen = true;
  s_multipleLogonKind = kind;
  Live_DisconnectFromService(0);
}

bool Live_HasMultipleLogons() { return s_multipleLogonSeen; }

int32_t Live_GetMultipleLogonKind() { return s_multipleLogonKind; }

void Live_HandleTextNotice(int32_t controller, const char* text) {
  // Compared over six bytes, the terminating zero included: "OCAC:" and nothing after it.
  if (controller < 0 || controller >= kControllers || std::strcmp(text, "OCAC:") != 0) return;
  // Only the flag is dropped here; this step sends no request of its own.
  LiveStorage_SetCompanionClassDataPresent(controller, false);
}

bool LiveStorage_IsCompanionClassDataPresent(int32_t controller) {
  return controller >= 0 && controller < kControllers && s_companionClassPresent[controller];
}

void LiveStorage_SetCompanionClassDataPresent(int32_t controller, bool present) {
  // Controllers outside 0 to 7 are ignored here and read as not present by the query above.
  if (controller >= 0 && controller < kControllers) s_companionClassPresent[controller] = present;
}

void Live_ResetLobbyForTest() {
  // The per-controller create-a-class flags are kept; the connect step goes to idle through the
  // destroy call.
  s_multipleLogonSeen = false;
  s_multipleLogonKind = LIVE_MULTIPLE_LOGON_GENERIC;
  Live_DestroyLobbyService(0);
}

int32_t Live_GetLobbyServiceStatus(int32_t controller) {
  // Uses the peek so that asking for the status never creates a service; -1 means there is none.
  qvLobbyService* lobby = Live_PeekLobbyService();
  return lobby ? lobby->getStatus() : -1;
}
