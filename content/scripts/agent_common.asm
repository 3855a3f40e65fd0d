; The agents' engine callbacks: spawned, damaged and killed.
function #7642
  50
  52
; An agent taking damage takes all of it: the same values on to the engine, none absorbed.
function #7643
  23 1
  23 2
  23 3
  23 4
  23 5
  23 6
  23 7
  23 8
  23 9
  23 10
  50
  43 0
  110
  111
  112
  113
  114
  115
  116 6
  116 7
  116 8
  116 9
  65
  174 11 33660
  105
  52
; A killed agent has its obituary (the killer, the weapon and the means of death), leaves its
; body for ten seconds and tells its threads it died.
function #7644
  23 1
  23 2
  23 3
  23 4
  23 5
  23 6
  23 7
  23 8
  23 9
  50
  ; locals from the newest: death anim, time offset, hit location, direction, weapon, means
  ; of death, damage, attacker, inflictor
  116 5
  116 4
  116 7
  65
  30 343
  105
  63 10000
  65
  169 33662
  105
  57
  83 "death"
  65
  104
  52
