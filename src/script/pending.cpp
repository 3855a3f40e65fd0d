// Placeholders for the game script runtime, which is not built yet.
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/scr_string.h"

namespace {
// not built yet: a plain interned table standing in for the script string table.
struct PendingString {
  std::string* text;
  uint32_t refs;
  uint32_t users;
};
std::mutex s_lock;
std::vector<PendingString> s_strings(1);
std::vector<ScrStringId> s_freeIds;
std::unordered_map<std::string, ScrStringId> s_byText;

ScrStringId FindLocked(const char* text) {
  auto it = s_byText.find(text);
  return it == s_byText.end() ? 0 : it->second;
}
}  // namespace

// not built yet
ScrStringId ScrStr_FromTextWithCategory(const char* text, uint32_t userMask, int32_t category) {
  std::lock_guard<std::mutex> guard(s_lock);
  ScrStringId id = FindLocked(text);
  if (!id) {
    if (!s_freeIds.empty()) {
      id = s_freeIds.back();
      s_freeIds.pop_back();
    } else {
      id = static_cast<ScrStringId>(s_strings.size());
      s_strings.push_back({});
    }
    s_strings[id] = {new std::string(text), 0, 0};
    s_byText.emplace(*s_strings[id].text, id);
  }
  PendingString& s = s_strings[id];
  if (!userMask || (s.users & userMask) != userMask) {
    s.users |= userMask;
    ++s.refs;
  }
  return id;
}

// not built yet
ScrStringId ScrStr_FromText(const char* text, uint32_t userMask) { return ScrStr_FromTextWithCategory(text, userMask, 7); }

// not built yet
const char* ScrStr_ToText(ScrStringId id) {
  std::lock_guard<std::mutex> guard(s_lock);
  if (!id || id >= s_strings.size() || !s_strings[id].text) return nullptr;
  return s_strings[id].text->c_str();
}

// not built yet
ScrStringId ScrStr_FindText(const char* text) {
  std::lock_guard<std::mutex> guard(s_lock);
  return FindLocked(text);
}

// not built yet
void ScrStr_AddUser(ScrStringId id, uint32_t userMask) {
  std::lock_guard<std::mutex> guard(s_lock);
  if (!id || id >= s_strings.size() || !s_strings[id].text) return;
  PendingString& s = s_strings[id];
  if (!userMask || (s.users & userMask) != userMask) {
    s.users |= userMask;
    ++s.refs;
  }
}

static void ReleaseLocked(ScrStringId id) {
  PendingString& s = s_strings[id];
  if (!s.text || s.refs == 0) return;
  if (--s.refs == 0) {
    s_byText.erase(*s.text);
    delete s.text;
    s = {nullptr, 0, 0};
    s_freeIds.push_back(id);
  }
}

// not built yet
void ScrStr_ReleaseReference(ScrStringId id) {
  std::lock_guard<std::mutex> guard(s_lock);
  if (id && id < s_strings.size()) ReleaseLocked(id);
}

// not built yet
void ScrStr_ReleaseUser(uint32_t userBit) {
  std::lock_guard<std::mutex> guard(s_lock);
  for (ScrStringId id = 1; id < s_strings.size(); ++id) {
    if (s_strings[id].text && (s_strings[id].users & userBit)) {
      s_strings[id].users &= ~userBit;
      ReleaseLocked(id);
    }
  }
}

// not built yet
bool ScrStr_IsStringText(const char* text) { return ScrStr_IdOfText(text) != 0; }

// not built yet
ScrStringId ScrStr_IdOfText(const char* text) {
  std::lock_guard<std::mutex> guard(s_lock);
  for (ScrStringId id = 1; id < s_strings.size(); ++id)
    if (s_strings[id].text && s_strings[id].text->c_str() == text) return id;
  return 0;
}

#include "script/scr_string_users.h"

// not built yet
void ScrStr_TransferUser(uint32_t fromUser, uint32_t toUser) {
  std::lock_guard<std::mutex> guard(s_lock);
  for (ScrStringId id = 1; id < s_strings.size(); ++id) {
    PendingString& s = s_strings[id];
    if (!s.text || !(s.users & fromUser)) continue;
    s.users &= ~fromUser;
    if (s.users & toUser) {
      ReleaseLocked(id);  // the string already had the new user's own reference
    } else {
      s.users |= toUser;
    }
  }
}

#include "script/script.h"

// not built yet
void ScrStr_InitTable() {}

// not built yet
void ScrStr_MarkNotReady() {}

// not built yet
void Scr_AllocProgramHunks() {}

// not built yet
void Scr_FreeProgramHunks() {}

// not built yet
void Scr_InitVariables() {}

// not built yet
void Scr_InitVM() {}

// not built yet
void Scr_Shutdown() {}

// not built yet
void Scr_ClearNotifyInProgress() {}

// not built yet
void Scr_SetAnimTreeCheck(bool check) {}

#include "script/scr_builtin.h"

// not built yet: no script call is ever active, so there is nothing to abandon.
void Scr_RaiseError() {}

#include "script/scr_objects.h"

// not built yet: there are no script objects; 0 names none.
uint16_t Scr_AllocArray() { return 0; }
// not built yet
void Scr_ReleaseObject(uint16_t id) {}
