; The game callbacks: start of the game type, players connecting, leaving, taking damage and
; dying, vehicle damage, the last stand, resuming and a restored game state.
function #7654
  50
  52
; A connecting player is greeted in its first text slot for five seconds, then handed to the
; free-for-all when that game type runs.
function #7648
  50
  43 5
  83 "Welcome"
  65
  170 33480
  105
  85 ffa
  27 45
  175 connected
  45 maps/mp/gametypes/dm::onconnect
  105
connected:
  52
function #7650
  23 1
  50
  52
; A player taking damage takes all of it: the same values on to the engine, with no stun share.
function #7649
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
  174 11 33376
  105
  52
; A killed player goes to the free-for-all's scoring when that game type runs: the attacker,
; the weapon and the means of death.
function #7651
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
  85 ffa
  27 45
  175 killed
  57
  116 5
  116 4
  116 7
  46 maps/mp/gametypes/dm::onkilled
  105
killed:
  52
function #7655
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
  23 11
  23 12
  50
  52
function #7645
  50
  52
function #7652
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
  52
function #7653
  50
  52
function #7646
  50
  52
