// Player methods that only tell one player's game client something: splashes, menus, timed
// text slots, client dvars, sound channel volumes and local sounds. Each builds a short text
// whose first character is the command letter and queues it as a game server command.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "core/dvar.h"
#include "core/net_dvars.h"
#include "core/string_table.h"
#include "core/strings.h"
#include "ai/bots/bot_clients.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/builtins/gscr_player_commands.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_script_numbers.h"
#include "game/players/p_game_client.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_messages.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"

namespace {

// Command kinds: droppable when the client's queue is backed up, or always queued.
constexpr bool kDroppable = false;
constexpr bool kAlwaysQueued = true;

// Slot n is sent under the letter 'J' + n, so seven slots take the letters J to P. Raising the
// count would move into the letters after P.
constexpr int32_t kTextSlotCount = 7;
// Includes the terminator, so a value holds at most 1023 characters.
constexpr int32_t kClientDvarValueSize = 1024;

// Formats into a bounded, always terminated buffer; script texts only ever fill %s.
void Send(const gentity* ent, bool kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The entity number doubles as the client number of the receiver, so ent must be a player's
// entity. The format attribute on the declaration lets the compiler check each argument against
// its specifier.
void Send(const gentity* ent, bool kind, const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(text, sizeof(text), format, args);
  va_end(args);
  SV_SendGameServerCommand(G_EntityNumber(ent), kind, text);
}

// Sound channel priorities by their script names; 0 for any other text.
int32_t ChannelPriority(const char* name) {
  // The position in this list is the number sent: 1 for holdbreath, 2 for pain, 3 for shellshock.
  // Reordering the names changes what the client receives.
  static const char* const kNames[] = {"snd_channelvolprio_holdbreath", "snd_channelvolprio_pain",
                                       "snd_channelvolprio_shellshock"};
  for (int32_t i = 0; i < 3; ++i)
    if (std::strcmp(name, kNames[i]) == 0) return i + 1;
  return 0;
}

// The networked position of a dvar a script may set on a client; 0 after a script error.
int32_t ClientDvarPosition(const char* name) {
  // The name's form is checked before the lookup.
  if (!Dvar_IsValidName(name)) {
    Scr_RaiseError();
    return 0;
  }
  const Dvar* dvar = Dvar_FindByName(name);
  int32_t position = 0;
  // The dvar must exist, have flag 0x10, have neither 0x8 nor 0x1000, and be in the networked
  // list. The client is sent the list position instead of the name, so a dvar outside that list
  // cannot be addressed. Callers stop when they get 0.
  if (!dvar || (dvar->flags & (0x8 | 0x1000)) || !(dvar->flags & 0x10) || !NetDvar_FindIndex(dvar, &position)) {
    Scr_RaiseError();
    return 0;
  }
  return position;
}

// The value as the client reads it: quotes would end the quoted value early, so both the
// typographic apostrophe and the double quote become a plain apostrophe.
void CopyClientDvarValue(const char* value, char* out) {
  // Zeroing the whole buffer supplies the terminator, because the loop stops at the latest one
  // character before the end.
  std::memset(out, 0, kClientDvarValueSize);
  for (int32_t i = 0; i < kClientDvarValueSize - 1 && value[i]; ++i) {
    // Read as unsigned, since 146 would be negative in a signed char and never match. The
    // replacement is one for one: say "hi" becomes say 'hi' with the same length.
    const auto c = static_cast<unsigned char>(value[i]);
    out[i] = (c == 146 || c == '"') ? '\'' : value[i];
  }
}

// Two builtins share this and differ only in the command letter. The sound name must resolve to a
// nonzero alias index, which is what the client is sent.
void LocalSound(uint32_t entityRef, char letter) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  if (!ent) return;
  // Bots and entities without a client are skipped before the sound name is read, so an unknown
  // name raises no error for them.
  if (!ent->gameClient || SV_IsBotClientNum(G_EntityNumber(ent))) return;
  const int32_t alias = G_SoundAliasIndex(Scr_ArgText(0));
  if (!alias) {
    Scr_RaiseError();
    return;
  }
  // A sound may be dropped when the queue is backed up; nothing later depends on it having
  // arrived.
  Send(ent, kDroppable, "%c %i", letter, alias);
}

// The menu commands act only on a fully connected client; they report whether they did.
void MenuCommand(uint32_t entityRef, char letter, bool withOne) {
  // Returns 0 to the script when the client is not fully connected and 1 once the command is
  // queued. An unknown menu name is a script error, but only for a connected client, because the
  // name is looked up after that test.
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  if (ent->gameClient->session.connectState != CON_CONNECTED) {
    Scr_ReturnInt(0);
    return;
  }
  const int32_t menu = G_MenuIndex(Scr_ArgText(0));
  if (!menu) {
    Scr_RaiseError();
    return;
  }
  if (withOne)
    Send(ent, kAlwaysQueued, "%c %i 1", letter, menu);
  else
    Send(ent, kAlwaysQueued, "%c %i", letter, menu);
  Scr_ReturnInt(1);
}

int32_t Milliseconds(float seconds) { return GScr_SecondsToMs(seconds); }

// Shared by the numbered text-slot builtins: it resolves the player and leaves argument checks to
// G_SetClientTextSlot.
void TextSlot(uint32_t entityRef, int32_t slot) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (ent) G_SetClientTextSlot(ent, slot);
}

}  // namespace

