#pragma once
// Classes prepared in the companion application: live storage looks once per controller for
// the per-user file that the companion service leaves, downloads it into a buffer of its own,
// and on request merges its classes into the player data (keeping the player's progress) and
// deletes the file.
#include <cstdint>

constexpr const char* LIVE_COMPANION_CLASS_FILE = "ostrelCreateAClassBlob";
constexpr const char* LIVE_COMPANION_CLASS_OWNER = "ostrel";
constexpr const char* LIVE_COMPANION_CLASS_DEF = "mp/ostrelCreateAClass.def";
constexpr uint32_t LIVE_COMPANION_CLASS_SIZE = 65536;
constexpr int32_t LIVE_COMPANION_CHECK_INTERVAL_MS = 4000;

void LiveStorage_RegisterCompanionClassDvars();
// Start-up: no controller handled and no request in progress.
void LiveStorage_ClearCompanionClassState();
void LiveStorage_CheckCompanionClasses(int32_t controller);
int32_t LiveStorage_CompleteCompanionClassInfo(int32_t slot);
int32_t LiveStorage_CompleteCompanionClassDownload(int32_t slot);
int32_t LiveStorage_CompleteCompanionClassDelete(int32_t slot);
void LiveStorage_DeleteCompanionClasses(int32_t controller);
// Merges the downloaded classes of the waiting controller (drop error "MENU_CORRUPT_CAC_DATA"
// for a blob of another squad layout or one that did not arrive whole).
void LiveStorage_IntegrateCompanionClasses();
// The menus' commands.
void LiveStorage_DeleteOstrelCacFileCmd();
void LiveStorage_IntegrateOstrelCacFileCmd();

int32_t LiveStorage_GetCompanionClassWaitingController();
// Day, month (1-12) and year of the stored file's last change.
void LiveStorage_GetCompanionClassDate(int32_t* day, int32_t* month, int32_t* year);
bool LiveStorage_IsCompanionClassRequestRunning();

// Tests: forget every state; hand over a downloaded blob for a controller.
void LiveStorage_ResetCompanionClassesForTest();
void LiveStorage_SetCompanionClassDownloadForTest(int32_t controller, const uint8_t* bytes, uint32_t size);
