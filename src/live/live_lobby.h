#pragma once
// The one lobby service of the process, the game's handler of its push messages, and its
// per-feature services as the Live modules reach them.
#include <cstdint>

class qvLobbyService;
class qvContentStreamingBase;
class qvCounter;
class qvDML;
class qvGroup;
class qvMail;
class qvMatchMaking;
class qvProfiles;
class qvStats;
class qvStorage;
class qvTags;
class qvTitleUtilities;

// Creates it on first call (with the handler of controllers 0-3).
qvLobbyService* Live_GetLobbyService(int32_t controller);
qvLobbyService* Live_PeekLobbyService();
// Destroys it (after the current pump when called from inside one) and sets the connect
// state to idle.
void Live_DestroyLobbyService(int32_t controller);
// Pumps it; push handlers run inside.
void Live_PumpLobbyService();

qvContentStreamingBase* Live_GetContentStreamingService(int32_t controller);
qvCounter* Live_GetCounterService(int32_t controller);
qvDML* Live_GetDMLService(int32_t controller);
qvGroup* Live_GetGroupService(int32_t controller);
qvMail* Live_GetMailService(int32_t controller);
qvMatchMaking* Live_GetMatchMakingService(int32_t controller);
qvProfiles* Live_GetProfilesService(int32_t controller);
qvStats* Live_GetStatsService(int32_t controller);
qvStorage* Live_GetStorageService(int32_t controller, const char* name);
qvTags* Live_GetTagsService(int32_t controller);
qvTitleUtilities* Live_GetTitleUtilitiesService(int32_t controller);

// The sender id of the back end's own service messages (users have non-zero ids).
constexpr uint64_t LIVE_SERVICE_SENDER_ID = 0;

// Multiple logons: 0 generic, 1 notice. Once seen, the Live layer never reconnects.
constexpr int32_t LIVE_MULTIPLE_LOGON_GENERIC = 0;
constexpr int32_t LIVE_MULTIPLE_LOGON_NOTICE = 1;
void Live_RecordMultipleLogons(int32_t kind);
bool Live_HasMultipleLogons();
int32_t Live_GetMultipleLogonKind();
// The text-notice step of a controller: "OCAC:" exactly re-requests its create-a-class data.
void Live_HandleTextNotice(int32_t controller, const char* text);
// Whether the controller's create-a-class data is present (cleared by the notice).
bool LiveStorage_IsCompanionClassDataPresent(int32_t controller);
void LiveStorage_SetCompanionClassDataPresent(int32_t controller, bool present);

// Tests: forgets the multiple-logon record.
void Live_ResetLobbyForTest();
