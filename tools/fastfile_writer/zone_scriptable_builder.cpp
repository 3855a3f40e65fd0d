// Scriptable definitions into described headers: the header, its parts, their states and the
// states' events, in the places the zone loader reads them.
#include "fastfile_writer/zone_scriptable_builder.h"

#include <cstring>

#include "fastfile_writer/zone_layouts_gamedata.h"

namespace {

// Builds a described header from a scriptable definition as a tree of nodes: header, parts,
// states, then events. FFW_BuildScriptable walks the description from the top, finishes each child
// node before moving it into its parent's record list, and leaves the kind-specific work to
// BuildEvent. The small functions at the end pack values into an event's data bytes, which
// BuildEvent later copies unchanged for those kinds. Any error stops the walk with a message, and
// the header may then be partly filled, so it is usable only after a true result.
template <class T>
void Put(std::vector<uint8_t>* bytes, size_t at, T v) {
  std::memcpy(bytes->data() + at, &v, sizeof(T));
}

bool BuildEvent(const FFWScriptableEvent& e, const std::string& where, FFWNode* out, std::string* error) {
  *out = FFW_MakeNode(FFW_SCRIPTABLE_EVENT_SIZE);
  Put<int32_t>(&out->bytes, 0, e.kind);
  // All 32 data bytes land at offsets 8 to 39 of the event. Kinds that hold a reference then
  // overwrite the first eight of them.
  std::memcpy(out->bytes.data() + 8, e.data.data(), e.data.size());
  switch (e.kind) {
    case 0:
    case 6: {
      if (!e.model) {
        *error = where + ": a model event needs its model";
        return false;
      }
      FFWNode model;
      if (!FFW_BuildXModel(*e.model, &model, error)) return false;
      // The model reference shares offset 8 with the first data bytes, so these are cleared first.
      // Data bytes 8 to 31 stay as the caller set them.
      std::memset(out->bytes.data() + 8, 0, 8);
      FFW_NodeRecord(out, 8, std::move(model));
      return true;
    }
    case 2:
    case 3:
    case 9:
      if (e.text.empty()) {
        *error = where + ": a text or sound event needs its text";
        return false;
      }
      std::memset(out->bytes.data() + 8, 0, 8);
      // Kind 2 keeps its text in the field itself, while kinds 3 and 9 add it as a string. Both
      // use the field at offset 8.
      if (e.kind == 2) FFW_NodeField(out, 8).text = e.text;
      else FFW_NodeString(out, 8, e.text.c_str());
      return true;
    case 1:
    case 7:
      *error = where + ": effect and placed-text events are not written";
      return false;
    // Any other kind passes through with its data bytes alone, and its number is not checked.
    default:
      return true;
  }
}

}  // namespace