// Takes a text and an optional time in seconds. The slot is range-checked here as well, since code
// outside this file can call it and the slot indexes two arrays in the client's frame state. The
// caller must pass an entity that has a game client.
void G_SetClientTextSlot(gentity* ent, int32_t slot) {
  const int32_t argc = Scr_ArgCount();
  if (argc < 1 || argc > 2 || slot < 0 || slot >= kTextSlotCount) {
    Scr_RaiseError();
    return;
  }
  const char* text = Scr_ArgText(0);
  // Without a time argument the text gets 1000 ms. The script's seconds are converted once, so the
  // stored duration and the sent one are the same number.
  const int32_t duration = argc == 2 ? Milliseconds(Scr_ArgFloat(1)) : 1000;
  ClientFrameState& frame = ent->gameClient->frame;
  frame.textSlotDurations[slot] = duration;
  I_CopyTerminated(frame.textSlots[slot], text, sizeof(frame.textSlots[slot]));
  // The client gets the whole text, not the shortened copy kept for late joiners.
  Send(ent, kAlwaysQueued, "%c \"%s\" %i", 'J' + slot, text, duration);
}

// The splash name is turned into its row in the table here, and the client is sent the row number
// with the type and an optional value. The type must be 0 to 4.
void GScr_PlayerShowSplash(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  const char* name = Scr_ArgText(0);
  const int32_t type = Scr_ArgInt(1);
  const int32_t value = Scr_ArgCount() > 2 ? Scr_ArgInt(2) : 0;
  if (type < 0 || type > 4) {
    Scr_RaiseError();
    return;
  }
  const StringTable* table = nullptr;
  StringTable_Lookup("mp/splashTable.csv", &table);
  // A missing table or an unknown name gives row -1, and the command is still sent with it.
  const int32_t row = table ? StringTable_FindRow(table, 0, name) : -1;
  Send(ent, kDroppable, "%c %i %i %i", 'u', type, row, value);
}

// Sets one dvar on this player's client. Name and value are checked and converted first; a refused
// name sends nothing.
void GScr_PlayerSetClientDvar(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  if (!ent || !ent->gameClient) return;
  const char* name = Scr_ArgText(0);
  char joined[kClientDvarValueSize];
  const char* value;
  // A localized string may be followed by further arguments, so everything from argument 1 on is
  // joined into one message. Any other type uses argument 1 alone.
  if (Scr_ArgType(1) == SCR_ISTRING) {
    joined[0] = 0;
    G_BuildMessageFromScriptArgs(1, Scr_ArgCount() - 1, joined, sizeof(joined));
    value = joined;
  } else {
    value = Scr_ArgText(1);
  }
  const int32_t position = ClientDvarPosition(name);
  if (!position) return;
  char clean[kClientDvarValueSize];
  CopyClientDvarValue(value, clean);
  Send(ent, kAlwaysQueued, "%c %i \"%s\"", 'q', position, clean);
}

