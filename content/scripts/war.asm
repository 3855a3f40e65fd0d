; The team deathmatch game type's main: the game ends when its time limit (scr_war_timelimit,
; in minutes; 0 for none) runs out.
function #20445
  50
  83 "scr_war_timelimit"
  27 57
  36 timelimit
  67 timer 0
  105
  52
function timer
  50
  85 timelimit
  120
  109
  175 untimed
  85 timelimit
  43 60
  125
  121
  159 2
  27 352
  105
untimed:
  52
