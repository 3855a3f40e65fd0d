// Console channels and the game-message windows.
#include "ui/client/con_channels.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/strings.h"
#include "renderer/backend/r_text.h"
#include "ui/menus/menus.h"
#include "ui/ui_localization.h"

namespace {

// Sorts printed text by channel into the message windows whose filter admits it.
// Con_AddToGameMessageWindows breaks the text into lines in one shared pending buffer, and each
// line is copied into every window that shows the channel, where the oldest lines give way when
// line slots or text space run out. Set-up takes two calls, Con_RegisterGameMessageDvars for the
// settings and windows and Con_InitChannels for the channel names and filters; until both have
// run, added text is ignored. Nothing here draws: readers get const windows and copy lines out of
// them.
const char* const kDefaultChannels[CON_DEFAULT_CHANNEL_COUNT] = {
    "dontfilter", "error",   "gamenotify", "boldgame",    "subtitle",   "obituary",     "logfile_only",
    "console_only", "gfx",   "sound",      "files",       "devgui",     "profile",      "ui",
    "client",     "server",  "system",     "playerweap",  "ai",         "anim",         "physics",
    "fx",         "leaderboards", "parserscript", "script", "network",  "profile_mapload", "dedicated_server",
};

// These are positions in the table above, and they hold because Con_InitChannels empties the
// channel list and registers the names in order. Moving a name means changing its constant.
constexpr int32_t kChannelGameNotify = 2;
constexpr int32_t kChannelBoldGame = 3;
constexpr int32_t kChannelSubtitle = 4;
constexpr int32_t kChannelError = 1;

ConsoleChannel s_channels[CON_MAX_CHANNELS];
uint32_t s_filters[CON_MESSAGE_WINDOW_COUNT][CON_MAX_CHANNELS / 32];

// Backing memory for one window, which itself only holds pointers into it. Positions in text are
// wrapped with a mask, so CON_WINDOW_TEXT_SIZE must be a power of two.
struct WindowStore {
  GameMessageLine lines[CON_WINDOW_MAX_LINES];
  GameMessage messages[CON_WINDOW_MAX_LINES];
  char text[CON_WINDOW_TEXT_SIZE];
};
WindowStore s_store[CON_LOCAL_CLIENTS][CON_MESSAGE_WINDOW_COUNT];
GameMessageWindow s_windows[CON_LOCAL_CLIENTS][CON_MESSAGE_WINDOW_COUNT];

struct WindowDvars {
  const Dvar* msgTime;
  const Dvar* lineCount;
  const Dvar* scrollTime;
  const Dvar* fadeInTime;
  const Dvar* fadeOutTime;
  const Dvar* splitscreenScale;
  const Dvar* filter;
};
WindowDvars s_windowDvars[CON_MESSAGE_WINDOW_COUNT];
const Dvar* s_typewriterPrintSpeed;
const Dvar* s_typewriterDecayStartTime;
const Dvar* s_typewriterDecayDuration;

// The names and descriptions the dvars keep.
char s_dvarNames[CON_MESSAGE_WINDOW_COUNT][7][48];
char s_dvarDescriptions[CON_MESSAGE_WINDOW_COUNT][7][128];

// The line being assembled, shared by every window.
char s_pending[CON_PENDING_LINE_SIZE];
// The pending text has no terminator; this length alone marks its end.
int32_t s_pendingLength;
int32_t s_pendingChannel = -1;
// Set while text is being added, so that a nested call returns at once instead of disturbing the
// shared pending line.
bool s_adding;

ConTextWrapFn s_wrap = &R_TextLineWrap;

// The settings allow any size: a time past the integer's range saturates instead of wrapping.
int32_t SecondsToMs(float seconds) {
  const float ms = std::floor(seconds * 1000.0f + 0.5f);
  // NaN has to be caught here, as it fails both range tests and converting it to an integer is
  // undefined.
  if (ms != ms) return 0;
  if (ms >= 2147483648.0f) return INT32_MAX;
  if (ms < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(ms);
}

// Times built from settings that allow any size saturate instead of overflowing.
int32_t SaturateMs(int64_t ms) {
  return ms > INT32_MAX ? INT32_MAX : ms < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ms);
}

bool FilterHas(int32_t window, int32_t channel) {
  // One bit per channel, 32 to a word: channel 37 is bit 5 of word 1.
  return (s_filters[window][channel >> 5] >> (channel & 31)) & 1u;
}
void FilterSet(int32_t window, int32_t channel, bool on) {
  uint32_t bit = 1u << (channel & 31);
  if (on)
    s_filters[window][channel >> 5] |= bit;
  else
    s_filters[window][channel >> 5] &= ~bit;
}

int32_t ClientNow(int32_t localClient) {
  // The client's real time: nothing on the server advances it.
  (void)localClient;
  return 0;
}

const char* FormatStatic(char* buffer, size_t size, const char* format, int32_t n) {
  std::snprintf(buffer, size, format, n);
  return buffer;
}

// Defines all the filter settings, then rebuilds the filter bits from them. Only registered
// channels are matched, so the names must be in place first; channel 0 is left out of both the
// clearing and the matching.
void ParseWindowFilters() {
  static const char* const kDefaults[CON_MESSAGE_WINDOW_COUNT] = {"gamenotify obituary", "boldgame", "subtitle", ""};
  for (int32_t w = 0; w < CON_MESSAGE_WINDOW_COUNT; ++w) {
    s_windowDvars[w].filter = Dvar_DefineString(
        FormatStatic(s_dvarNames[w][6], sizeof(s_dvarNames[w][6]), "con_gameMsgWindow%dFilter", w), kDefaults[w], 3,
        FormatStatic(s_dvarDescriptions[w][6], sizeof(s_dvarDescriptions[w][6]),
                     "Space-separated list of console channels that should be displayed in game message window %d",
                     w));
  }
  for (int32_t w = 0; w < CON_MESSAGE_WINDOW_COUNT; ++w) {
    const char* list = s_windowDvars[w].filter->current.string;
    if (!list) list = "";
    for (int32_t c = 1; c < CON_MAX_CHANNELS; ++c)
      if (s_channels[c].name[0]) FilterSet(w, c, false);
    const char* p = list;
    while (*p) {
      while (*p == ' ' || *p == ',') ++p;
      if (!*p) break;
      const char* start = p;
      while (*p && *p != ' ' && *p != ',') ++p;
      size_t length = static_cast<size_t>(p - start);
      if (length >= 256) Com_RaiseError(ERR_DROP, ERR_LITERAL "Channel name too long in specified list: \"%s\"\n", list);
      char word[256];
      std::memcpy(word, start, length);
      word[length] = 0;
      for (int32_t c = 1; c < CON_MAX_CHANNELS; ++c)
        if (s_channels[c].name[0] && I_CompareWildcard(word, s_channels[c].name) == 0) FilterSet(w, c, true);
    }
  }
}

GameMessageWindow* Window(int32_t localClient, int32_t window) {
  if (localClient < 0 || localClient >= CON_LOCAL_CLIENTS || window < 0 || window >= CON_MESSAGE_WINDOW_COUNT)
    return nullptr;
  return &s_windows[localClient][window];
}

// Copies a line out of the text ring, wrapping at the ring's end and cutting it to size - 1 bytes.
// The returned length leaves out the terminator.
int32_t RingLineText(const GameMessageWindow& w, const GameMessageLine& line, char* out, int32_t size) {
  int32_t n = 0;
  for (int32_t i = 0; i < line.textLength && n + 1 < size; ++i)
    out[n++] = w.text[(line.textStart + i) & (CON_WINDOW_TEXT_SIZE - 1)];
  if (size > 0) out[n] = 0;
  return n;
}

int32_t CountLineLetters(const GameMessageWindow& w, const GameMessageLine& line) {
  char text[CON_PENDING_LINE_SIZE + 1];
  int32_t length = RingLineText(w, line, text, sizeof(text));
  int32_t letters = 0;
  for (int32_t i = 0; i < length;) {
    // A colour code is stepped over as a unit and still counts as one letter: "^1Hi" gives 3.
    if (text[i] == '^' && i + 1 < length && text[i + 1] >= '0' && text[i + 1] <= ';') {
      i += 2;
    } else {
      int32_t bytes = 1;
      Loc_DecodeChar(text + i, &bytes);
      i += bytes > 0 ? bytes : 1;
    }
    ++letters;
  }
  return letters;
}

// Makes typewriter lines print one after another: the newest such line in the window sets the
// start, 150 ms after its last letter. 20 letters at 50 ms from time 250 end at 1250, so the next
// line starts at 1400. Lines without flag bit 0 get 0.
int32_t TypewriterStartTime(const GameMessageWindow& w, int32_t localClient, int32_t printFlags) {
  if (!(printFlags & 1)) return 0;
  int32_t earliest = ClientNow(localClient) + 250;
  for (int32_t i = w.activeLines - 1; i >= 0; --i) {
    const GameMessageLine& line = w.lines[(w.firstLine + i) % w.lineSlots];
    if (!(line.flags & 1)) continue;
    int32_t end = SaturateMs(static_cast<int64_t>(CountLineLetters(w, line)) * s_typewriterPrintSpeed->current.integer +
                             line.typewriterTime + 150);
    return end >= earliest ? end : earliest;
  }
  return earliest;
}

// Needs at least one active line. Start and count move in opposite directions, so the slot after
// the newest line stays the same: 2 + 4 becomes 3 + 3.
void DropOldestLine(GameMessageWindow& w) {
  w.firstLine = (w.firstLine + 1) % w.lineSlots;
  --w.activeLines;
}

void StoreLineText(GameMessageWindow& w, GameMessageLine& line) {
  const int32_t mask = CON_WINDOW_TEXT_SIZE - 1;
  int32_t needed = s_pendingLength + 1;
  // Drop the oldest lines whose text the new one overwrites.
  while (w.activeLines > 0) {
    const GameMessageLine& oldest = w.lines[w.firstLine];
    // Distance going forward from the write position to the oldest text. If that is 10 and the new
    // line needs 13 bytes with its newline, the oldest line goes and the next one is tested.
    int32_t offset = (oldest.textStart - w.textHead) & mask;
    if (offset >= needed) break;
    DropOldestLine(w);
  }
  for (int32_t i = 0; i < s_pendingLength; ++i) w.text[(w.textHead + i) & mask] = s_pending[i];
  line.textStart = w.textHead;
  line.textLength = s_pendingLength;
  w.textHead = (w.textHead + s_pendingLength) & mask;
  w.text[w.textHead] = '\n';
  w.textHead = (w.textHead + 1) & mask;
}

// Puts the pending line in the slot after the newest. An incomplete line is written there without
// raising activeLines, so the next line stored takes the same slot.
void AddLineToWindow(int32_t localClient, int32_t window, bool complete, int32_t printFlags) {
  GameMessageWindow& w = s_windows[localClient][window];
  if (w.lineSlots <= 0) return;
  if (complete && w.activeLines >= w.lineSlots) DropOldestLine(w);
  int32_t slot = (w.firstLine + w.activeLines) % w.lineSlots;
  GameMessageLine& line = w.lines[slot];
  line.messageIndex = w.currentMessage;
  line.flags = printFlags;
  line.typewriterTime = TypewriterStartTime(w, localClient, printFlags);
  StoreLineText(w, line);
  // Storing may have dropped lines: the slot after the newest one is where this line belongs.
  int32_t newSlot = (w.firstLine + w.activeLines) % w.lineSlots;
  if (newSlot != slot) {
    w.lines[newSlot] = line;
    slot = newSlot;
  }
  GameMessageLine& stored = w.lines[slot];
  if (stored.flags & 1) {
    int32_t letters = CountLineLetters(w, stored);
    // A typewriter line replaces its message's duration: the message lasts until the text is built
    // or the hold time is over, whichever is later, plus the decay. From 250 with 20 letters at 50
    // ms, a hold of 6000 and a decay of 700, it ends at 6950.
    int64_t build = static_cast<int64_t>(letters) * s_typewriterPrintSpeed->current.integer;
    int64_t hold = s_typewriterDecayStartTime->current.integer;
    GameMessage& m = w.messages[stored.messageIndex];
    m.endTime = SaturateMs(stored.typewriterTime + (build > hold ? build : hold) +
                           s_typewriterDecayDuration->current.integer);
  }
  if (!complete) return;
  ++w.activeLines;
  // k counts the active lines beyond the visible number, which is lineSlots - extraLines. With 4
  // visible, a fifth line gives k = 1 and the oldest line starts to fade.
  int32_t k = w.activeLines + w.extraLines - w.lineSlots;
  if (k >= 1 && k <= w.activeLines) {
    const GameMessageLine& fading = w.lines[(w.firstLine + k - 1) % w.lineSlots];
    GameMessage& m = w.messages[fading.messageIndex];
    int32_t fadeEnd = SaturateMs(static_cast<int64_t>(ClientNow(localClient)) + w.fadeOutTime);
    // Only shortens the time. The end belongs to the message, so other lines of the same message
    // fade with it.
    if (m.endTime > fadeEnd) m.endTime = fadeEnd;
  }
}

// All windows read the same pending buffer, so it is emptied only after the last one. An
// incomplete line keeps its text, which lets the next print on the channel carry on from it.
void AddPendingToWindows(int32_t localClient, int32_t channel, bool complete, int32_t printFlags) {
  for (int32_t w = 0; w < CON_MESSAGE_WINDOW_COUNT; ++w)
    if (Con_IsChannelVisibleInWindow(w, channel, printFlags)) AddLineToWindow(localClient, w, complete, printFlags);
  if (complete) s_pendingLength = 0;
}

struct WrapFont {
  const Font* font;
  float scale;
};

// The game channels are drawn in their own fonts (chosen for the full screen, as the menus
// do); every other channel uses the client's default font, which nothing sets here.
WrapFont ChannelFont(int32_t channel) {
  int32_t style;
  float scale;
  switch (channel) {
    case kChannelSubtitle:
      style = 8;
      scale = 0.375f;
      break;
    case kChannelGameNotify:
      style = 0;
      scale = 0.25f;
      break;
    case kChannelBoldGame:
      style = 4;
      scale = 0.25f;
      break;
    default:
      return {nullptr, 1.0f};
  }
  const Font* font = UI_GetFontForStyle(UI_GetContext(), style, scale);
  // Before the menus load their fonts there is none to measure with.
  if (!font) return {nullptr, scale};
  return {font, R_NormalizedTextScale(font, scale)};
}

const char* FindWrap(const char* text, int32_t maxBytes, int32_t width, const WrapFont& font) {
  return s_wrap(text, maxBytes, static_cast<float>(width), font.font, font.scale);
}

// All or nothing: on false the pending line is unchanged, so the caller can finish it and append
// the same bytes again.
bool Append(const char* bytes, int32_t count) {
  if (s_pendingLength + count > CON_PENDING_LINE_SIZE) return false;
  std::memcpy(s_pending + s_pendingLength, bytes, static_cast<size_t>(count));
  s_pendingLength += count;
  return true;
}

}  // namespace

