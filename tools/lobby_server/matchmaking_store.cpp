/*
 * Keeps published sessions in a map keyed by their id bytes and applies create, update and delete
 * tasks to it. Each task parses its parameters fully before touching the map, so a rejected
 * request changes nothing. Failures travel in the error value, while the return value only says
 * whether the task exists.
 */
#include "lobby_server/matchmaking_store.h"

namespace lobby_server {

using lobby_wire::Bytes;
using lobby_wire::Reader;
using lobby_wire::Writer;

bool ReadSessionRecord(Reader* r, PublishedSession* s) {
  // The && chain fixes the wire order, so reordering it changes the format. A host address over
  // 255 bytes also fails.
  return r->blob(&s->hostAddress) && s->hostAddress.size() <= 255 && r->u32OrNan(&s->gameMode) &&
         r->u32OrNan(&s->maxPublic) && r->i32OrNan(&s->parkList) && r->i32OrNan(&s->playlistVersion) &&
         r->i32OrNan(&s->buildNumber) && r->i32OrNan(&s->reserved1) && r->i32OrNan(&s->reserved2) &&
         r->i32OrNan(&s->reserved3) && r->u32OrNan(&s->reserved4) && r->u32OrNan(&s->reserved5) &&
         r->f32OrNan(&s->reserved6) && r->f32OrNan(&s->reserved7) && r->i32OrNan(&s->maxPrivate) &&
         r->i32OrNan(&s->privateFilled) && r->blob(&s->sessionKey) && r->blob(&s->reservedBlob) &&
         r->u32OrNan(&s->dataCentreId) && r->u32OrNan(&s->reserved8);
}

namespace {
constexpr uint32_t kBadParameters = 103;
}  // namespace

bool MatchmakingStore::handle(uint8_t task, const Bytes& parameters, uint32_t* error, Bytes* results) {
  Reader r(parameters.data(), parameters.size());
  *error = 0;
  results->clear();
  switch (task) {
    case 1: {
      PublishedSession s;
      if (!ReadSessionRecord(&r, &s)) return *error = kBadParameters, true;
      Writer id;
      // The id is the counter's 8 bytes, lowest first. The counter only rises, so deleting a
      // session does not free its id for the next one.
      id.rawU64(m_nextId++);
      s.sessionID = id.bytes();
      m_sessions[s.sessionID] = s;
      Writer w;
      w.u32(1).u32(1).blob(s.sessionID);
      *results = w.bytes();
      return true;
    }
    case 2: {
      Bytes id;
      PublishedSession s;
      if (!r.blob(&id) || !ReadSessionRecord(&r, &s)) return *error = kBadParameters, true;
      auto it = m_sessions.find(id);
      if (it == m_sessions.end()) return *error = MATCHMAKING_NO_ENTRY, true;
      s.sessionID = id;
      // The freshly parsed record starts at zero updates, so the old count must be carried over
      // before the record is replaced.
      s.updates = it->second.updates + 1;
      it->second = s;
      *results = Writer().u32(0).bytes();
      return true;
    }
    case 3: {
      Bytes id;
      if (!r.blob(&id)) return *error = kBadParameters, true;
      if (!m_sessions.erase(id)) return *error = MATCHMAKING_NO_ENTRY, true;
      ++m_deletes;
      *results = Writer().u32(0).bytes();
      return true;
    }
    default:
      return false;
  }
}

std::vector<PublishedSession> MatchmakingStore::sessions() const {
  std::vector<PublishedSession> out;
  // Order follows the id bytes, not creation: an id whose low byte has wrapped to 00 comes before
  // one starting with 01.
  for (const auto& [id, s] : m_sessions) out.push_back(s);
  return out;
}

}  // namespace lobby_server
