#pragma once
// The lobby server's storage (service 10) and title utilities (service 12): publisher files by
// name (task 6 lists one file's information, task 7 sends its bytes), users' files by storage
// context and name (task 12; listed by task 13, removed by task 11), and the server time (service 12, task 6). A file that is not
// held answers error 1000. Files come from a folder (publisher/<name>, user/<context>/<name>)
// or are put in by the test.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "lobby_server/lobby_wire.h"

namespace lobby_server {

constexpr uint32_t STORAGE_NO_FILE = 1000;
constexpr uint8_t STORAGE_SERVICE = 10;
constexpr uint8_t TITLE_UTILITIES_SERVICE = 12;

struct StoredFile {
  lobby_wire::Bytes bytes;
  uint32_t revision = 1;  // the first of the two information values; grows with every put
  uint32_t modified = 0;  // seconds since 1970 of the last put (users' files)
};

class StorageStore {
 public:
  // Reads every file under the folder; false when it cannot be read.
  bool loadFolder(const std::string& folder);
  void putPublisherFile(const std::string& name, const lobby_wire::Bytes& bytes);
  // modified: the file's change time in seconds since 1970 (0: now).
  void putUserFile(const std::string& context, const std::string& name, const lobby_wire::Bytes& bytes,
                   uint32_t modified = 0);
  void removePublisherFile(const std::string& name);
  void removeUserFile(const std::string& context, const std::string& name);
  // A fixed answer for the server time (0: the clock's).
  void setServerTime(uint32_t seconds) { m_serverTime = seconds; }
  // Handles one task of the two services; false when it is not one of theirs.
  bool handle(uint8_t service, uint8_t task, const lobby_wire::Bytes& parameters, uint32_t* error,
              lobby_wire::Bytes* results);
  bool hasPublisherFile(const std::string& name) const { return m_publisher.count(name) != 0; }

 private:
  std::map<std::string, StoredFile> m_publisher;
  std::map<std::pair<std::string, std::string>, StoredFile> m_user;
  uint32_t m_serverTime = 0;
};

}  // namespace lobby_server