bool FFW_BuildScriptable(const FFWScriptableDescription& s, FFWNode* header, std::string* error) {
  // The part count is stored in one byte, so 256 parts would be written as 0. The server and
  // replicated counts may be equal to the part count but not above it.
  if (s.parts.empty() || s.parts.size() > 255 || s.serverPartCount > s.parts.size() ||
      s.replicatedPartCount > s.parts.size()) {
    *error = "scriptable '" + s.name + "': 1 to 255 parts, the server and replicated counts within them";
    return false;
  }
  *header = FFW_MakeNode(FFW_SCRIPTABLE_SIZE);
  FFW_NodeString(header, 0, s.name.c_str());
  // The model is optional. Without one, no record is attached at offset 8.
  if (s.model) {
    FFWNode model;
    if (!FFW_BuildXModel(*s.model, &model, error)) return false;
    FFW_NodeRecord(header, 8, std::move(model));
  }
  header->bytes[52] = s.flags;
  header->bytes[53] = static_cast<uint8_t>(s.parts.size());
  header->bytes[54] = s.serverPartCount;
  header->bytes[55] = s.replicatedPartCount;
  header->bytes[56] = 0;  // no actions
  header->bytes[57] = s.runtimeSize;
  header->bytes[58] = s.instanceBytes;
  FFWField& parts = FFW_NodeField(header, 32);
  for (const FFWScriptablePart& p : s.parts) {
    if (p.states.empty() || p.states.size() > 255) {
      *error = "scriptable '" + s.name + "' part '" + p.name + "': 1 to 255 states";
      return false;
    }
    FFWNode part = FFW_MakeNode(FFW_SCRIPTABLE_PART_SIZE);
    part.scriptStrings[8] = p.name;
    part.bytes[12] = static_cast<uint8_t>(p.states.size());
    part.bytes[13] = p.flags;
    part.bytes[14] = p.latenessOffset;
    part.bytes[15] = p.earliestOffset;
    FFWField& states = FFW_NodeField(&part, 0);
    // States keep the order of the description, so a state's index is its position in this list.
    for (const FFWScriptableState& st : p.states) {
      const std::string where = "scriptable '" + s.name + "' state '" + st.name + "'";
      if (st.events.size() > 255) {
        *error = where + ": at most 255 events";
        return false;
      }
      FFWNode state = FFW_MakeNode(FFW_SCRIPTABLE_STATE_SIZE);
      state.scriptStrings[0] = st.name;
      // An empty tag adds no script string at all, rather than an empty one.
      if (!st.tag.empty()) state.scriptStrings[4] = st.tag;
      state.bytes[16] = static_cast<uint8_t>(st.events.size());
      state.bytes[17] = st.damageMask;
      state.bytes[18] = st.passToBase;
      state.bytes[19] = st.passFromBase;
      Put<int16_t>(&state.bytes, 20, st.health);
      // The events field is requested only when there is something to put in it. A state without
      // events has a count of 0 and no records.
      if (!st.events.empty()) {
        FFWField& events = FFW_NodeField(&state, 8);
        for (const FFWScriptableEvent& e : st.events) {
          FFWNode event;
          if (!BuildEvent(e, where, &event, error)) return false;
          events.records.push_back(std::move(event));
        }
      }
      states.records.push_back(std::move(state));
    }
    parts.records.push_back(std::move(part));
  }
  return true;
}

// Offsets here are within the data bytes, and BuildEvent adds 8. The radius therefore ends up at 8
// of the built event, the damages at 10 and 12, and the flag at 14.
FFWScriptableEvent FFW_ScriptableExplosion(uint16_t radius, uint16_t minDamage, uint16_t maxDamage, bool markBotNodes) {
  FFWScriptableEvent e;
  e.kind = 4;
  std::memcpy(e.data.data(), &radius, 2);
  std::memcpy(e.data.data() + 2, &minDamage, 2);
  std::memcpy(e.data.data() + 4, &maxDamage, 2);
  e.data[6] = markBotNodes ? 1 : 0;
  return e;
}

// Three 16-bit values fill data bytes 0 to 5 and the offset byte takes 6. They are copied in the
// host's byte order.
FFWScriptableEvent FFW_ScriptablePeriodicDamage(uint16_t damage, uint16_t intervalMs, uint16_t badPlaceRadius,
                                                uint8_t dueOffset) {
  FFWScriptableEvent e;
  e.kind = 5;
  std::memcpy(e.data.data(), &damage, 2);
  std::memcpy(e.data.data() + 2, &intervalMs, 2);
  std::memcpy(e.data.data() + 4, &badPlaceRadius, 2);
  e.data[6] = dueOffset;
  return e;
}

// The two single bytes come first here, so the delays start at data byte 2. A minimum of 500 ms
// (0x01F4) is stored as F4 01 in bytes 2 and 3 on a little-endian host.
FFWScriptableEvent FFW_ScriptableTimedTransition(uint8_t targetState, uint8_t dueOffset, uint16_t minDelayMs,
                                                 uint16_t maxDelayMs) {
  FFWScriptableEvent e;
  e.kind = 10;
  e.data[0] = targetState;
  e.data[1] = dueOffset;
  std::memcpy(e.data.data() + 2, &minDelayMs, 2);
  std::memcpy(e.data.data() + 4, &maxDelayMs, 2);
  return e;
}
