; A test game's additions for a connecting player (self): it counts the player in, sets global
; and per-player omnvars two seconds later (the player's streak is 40 plus its place in the
; count; the globals and the door's hint type and state flag 24 only for the first player) and
; changes two of them, and clears the flag, a second after that;
; and it reports the north door's origin to the player in its first text slot.
function onconnect
  50
  65
  85 door_north
  107 reportdoor 1
  105
  85 probe_joined
  27 45
  64 counted
  120
  36 probe_joined
counted:
  85 probe_joined
  159 1
  70
  36 probe_joined
  85 probe_joined
  123 probe_place
  43 2
  121
  ; Globals: a ranged int, a float and a timed time.
  24 probe_place
  159 1
  143
  175 own
  159 7
  83 "ui_match_round"
  28 48
  105
  43 0.25
  83 "ui_match_ratio"
  28 48
  105
  63 30000
  83 "ui_match_clock"
  28 48
  105
  ; The door's entity state: a hint type and state flag 24.
  83 "HINT_ACTIVATE"
  85 door_north
  169 32977
  105
  85 door_north
  168 32981
  105
own:
  ; The player's own: an int of the list, and a bool and a client number of the packed area.
  159 40
  24 probe_place
  70
  83 "ui_player_streak"
  65
  170 33521
  105
  159 1
  83 "ui_player_marked"
  65
  170 33521
  105
  159 5
  83 "ui_player_target"
  65
  170 33521
  105
  43 1
  121
  24 probe_place
  159 1
  143
  175 ownlater
  159 9
  83 "ui_match_round"
  28 48
  105
  85 door_north
  168 32982
  105
ownlater:
  152 1
  83 "ui_player_target"
  65
  170 33521
  105
  52
; Runs on the door, with the player to report to: four times a second for thirty seconds the
; level time and the door's origin, and each time the door ends a move, the level time of the
; frame it hears so and the origin then.
function reportdoor
  23 1
  50
  116 0
  67 reportmoves 1
  105
  159 120
  36 probe_reports
again:
  43 0.25
  121
  43 5
  26 59
  83 " at "
  70
  24 #430
  70
  116 0
  170 33480
  105
  85 probe_reports
  159 1
  122
  36 probe_reports
  85 probe_reports
  120
  109
  175 done
  145 again
done:
  52
function reportmoves
  23 1
  50
moved:
  83 "movedone"
  65
  133
  77
  43 5
  26 59
  83 " done "
  70
  24 #430
  70
  116 0
  170 33480
  105
  145 moved
  52
