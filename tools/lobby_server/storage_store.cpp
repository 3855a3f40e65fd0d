/*
 * Serves storage and title utility tasks from two in-memory maps, one keyed by file name and one
 * by context and name. Folder loading goes through the same put methods that tests call, and
 * handle parses a request, looks up the map and writes the reply. The bool from handle tells only
 * whether the task was recognised. A recognised request that fails still returns true, with its
 * code in *error.
 */
#include "lobby_server/storage_store.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lobby_server {

using lobby_wire::Bytes;
using lobby_wire::Reader;
using lobby_wire::Writer;

namespace {
constexpr uint32_t kBadParameters = 103;
// Names are at most 127 characters on the wire; longer ones are refused like bad parameters.
constexpr size_t kMaxName = 127;

bool ReadFile(const std::filesystem::path& path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Empty bytes at revision 1 mark an entry as not yet filled, so the first put of real content
// keeps revision 1 and the next one gives 2. Once past 1, replacing even empty content counts.
void Put(StoredFile* file, const Bytes& bytes) {
  if (!file->bytes.empty() || file->revision > 1) ++file->revision;
  file->bytes = bytes;
}
}  // namespace

bool StorageStore::loadFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error_code overload turns a missing or unreadable folder into false instead of an
  // exception.
  if (!fs::is_directory(folder, ec)) return false;
  fs::path publisher = fs::path(folder) / "publisher";
  // Both subfolders are optional: a missing one is skipped and the load still succeeds. Nothing is
  // cleared first, so loaded files join those already held, and a non-empty file loaded twice
  // moves to revision 2.
  if (fs::is_directory(publisher, ec)) {
    for (const fs::directory_entry& e : fs::directory_iterator(publisher, ec)) {
      Bytes bytes;
      if (e.is_regular_file() && ReadFile(e.path(), &bytes)) putPublisherFile(e.path().filename().string(), bytes);
    }
  }
  fs::path user = fs::path(folder) / "user";
  if (fs::is_directory(user, ec)) {
    for (const fs::directory_entry& context : fs::directory_iterator(user, ec)) {
      // The directory name becomes the context, so loose files directly under user have none and
      // are passed over.
      if (!context.is_directory()) continue;
      for (const fs::directory_entry& e : fs::directory_iterator(context.path(), ec)) {
        Bytes bytes;
        if (e.is_regular_file() && ReadFile(e.path(), &bytes))
          putUserFile(context.path().filename().string(), e.path().filename().string(), bytes);
      }
    }
  }
  return true;
}

void StorageStore::putPublisherFile(const std::string& name, const Bytes& bytes) { Put(&m_publisher[name], bytes); }

void StorageStore::putUserFile(const std::string& context, const std::string& name, const Bytes& bytes,
                               uint32_t modified) {
  // Indexing creates a missing entry with its default revision of 1, which Put relies on.
  StoredFile* file = &m_user[{context, name}];
  Put(file, bytes);
  file->modified = modified ? modified : static_cast<uint32_t>(std::time(nullptr));
}

void StorageStore::removePublisherFile(const std::string& name) { m_publisher.erase(name); }

void StorageStore::removeUserFile(const std::string& context, const std::string& name) {
  m_user.erase({context, name});
}

bool StorageStore::handle(uint8_t service, uint8_t task, const Bytes& parameters, uint32_t* error, Bytes* results) {
  Reader r(parameters.data(), parameters.size());
  *error = 0;
  // Both outputs are reset before any parsing, so an early return cannot leave values from a
  // previous call.
  results->clear();
  if (service == TITLE_UTILITIES_SERVICE && task == 6) {
    uint32_t now = m_serverTime ? m_serverTime : static_cast<uint32_t>(std::time(nullptr));
    *results = Writer().u32(1).u32(1).u32(now).bytes();
    return true;
  }
  if (service != STORAGE_SERVICE) return false;
  switch (task) {
    case 6: {  // one publisher file's information
      uint32_t value = 0;
      uint16_t max = 0, offset = 0;
      std::string name;
      // Fields are read in wire order, and the chain stops at the first one that cannot be read.
      if (!r.u32(&value) || !r.u16(&max) || !r.u16(&offset) || !r.str(&name) || name.size() > kMaxName)
        return *error = kBadParameters, true;
      auto it = m_publisher.find(name);
      // A name matches at most one file, so offset 1 is already past the end and max 0 leaves room
      // for none. These cases and an unknown name answer a single zero with *error still 0, unlike
      // task 7.
      if (it == m_publisher.end() || max == 0 || offset > 0) {
        *results = Writer().u32(0).bytes();
        return true;
      }
      Writer record;
      // The 64-bit number is the file's position in name order, counted from 1: with a, b and c
      // held, b gets 2. It shifts when an earlier name is added or removed, so it does not
      // identify a file permanently.
      record.u32(value).u64(1 + std::distance(m_publisher.begin(), it)).u32(it->second.revision)
          .u32(static_cast<uint32_t>(it->second.bytes.size())).boolean(true).u64(0).str(name);
      *results = Writer().u32(1).u32(1).append(record.bytes()).bytes();
      return true;
    }
    case 7: {  // a publisher file's bytes
      std::string name;
      if (!r.str(&name) || name.size() > kMaxName) return *error = kBadParameters, true;
      auto it = m_publisher.find(name);
      if (it == m_publisher.end()) return *error = STORAGE_NO_FILE, true;
      *results = Writer().u32(1).u32(1).blob(it->second.bytes).bytes();
      return true;
    }
    case 12: {  // a user's file of a storage context
      std::string context, name;
      if (!r.str(&context) || !r.str(&name) || name.size() > kMaxName) return *error = kBadParameters, true;
      auto it = m_user.find({context, name});
      if (it == m_user.end()) return *error = STORAGE_NO_FILE, true;
      *results = Writer().u32(1).u32(1).blob(it->second.bytes).bytes();
      return true;
    }
    case 11: {  // remove a user's file of a storage context
      std::string context, name;
      if (!r.str(&context) || !r.str(&name) || name.size() > kMaxName) return *error = kBadParameters, true;
      // Erasing by key returns how many entries went, 0 or 1, so removing the same file twice
      // reports STORAGE_NO_FILE the second time. Success leaves the results empty.
      if (!m_user.erase({context, name})) return *error = STORAGE_NO_FILE, true;
      return true;
    }
    case 13: {  // the information of a user's file of a storage context, by owner and name
      std::string context, ownerName, name;
      uint64_t ownerId = 0;
      uint32_t value = 0;
      uint16_t max = 0, offset = 0;
      if (!r.str(&context) || !r.u64(&ownerId) || !r.str(&ownerName) || !r.u32(&value) || !r.u16(&max) ||
          !r.u16(&offset) || !r.str(&name) || name.size() > kMaxName)
        return *error = kBadParameters, true;
      // Only context and name select the file. The owner's id and name are copied from the request
      // into the record.
      auto it = m_user.find({context, name});
      if (it == m_user.end() || max == 0 || offset > 0) {
        *results = Writer().u32(0).bytes();
        return true;
      }
      Writer record;
      record.u32(value).u32(it->second.modified).u32(static_cast<uint32_t>(it->second.bytes.size())).boolean(true)
          .u64(ownerId).str(ownerName).str(name);
      *results = Writer().u32(1).u32(1).append(record.bytes()).bytes();
      return true;
    }
    // An unrecognised task leaves *error at 0 and the results empty, so the caller must test the
    // return value before reading either.
    default: return false;
  }
}

}  // namespace lobby_server