void Con_SetTextWrapFunction(ConTextWrapFn fn) { s_wrap = fn ? fn : &R_TextLineWrap; }

// Ends by setting up the windows, since they copy these values. The filter setting is not defined
// here but in ParseWindowFilters, which uses the seventh name buffer.
void Con_RegisterGameMessageDvars() {
  static const float kMsgTime[CON_MESSAGE_WINDOW_COUNT] = {5, 3, 5, 5};
  static const int32_t kLineCount[CON_MESSAGE_WINDOW_COUNT] = {4, 1, 7, 5};
  for (int32_t w = 0; w < CON_MESSAGE_WINDOW_COUNT; ++w) {
    auto name = [w](int32_t i, const char* format) { return FormatStatic(s_dvarNames[w][i], 48, format, w); };
    auto text = [w](int32_t i, const char* format) { return FormatStatic(s_dvarDescriptions[w][i], 128, format, w); };
    WindowDvars& d = s_windowDvars[w];
    d.msgTime = Dvar_DefineFloat(name(0, "con_gameMsgWindow%dMsgTime"), kMsgTime[w], 0, FLT_MAX, 1,
                                 text(0, "On screen time for game messages in seconds in game message window %d"));
    d.lineCount = Dvar_DefineInt(name(1, "con_gameMsgWindow%dLineCount"), kLineCount[w], 1, 9, 1,
                                 text(1, "Maximum number of lines of text visible at once in game message window %d"));
    d.scrollTime = Dvar_DefineFloat(
        name(2, "con_gameMsgWindow%dScrollTime"), 0.25f, 0, FLT_MAX, 1,
        text(2, "Time to scroll messages when the oldest message is removed in game message window %d"));
    d.fadeInTime = Dvar_DefineFloat(name(3, "con_gameMsgWindow%dFadeInTime"), w == 2 ? 0.75f : 0.25f, 0, FLT_MAX, 1,
                                    text(3, "Time to fade in new messages in game message window %d"));
    d.fadeOutTime = Dvar_DefineFloat(name(4, "con_gameMsgWindow%dFadeOutTime"), 0.5f, 0.01f, FLT_MAX, 1,
                                     text(4, "Time to fade out old messages in game message window %d"));
    d.splitscreenScale = Dvar_DefineFloat(name(5, "con_gameMsgWindow%dSplitscreenScale"), 1.5f, 0, FLT_MAX, 1,
                                          text(5, "Scaling of game message window %d in splitscreen"));
  }
  s_typewriterPrintSpeed = Dvar_DefineInt("con_typewriterPrintSpeed", 50, 0, 2147483647, 1,
                                          "Time (in milliseconds) to print each letter in the line.");
  s_typewriterDecayStartTime = Dvar_DefineInt("con_typewriterDecayStartTime", 6000, 0, 2147483647, 1,
                                              "Time (in milliseconds) to spend between the build and disolve phases.");
  s_typewriterDecayDuration = Dvar_DefineInt("con_typewriterDecayDuration", 700, 0, 2147483647, 1,
                                             "Time (in milliseconds) to spend disolving the line away.");
  Dvar_DefineVec3("con_typewriterColorBase", 1, 1, 1, 0, 1, 0x40, "Base color of typewritten objective text.");
  Dvar_DefineVec4("con_typewriterColorGlowUpdated", 0, 0.6f, 0.18f, 1, 0, 1, 1, "Color of typewritten objective text.");
  Dvar_DefineVec4("con_typewriterColorGlowCompleted", 0, 0.3f, 0.8f, 1, 0, 1, 1, "Color of typewritten objective text.");
  Dvar_DefineVec4("con_typewriterColorGlowFailed", 0.8f, 0, 0, 1, 0, 1, 1, "Color of typewritten objective text.");
  Dvar_DefineVec4("con_typewriterColorGlowCheckpoint", 0.6f, 0.5f, 0.6f, 1, 0, 1, 1,
                  "Color of typewritten objective text.");
  Con_InitMessageWindows();
}

