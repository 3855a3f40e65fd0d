; The sample arena's level script: the north door opens upward and closes again, five seconds
; apart, for as long as the level runs.
function #20445
  50
  83 "targetname"
  83 "door_north"
  28 392
  36 door_north
loop:
  43 5
  121
  43 0.5
  43 0.5
  43 2
  159 112
  85 door_north
  172 33446
  105
  83 "movedone"
  85 door_north
  133
  77
  43 5
  121
  43 0.5
  43 0.5
  43 2
  152 112
  85 door_north
  172 33446
  105
  83 "movedone"
  85 door_north
  133
  77
  145 loop