// Takes name and value pairs and packs them into a single command with the same letter and layout
// as the single form, such as: q 12 "a" 15 "b". Sending waits until the loop is done, so one
// refused name means none of the pairs is sent.
void GScr_PlayerSetClientDvars(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  const int32_t argc = Scr_ArgCount();
  // An odd count would leave a name without a value.
  if (argc % 2) {
    Scr_RaiseError();
    return;
  }
  char command[kClientDvarValueSize] = "q";
  for (int32_t i = 0; i < argc; i += 2) {
    const int32_t position = ClientDvarPosition(Scr_ArgText(i));
    if (!position) return;
    char clean[kClientDvarValueSize];
    CopyClientDvarValue(Scr_ArgText(i + 1), clean);
    char number[16];
    Com_FormatInto(number, sizeof(number), " %i \"", position);
    I_strncat(command, sizeof(command), number);
    I_strncat(command, sizeof(command), clean);
    I_strncat(command, sizeof(command), "\"");
  }
  // The built text goes through %s because it contains script values; used as the format itself, a
  // percent sign in a value would be read as a specifier.
  Send(ent, kAlwaysQueued, "%s", command);
}

void GScr_PlayerLocalSoundN(uint32_t entityRef) { LocalSound(entityRef, 'n'); }
void GScr_PlayerLocalSoundH(uint32_t entityRef) { LocalSound(entityRef, 'h'); }

// Takes a channel priority name, a shellshock name and an optional fade, which is 0 when left out.
void GScr_PlayerSetChannelVolumes(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  const int32_t argc = Scr_ArgCount();
  if (argc != 2 && argc != 3) {
    Scr_RaiseError();
    return;
  }
  const int32_t priority = ChannelPriority(Scr_ArgText(0));
  // The shellshock name is looked up only once the priority name is known. Index 0 counts as not
  // found in both cases.
  const int32_t shock = priority ? G_ShellshockIndex(Scr_ArgText(1)) : 0;
  if (!priority || !shock) {
    Scr_RaiseError();
    return;
  }
  const float fade = argc == 3 ? Scr_ArgFloat(2) : 0.0f;
  Send(ent, kAlwaysQueued, "%c %i %i %g", 'y', priority, shock, static_cast<double>(fade));
}

// The counterpart of GScr_PlayerSetChannelVolumes: the same priority names and optional fade, but
// no shellshock name.
void GScr_PlayerDeactivateChannelVolumes(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  const int32_t argc = Scr_ArgCount();
  if (argc != 1 && argc != 2) {
    Scr_RaiseError();
    return;
  }
  const int32_t priority = ChannelPriority(Scr_ArgText(0));
  if (!priority) {
    Scr_RaiseError();
    return;
  }
  const float fade = argc == 2 ? Scr_ArgFloat(1) : 0.0f;
  Send(ent, kAlwaysQueued, "%c %i %g", 'z', priority, static_cast<double>(fade));
}

void GScr_PlayerSendTripleR(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  if (Scr_ArgCount() != 3) {
    Scr_RaiseError();
    return;
  }
  double v[3];
  // Each value is raised to at least 1, so 0.5, 3, -2 is sent as 1 3 1. fmax returns the other
  // operand when one is NaN, so a NaN also becomes 1.
  for (int32_t i = 0; i < 3; ++i) v[i] = std::fmax(Scr_ArgFloat(i), 1.0f);
  Send(ent, kAlwaysQueued, "%c %g %g %g", 'R', v[0], v[1], v[2]);
}

void GScr_PlayerSendTripleS(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  if (Scr_ArgCount() != 3) {
    Scr_RaiseError();
    return;
  }
  // Each value at least a hundredth above the one before.
  const float a = std::fmax(Scr_ArgFloat(0), 0.0f);
  // Each lower bound uses the already adjusted value before it, so the steps must stay in this
  // order: 0.5, 0.2, 0.9 becomes 0.5, 0.51, 0.9.
  const float b = std::fmax(Scr_ArgFloat(1), a + 0.01f);
  const float c = std::fmax(Scr_ArgFloat(2), b + 0.01f);
  Send(ent, kAlwaysQueued, "%c %g %g %g", 'S', static_cast<double>(a), static_cast<double>(b),
       static_cast<double>(c));
}