// Empties client 0's windows and copies the settings into them, so a changed line count, scroll or
// fade time takes effect only at the next call. The message time is not copied; it is read for
// each message.
void Con_InitMessageWindows() {
  for (int32_t i = 0; i < CON_MESSAGE_WINDOW_COUNT; ++i) {
    GameMessageWindow& w = s_windows[0][i];
    WindowStore& store = s_store[0][i];
    const WindowDvars& d = s_windowDvars[i];
    w = GameMessageWindow{};
    w.lines = store.lines;
    w.messages = store.messages;
    w.text = store.text;
    w.textSize = CON_WINDOW_TEXT_SIZE;
    // Before the settings exist a window stays empty and holds no line.
    if (!d.lineCount || !d.scrollTime || !d.fadeInTime || !d.fadeOutTime) continue;
    int32_t slots = d.lineCount->current.integer + CON_WINDOW_EXTRA_LINES;
    w.lineSlots = slots > CON_WINDOW_MAX_LINES ? CON_WINDOW_MAX_LINES : slots;
    w.extraLines = CON_WINDOW_EXTRA_LINES;
    w.scrollTime = SecondsToMs(d.scrollTime->current.value);
    w.fadeInTime = SecondsToMs(d.fadeInTime->current.value);
    w.fadeOutTime = SecondsToMs(d.fadeOutTime->current.value);
  }
  s_pendingLength = 0;
  s_pendingChannel = -1;
}

