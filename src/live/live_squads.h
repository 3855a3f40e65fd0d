#pragma once
// Squad ratings (leaderboard 5002), the opponent search and download, and the squad report
// mailed to the opponent.
#include <cstdint>

constexpr uint32_t SQUAD_LEADERBOARD = 5002;
constexpr uint32_t SQUAD_REPORT_SIZE = 120;
constexpr uint32_t SQUAD_OPPONENT_FILE_SIZE = 37888;  // the CRC word and the player data
constexpr int32_t SQUAD_SEARCH_ROWS = 50;

enum SquadState : int32_t {
  SQUAD_IDLE = 0,
  SQUAD_SEARCH_WANTED = 1,
  SQUAD_SEARCH_RUNNING = 2,
  SQUAD_SEARCH_RETRY = 3,
  SQUAD_DOWNLOAD_RUNNING = 4,
  SQUAD_DOWNLOAD_RETRY = 5,
  SQUAD_PICK_RETRY = 6,
  SQUAD_REPORT_RUNNING = 7,
  SQUAD_REPORT_RETRY = 8,
  SQUAD_RESULT_READ_RUNNING = 9,
  SQUAD_RESULT_READ_RETRY = 10,
  SQUAD_WRITE_RUNNING = 11,
  SQUAD_WRITE_RETRY = 12,
};

void Squads();
void Squad_Frame(int32_t controller, int32_t frameMsec);
void Squad_Retry(int32_t controller, int32_t state);
void Squad_CheckOwnRating(int32_t controller);
void Squad_OnQuit();
bool Squad_SendReport(int32_t firstScore, int32_t secondScore, int32_t third, int32_t fourth, bool forfeit, bool flag);
// Fills the 120-byte report record.
void Squad_BuildReport(uint8_t* record, uint32_t timeSent, int32_t firstScore, int32_t secondScore, int32_t third,
                       int32_t fourth, bool forfeit, bool flag, const char* playerName, const char* squadName);
// The new ratings after a match: a and b the two current ratings, won whether row 0 won.
void Squad_RateMatch(int64_t a, int64_t b, bool won, int64_t* newA, int64_t* newB);
// Checks and keeps a downloaded opponent file; false when it is too short, does not inflate
// or its checksum does not match (the data is then not used).
bool Squad_AcceptOpponentFile(const uint8_t* file, uint32_t size);

// Completions of the squad kinds of the leaderboard task set: result 1 done, 2 failed.
void Squad_OnRatingWriteDone(int32_t controller, int32_t result);
void Squad_OnSearchDone(int32_t controller, int32_t result);
void Squad_OnResultReadDone(int32_t controller, int32_t result);
void Squad_OnOwnRowDone(int32_t controller, int32_t result);

int32_t Squad_GetState(int32_t controller);
void Squad_SetState(int32_t controller, int32_t state);
int32_t Squad_GetRetryAt(int32_t controller);
bool Squad_IsOpponentReady();
bool Squad_IsOpponentFileVerified();
const uint8_t* Squad_GetOpponentFile();
int32_t Squad_GetOpponentRating();
const uint8_t* Squad_GetReport();
// A zeroed 64-byte member record: name text of 32 bytes, three 16-bit appearance values.
const uint8_t* Squad_GetMemberRecord(int32_t index);
const uint8_t* Squad_GetEnemyMemberRecord(int32_t index);
// The 64-bit identifier of the enemy squad the opponent search selected (0 none).
uint64_t Squad_GetEnemySquadId();
// Value 0..5 of the six-integer record kept for the current squad slot.
int32_t Squad_GetCurrentRecordValue(int32_t index);
