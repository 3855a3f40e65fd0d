#pragma once
// Live groups: each controller's memberships as a bit set, group keys such as "ds/105" turned
// into bits, and the upload of the set when it changed, at most once per interval.
#include <cstdint>

constexpr int32_t COMGROUPS_CONTROLLERS = 4;
constexpr int32_t COMGROUPS_BITS = 1024;

void ComGroups_Init();
bool ComGroups_ParseKey(const char* key, int32_t* value, int32_t* category);
bool ComGroups_JoinGroup(int32_t controller, const char* key);
bool ComGroups_LeaveGroup(int32_t controller, const char* key);
void ComGroups_ClearMemberships(int32_t controller);
void ComGroups_Frame(int32_t controller);
bool ComGroups_IsMember(int32_t controller, int32_t groupId);
int32_t ComGroups_GetChangeCount(int32_t controller);
// The end of the id space (largest first id plus size of the categories).
int32_t ComGroups_GetIdSpace();

void ComGroups_ResetForTest();