// The order matters: the list is emptied so that names land at their table positions, and the
// filters come last because they match registered names.
void Con_InitChannels() {
  std::memset(s_channels, 0, sizeof(s_channels));
  for (const char* name : kDefaultChannels) Con_RegisterChannel(name, 0);
  ParseWindowFilters();
}

// Takes the first free slot; a name already present, in any case, returns true and keeps its old
// flag. Stopping at a free slot misses no duplicate, as slots fill in order and Con_ClearChannels
// empties all of them. No filter bit is set here, and a full table gives false.
bool Con_RegisterChannel(const char* name, uint8_t flag) {
  if (!name) return false;
  for (ConsoleChannel& c : s_channels) {
    if (!c.name[0]) {
      I_CopyTerminated(c.name, name, sizeof(c.name));
      c.flag = flag;
      return true;
    }
    if (I_CompareNoCaseN(c.name, name, sizeof(c.name)) == 0) return true;
  }
  return false;
}

void Con_ClearChannels() {
  for (int32_t c = 0; c < CON_MAX_CHANNELS; ++c) {
    if (!s_channels[c].name[0]) continue;
    s_channels[c] = ConsoleChannel{};
    // Otherwise a name registered later in this slot would inherit the old channel's windows.
    for (int32_t w = 0; w < CON_MESSAGE_WINDOW_COUNT; ++w) FilterSet(w, c, false);
  }
}

