#pragma once
// The game-state archive that carries a running match to another server of the same build:
// a 1,024-byte header, then a memory file of records. A record goes in as its raw image with
// its pointers, handles and strings turned into 1-based indices or markers (a field list says
// which), followed by the texts the markers stand for.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/memfile.h"

constexpr int32_t SAVE_HEADER_SIZE = 1024;
constexpr int32_t SAVE_VERSION = 41;
// Largest record image the reader takes.
constexpr int32_t SAVE_MAX_RECORD_SIZE = 65536;
constexpr int32_t SAVE_MAX_FIELDS = 64;
// Body room of the game's static archive buffer.
constexpr int32_t SAVE_BODY_CAPACITY = 4 * 1024 * 1024;

// Header offsets.
constexpr int32_t SAVE_OFS_VERSION = 0;
constexpr int32_t SAVE_OFS_VALUE4 = 4;
constexpr int32_t SAVE_OFS_CHECKSUM = 8;
constexpr int32_t SAVE_OFS_VALUE12 = 12;
constexpr int32_t SAVE_OFS_SCRIPT_ID = 20;
constexpr int32_t SAVE_OFS_MAPNAME = 32;
constexpr int32_t SAVE_OFS_BUILD = 288;
constexpr int32_t SAVE_OFS_GLOBAL_OMNVARS = 416;
constexpr int32_t SAVE_OFS_CLIENT_OMNVARS = 420;
constexpr int32_t SAVE_OFS_GAMETYPE = 424;
constexpr int32_t SAVE_OFS_EMPTY = 552;
constexpr int32_t SAVE_OFS_PROTOCOL = 568;
constexpr int32_t SAVE_OFS_TEXT3 = 572;
constexpr int32_t SAVE_OFS_TEXT2 = 636;
constexpr int32_t SAVE_OFS_TEXT1 = 892;
constexpr int32_t SAVE_OFS_VALUE956 = 956;
constexpr int32_t SAVE_OFS_TIME = 960;
constexpr int32_t SAVE_OFS_BODY_SIZE = 996;

enum SaveFieldType : uint32_t {
  SF_END = 0,
  SF_STRING = 1,       // script string id (32-bit)
  SF_MODEL = 2,        // XModel pointer
  SF_ENTITY = 3,       // gentity pointer
  SF_ENTHANDLE = 4,    // EntHandle
  SF_CLIENT = 5,       // GameClient pointer
  SF_AGENT = 6,        // Agent pointer
  SF_VEHICLE = 7,      // VehicleInstance pointer
  SF_TURRET = 8,       // TurretInfo pointer
  SF_STRING16 = 9,     // 16-bit script string
  SF_PHYSOBJECT = 10,  // body of physics world 4
  SF_SENTIENT = 11,    // Sentient pointer
  SF_SENTIENTHANDLE = 12,
  SF_PATHNODE = 13,
  SF_ANIMTREE = 14,    // XAnimTree pointer
  SF_TAGLINK = 15,     // TagLink pointer, the record follows
  SF_WEAPON = 16,      // packed weapon (32-bit)
};

struct SaveField {
  uint64_t offset;
  uint32_t type;
};

struct SaveArchive {
  uint8_t header[SAVE_HEADER_SIZE];
  MemFile file;
};

extern const SaveField g_entitySaveFields[];
extern const SaveField g_tagLinkSaveFields[];
extern const SaveField g_clientSaveFields[];

// Null when the flag is set, else the game's static archive (its memory file's buffer is
// G_SaveBodyBuffer, SAVE_BODY_CAPACITY bytes).
SaveArchive* G_GetSaveBuffer(bool none);
uint8_t* G_SaveBodyBuffer();
MemFile* G_SaveMemFile(SaveArchive* archive);

// Fills the header after the memory file was written (its data and size are the file's).
void G_WriteSaveHeader(const char* text1, const char* text2, const char* text3, int32_t value4, int32_t value956,
                       int32_t value12, uint8_t* header, const MemFile* file);
uint32_t G_SaveAdler32(const uint8_t* data, uint64_t length);
// Adler-32 of the memory file's data, of the length the header states.
uint32_t G_SaveChecksum(const SaveArchive* archive);
// An archive from another server is checked before anything of it is read: the version, the
// stated body size against the bytes received and the checksum. A failure is a drop error.
void G_CheckReceivedSave(const uint8_t* header, const uint8_t* body, uint64_t receivedBodyBytes);

void WriteField1(const SaveField* fields, const void* record, void* copy, int32_t length, MemFile* file);
// Reads one record. Every field is checked before the record is touched: a failure is a drop
// error and leaves the record as it was.
void ReadField(const SaveField* fields, void* record, int32_t length, MemFile* file);
// Drops every string of the record's list and clears every entity handle.
void G_ReleaseSaveFields(const SaveField* fields, void* record);

void G_SaveWriteString(const char* text, int32_t bufferSize, MemFile* file);
// A stored length that does not fit the buffer is a drop error.
void G_SaveReadString(char* out, int32_t bufferSize, MemFile* file);
void G_SaveReadBytes(void* out, int32_t count, MemFile* file);

// kind 1: fatal with the localized text; any other kind: drop error.
void G_SaveError(int32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
