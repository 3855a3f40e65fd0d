#pragma once
// Console channels: the registry of the names every print is filed under, and the four
// game-message windows of each local client, which show the printed lines of the channels
// their filter names for a while.
#include <cstdint>

#include "core/print.h"  // CON_MAX_CHANNELS, CON_DEFAULT_CHANNEL_COUNT

constexpr int32_t CON_MESSAGE_WINDOW_COUNT = 4;
constexpr int32_t CON_WINDOW_MAX_LINES = 12;
constexpr int32_t CON_WINDOW_EXTRA_LINES = 3;
constexpr int32_t CON_WINDOW_TEXT_SIZE = 2048;
constexpr int32_t CON_PENDING_LINE_SIZE = 512;
constexpr int32_t CON_LOCAL_CLIENTS = 1;

struct ConsoleChannel {
  char name[32];  // empty: a free slot
  uint8_t flag;
};

struct GameMessageLine {
  int32_t messageIndex;
  int32_t textStart;
  int32_t textLength;
  int32_t typewriterTime;  // 0 for a plain line
  int32_t flags;           // the print flags; bit 0 marks a typewriter line
};

struct GameMessage {
  int32_t startTime;
  int32_t endTime;
};

struct GameMessageWindow {
  GameMessageLine* lines;
  GameMessage* messages;
  char* text;
  int32_t textSize;
  int32_t lineSlots;
  int32_t extraLines;
  int32_t scrollTime;
  int32_t fadeInTime;
  int32_t fadeOutTime;
  int32_t textHead;
  int32_t firstLine;
  int32_t activeLines;
  int32_t currentMessage;
};

void Con_RegisterGameMessageDvars();
void Con_InitMessageWindows();
void Con_InitChannels();
bool Con_RegisterChannel(const char* name, uint8_t flag);
void Con_ClearChannels();
const ConsoleChannel* Con_GetChannel(int32_t channel);  // null outside 0..255
bool Con_IsChannelVisibleInWindow(int32_t window, int32_t channel, int32_t printFlags);
char Con_AddToGameMessageWindows(int32_t localClient, int32_t channel, const char* text, int32_t durationMs,
                                 int32_t widthPx, char colour, int32_t printFlags);
bool Con_IsValidMessageWindow(int32_t index);
bool Con_IsMessageWindowActive(int32_t localClient, int32_t window);
const GameMessageWindow* Con_GetMessageWindow(int32_t localClient, int32_t window);
// The text of a line held in a window's ring (a line may wrap around the ring's end).
int32_t Con_CopyLineText(const GameMessageWindow* window, const GameMessageLine* line, char* out, int32_t size);

// Where a line of text must end for a width: the renderer's line wrap by default. Without a
// font it breaks only at line breaks and at the byte limit; tests put their own measure in place.
struct Font;
using ConTextWrapFn = const char* (*)(const char* text, int32_t maxBytes, float maxWidth, const Font* font,
                                      float scale);
void Con_SetTextWrapFunction(ConTextWrapFn fn);  // null restores the default
