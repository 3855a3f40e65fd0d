#pragma once
// The message of the day: a short text file of the back end's title storage, chosen by the
// language, published in the dvar motd.
#include <cstdint>

constexpr uint32_t LIVE_MOTD_CAPACITY = 1024;

void Live_FetchMotd(int32_t controller);
// Completion of a kind-1 live-storage slot: 0 pending, 1 done, 2 failed.
int32_t Live_CompleteMotdFetch(int32_t slot);
bool Live_IsMotdFetched();
// Publishes a downloaded text of length bytes (text has room for one byte more) in motd,
// without its trailing line ends; false when it is longer than LIVE_MOTD_CAPACITY.
bool Live_PublishMotd(uint8_t* text, uint32_t length);
uint32_t Live_GetMotdAttempts();

void Live_ResetMotdForTest();
// Tests: moves the last attempt back by ms.
void Live_AgeMotdAttemptForTest(int32_t ms);