// An unused slot also gives a pointer, with an empty name; null means out of range.
const ConsoleChannel* Con_GetChannel(int32_t channel) {
  if (channel < 0 || channel >= CON_MAX_CHANNELS) return nullptr;
  return &s_channels[channel];
}

bool Con_IsChannelVisibleInWindow(int32_t window, int32_t channel, int32_t printFlags) {
  if (window < 0 || window >= CON_MESSAGE_WINDOW_COUNT || channel < 0 || channel >= CON_MAX_CHANNELS) return false;
  if (!s_channels[channel].name[0]) return false;
  if (FilterHas(window, channel)) return true;
  // Bits 5 to 9 hold the kind. Flags of 0x40 give 2, and such a print also appears in windows that
  // show the error channel, whatever its own channel is.
  int32_t kind = (printFlags >> 5) & 31;
  return (kind == 2 || kind == 3) && FilterHas(window, kChannelError);
}

// Returns the colour in force at the end of the text, so a caller can hand it to the next call.
// Refused text returns the colour given.
char Con_AddToGameMessageWindows(int32_t localClient, int32_t channel, const char* text, int32_t durationMs,
                                 int32_t widthPx, char colour, int32_t printFlags) {
  if (!s_typewriterPrintSpeed || !s_windowDvars[0].filter) return colour;
  if (s_adding || !text || localClient < 0 || localClient >= CON_LOCAL_CLIENTS) return colour;
  s_adding = true;

  // Opens a new message in each window that shows the channel before any of this text is stored,
  // as lines take their message from currentMessage. Duration 0 means the window's own message
  // time, by default 5000 ms for window 0.
  for (int32_t i = 0; i < CON_MESSAGE_WINDOW_COUNT; ++i) {
    if (!Con_IsChannelVisibleInWindow(i, channel, printFlags)) continue;
    GameMessageWindow& w = s_windows[localClient][i];
    int32_t duration = durationMs ? durationMs : SecondsToMs(s_windowDvars[i].msgTime->current.value);
    if (duration < 0) duration = 0;
    if (w.lineSlots > 0) {
      w.currentMessage = (w.currentMessage + 1) % w.lineSlots;
      GameMessage& m = w.messages[w.currentMessage];
      m.startTime = localClient == 0 ? ClientNow(localClient) : 0;
      m.endTime = SaturateMs(static_cast<int64_t>(m.startTime) + duration);
    }
  }

  // A line left open by another channel is finished first, into that channel's windows, so texts
  // of two channels never share a line.
  if (channel != s_pendingChannel && s_pendingLength > 0 && s_pendingChannel >= 0)
    AddPendingToWindows(localClient, s_pendingChannel, true, printFlags);
  s_pendingLength = s_pendingChannel == channel ? s_pendingLength : 0;

  // Without a client the default message width is 0 as well.
  const int32_t width = widthPx;
  const WrapFont font = ChannelFont(channel);
  const char* wrap = FindWrap(text, CON_PENDING_LINE_SIZE - s_pendingLength, width, font);
  // Nothing fits behind the open line, so it is finished and the text measured again with a full
  // line.
  if (wrap == text && s_pendingLength > 0) {
    AddPendingToWindows(localClient, channel, true, printFlags);
    wrap = FindWrap(text, CON_PENDING_LINE_SIZE, width, font);
  }

  const char* end = text + std::strlen(text);
  bool continued = false;
  const char* p = text;
  while (*p) {
    if (wrap && p >= wrap && wrap < end) {
      AddPendingToWindows(localClient, channel, true, printFlags);
      int32_t budget = CON_PENDING_LINE_SIZE;
      // A stored line has to carry its own colour, so a wrapped one repeats the code and has two
      // bytes less for text.
      if (colour != '7') {
        const char prefix[2] = {'^', colour};
        Append(prefix, 2);
        budget -= 2;
      }
      while (*p == ' ') ++p;
      continued = true;
      wrap = *p ? FindWrap(p, budget, width, font) : nullptr;
      continue;
    }
    if (*p == '\n') {
      AddPendingToWindows(localClient, channel, true, printFlags);
      ++p;
      continued = false;
      wrap = *p ? FindWrap(p, CON_PENDING_LINE_SIZE, width, font) : nullptr;
      continue;
    }
    if (*p == '^' && p[1] >= '0' && p[1] <= ';') {
      // The two bytes of a code are never split between lines; if they don't fit, they open the
      // next one.
      if (!Append(p, 2)) {
        AddPendingToWindows(localClient, channel, true, printFlags);
        Append(p, 2);
      }
      colour = p[1];
      p += 2;
      continue;
    }
    if (*p == '^' && (p[1] == 1 || p[1] == 2)) {
      // An inline glyph after the caret: the kind, two bytes, a length byte and that many more.
      int32_t available = static_cast<int32_t>(end - p);
      // A length byte of 8 makes 13 bytes: caret, kind, two bytes, the length itself and 8 more.
      // With fewer than 5 bytes left, available + 1 forces the branch below.
      int32_t length = available >= 5 ? 1 + static_cast<uint8_t>(p[4]) + 4 : available + 1;
      if (length > available || !Append(p, length)) {
        // A sequence that runs past the text or the line ends the line; the rest is not shown.
        AddPendingToWindows(localClient, channel, true, printFlags);
        p = end;
        break;
      }
      p += length;
      continue;
    }
    // Drops spaces that follow a colour code at the head of a wrapped line: with "^1 word" the
    // pending line holds just the two code bytes when the space arrives.
    if (*p == ' ' && continued && s_pendingLength <= (colour != '7' ? 2 : 0)) {
      ++p;
      continue;
    }
    int32_t bytes = 1;
    Loc_DecodeChar(p, &bytes);
    // At least one byte, so that the loop advances, and below not beyond the terminator.
    if (bytes <= 0) bytes = 1;
    if (bytes > static_cast<int32_t>(end - p)) bytes = static_cast<int32_t>(end - p);
    if (!Append(p, bytes)) {
      AddPendingToWindows(localClient, channel, true, printFlags);
      Append(p, bytes);
    }
    p += bytes;
  }

  if (s_pendingLength > 0) {
    // The game channels end their line with each call. On other channels the line is stored but
    // stays open for more text.
    if (channel == kChannelGameNotify || channel == kChannelBoldGame || channel == kChannelSubtitle)
      AddPendingToWindows(localClient, channel, true, printFlags);
    else
      AddPendingToWindows(localClient, channel, false, printFlags);
  }
  s_pendingChannel = channel;
  s_adding = false;
  return colour;
}

bool Con_IsValidMessageWindow(int32_t index) { return index >= 0 && index < CON_MESSAGE_WINDOW_COUNT; }

// A line still open isn't counted, so a window holding only that is not active.
bool Con_IsMessageWindowActive(int32_t localClient, int32_t window) {
  const GameMessageWindow* w = Window(localClient, window);
  return w && w->activeLines > 0;
}

const GameMessageWindow* Con_GetMessageWindow(int32_t localClient, int32_t window) {
  return Window(localClient, window);
}

int32_t Con_CopyLineText(const GameMessageWindow* window, const GameMessageLine* line, char* out, int32_t size) {
  // With bad arguments out is left untouched, without even a terminator.
  if (!window || !line || !out || size <= 0) return 0;
  return RingLineText(*window, *line, out, size);
}