void GScr_PlayerSendFractionW(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  const int32_t argc = Scr_ArgCount();
  if (argc != 2 && argc != 3) {
    Scr_RaiseError();
    return;
  }
  Scr_ArgText(0);
  float fraction = Scr_ArgFloat(1);
  // Out-of-range fractions are pulled to the nearest end instead of raising an error: 1.5 becomes
  // 1 and -0.2 becomes 0.
  fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
  float time = argc == 3 ? Scr_ArgFloat(2) : 0.0f;
  // Written as a negated comparison so that NaN also ends up as 0; a plain time < 0 test would let
  // it through.
  if (!(time > 0.0f)) time = 0.0f;
  Send(ent, kAlwaysQueued, "%c %i %g %g", 'W', 0, static_cast<double>(fraction), static_cast<double>(time));
}

void GScr_PlayerSendValueE(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  const int32_t argc = Scr_ArgCount();
  if (argc != 2 && argc != 3) {
    Scr_RaiseError();
    return;
  }
  Scr_ArgText(0);
  const float value = Scr_ArgFloat(1);
  const float time = argc == 3 ? Scr_ArgFloat(2) : 0.0f;
  // Unlike GScr_PlayerSendFractionW, a negative value or time is a script error here, and the
  // value has no upper limit.
  if (value < 0.0f || time < 0.0f) {
    Scr_RaiseError();
    return;
  }
  Send(ent, kAlwaysQueued, "%c %i %g %g", 'E', 0, static_cast<double>(value), static_cast<double>(time));
}

void GScr_PlayerSendTimedValue1(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  if (Scr_ArgCount() != 2) {
    Scr_RaiseError();
    return;
  }
  const int32_t number = Scr_ArgInt(0);
  // The script gives the time in seconds; the client receives whole milliseconds.
  Send(ent, kAlwaysQueued, "%c %i %i", '1', number, Milliseconds(Scr_ArgFloat(1)));
}

void GScr_PlayerSendCommandLowerP(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (ent) Send(ent, kAlwaysQueued, "%c", 'p');
}

// The first two share the letter 'o'; the second adds a trailing 1, which is how the client can
// tell them apart.
void GScr_PlayerMenuCommandO(uint32_t entityRef) { MenuCommand(entityRef, 'o', false); }
void GScr_PlayerMenuCommandO1(uint32_t entityRef) { MenuCommand(entityRef, 'o', true); }
void GScr_PlayerMenuCommandS(uint32_t entityRef) { MenuCommand(entityRef, 's', false); }
void GScr_PlayerMenuCommandT(uint32_t entityRef) { MenuCommand(entityRef, 't', false); }

// Slot 5 has no builtin of its own among these; G_SetClientTextSlot accepts it from other callers.
void GScr_PlayerSetTextSlot0(uint32_t entityRef) { TextSlot(entityRef, 0); }
void GScr_PlayerSetTextSlot1(uint32_t entityRef) { TextSlot(entityRef, 1); }
void GScr_PlayerSetTextSlot2(uint32_t entityRef) { TextSlot(entityRef, 2); }
void GScr_PlayerSetTextSlot3(uint32_t entityRef) { TextSlot(entityRef, 3); }
void GScr_PlayerSetTextSlot4(uint32_t entityRef) { TextSlot(entityRef, 4); }
void GScr_PlayerSetTextSlot6(uint32_t entityRef) { TextSlot(entityRef, 6); }

// Copies from the calling player to the player in argument 0, not the other way round. Only the
// commands are sent: the receiver's stored texts are not changed, so a second call sends the same
// differing slots again.
void GScr_PlayerCopyTextSlotsTo(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  gentity* other = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  if (!other || !other->gameClient) {
    Scr_RaiseError();
    return;
  }
  const ClientFrameState& mine = ent->gameClient->frame;
  const ClientFrameState& theirs = other->gameClient->frame;
  // Starts at 1, so slot 0 is never copied.
  for (int32_t slot = 1; slot < kTextSlotCount; ++slot) {
    // Slots whose stored texts already match send nothing. The comparison is bounded by the size
    // of the stored array.
    if (std::strncmp(mine.textSlots[slot], theirs.textSlots[slot], sizeof(mine.textSlots[slot])) == 0) continue;
    // The text sent is the stored copy, which may be shorter than what the caller's own client was
    // shown, and the duration is 0.
    Send(other, kAlwaysQueued, "%c \"%s\" 0", 'J' + slot, mine.textSlots[slot]);
  }
}
