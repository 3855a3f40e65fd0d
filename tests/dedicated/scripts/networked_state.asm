; A test game's additions for a connecting player (self): it sets global and per-player omnvars
; two seconds after the player connects and changes two of them a second later; and it reports
; the north door's origin to the player four times a second for thirty seconds, as the level
; time and the origin in its first text slot.
function onconnect
  50
  67 reportdoor 0
  105
  43 2
  121
  ; Globals: a ranged int, a float and a timed time.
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
  ; The player's own: an int of the list, and a bool and a client number of the packed area.
  159 42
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
  159 9
  83 "ui_match_round"
  28 48
  105
  152 1
  83 "ui_player_target"
  65
  170 33521
  105
  52
function reportdoor
  50
  159 120
  36 probe_reports
again:
  43 0.25
  121
  43 5
  26 59
  83 " "
  70
  85 door_north
  51
  81 origin
  70
  65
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
