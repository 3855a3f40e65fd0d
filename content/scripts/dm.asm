; The free-for-all game type: every player for itself on the map's free-for-all spawn points;
; a kill scores one, the first to the score limit (or the leader when time runs out) ends it.
; The engine callbacks hand players here while level.ffa is set.
function #20445
  50
  ; A weapon is registered when the level start first names it: asking its clip size does.
  83 "rifle_mp"
  27 414
  105
  83 "scr_dm_scorelimit"
  27 56
  36 scorelimit
  83 "scr_dm_timelimit"
  27 57
  36 timelimit
  159 1
  36 ffa
  ; every sentient is every other's enemy
  83 "ffa"
  27 335
  105
  54
  36 spawnowner
  67 timer 0
  105
  67 bots 0
  105
  52
; Bots fill the open slots when the match's rules ask for them: one at a time, each let into
; the game once its streamed assets are in and given the match's difficulty, until the players
; the rules' team sizes ask for are in or no slot is free; a freed slot is filled again.
function bots
  50
  ; the level settles first
  43 1
  121
  26 480
  175 nobots
  159 0
  27 586
  159 1
  27 586
  70
  36 botwanted
fill:
  26 594
  85 botwanted
  97
  175 settled
  26 353
  36 newbot
  85 newbot
  27 45
  175 settled
sync:
  43 0.1
  121
  ; a bot dropped while it loads (a member took its slot) is not waited for
  85 newbot
  27 488
  64 present
  145 fill
present:
  85 newbot
  168 33766
  64 synced
  145 sync
synced:
  85 newbot
  168 33767
  105
  159 0
  27 588
  85 newbot
  169 33626
  105
  145 fill
settled:
  43 1
  121
  145 fill
nobots:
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
  85 ended
  27 45
  64 untimed
  159 1
  36 ended
  159 2
  27 352
  105
untimed:
  52
; A connecting player spawns once it has begun (the begin resets the player's state and gives
; it the team the lobby chose, which a script may not change).
function onconnect
  50
  83 "begin"
  65
  133
  77
  92 spawnplayer
  105
  52
; Spawn with full health and the rifle, a full reserve, in hand, at the first free-for-all point from a random
; one on that no other player holds (a point is held by the last player spawned there); at the
; random one when every point is held.
function spawnplayer
  50
  83 "mp_dm_spawn"
  27 394
  23 1
  116 0
  53
  27 166
  23 2
  120
  23 3
  116 1
  23 4
  126 5
  126 6
  ; locals from the newest: owner, i, pick, k, r, points
next:
  116 3
  116 5
  53
  97
  175 chosen
  116 4
  116 3
  70
  116 5
  53
  129
  69 1
  116 1
  85 spawnowner
  155
  69 0
  116 0
  27 45
  33
  35 test
  116 0
  65
  143
test:
  175 busy
  116 1
  69 2
  118 chosen
busy:
  116 3
  159 1
  70
  69 3
  145 next
chosen:
  65
  141
  82 spawnowner
  116 2
  150
  91
  116 2
  158 5
  23 7
  ; the point is now the newest local
  83 "playing"
  123 sessionstate
  135 0
  81 #47
  135 0
  81 #430
  65
  170 33381
  105
  ; the AI leaves sentients of the free team alone: a playing sentient takes a side, and the
  ; free-for-all mode makes every side an enemy
  83 "axis"
  123 #643
  ; The sample body (the first of the customisation table's bodies) carries the hit volumes.
  83 "mp_body_us_rangers_assault_a"
  65
  169 32938
  105
  159 100
  123 maxhealth
  159 100
  123 #271
  83 "rifle_mp"
  65
  169 33538
  105
  83 "rifle_mp"
  65
  169 33573
  105
  83 "rifle_mp"
  65
  169 33545
  105
  52
; A killed player: one death, the obituary, a point for a killer other than itself, the end at
; the score limit, and a new spawn two seconds later. Once the match has ended no kill counts,
; so that no score passes the limit in the moment before the end.
function onkilled
  23 1
  23 2
  23 3
  50
  85 ended
  27 45
  64 done
  24 deaths
  159 1
  70
  123 deaths
  116 0
  116 1
  116 2
  65
  30 343
  105
  67 respawn 0
  105
  116 2
  27 410
  175 done
  116 2
  65
  40
  175 done
  135 2
  81 score
  159 1
  70
  135 2
  82 score
  91
  85 scorelimit
  120
  109
  175 done
  135 2
  81 score
  85 scorelimit
  88
  175 done
  85 ended
  27 45
  64 done
  159 1
  36 ended
  67 endbyscore 0
  105
done:
  52
; The score limit ends the match a moment after the last kill, so that every player sees it.
function endbyscore
  50
  43 1
  121
  159 1
  27 352
  105
  52
function respawn
  50
  43 2
  121
  85 ended
  27 45
  64 over
  92 spawnplayer
  105
over:
  52
