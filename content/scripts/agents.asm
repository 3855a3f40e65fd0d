; The match's agents: as many as its rules allow, at the free-for-all spawn points. Every other
; one is under the bot brain, on the axis side, armed with the rifle, fights as a bot does and is
; spawned again at its point ten seconds after it is killed; the others are of the sample
; animation class, on the allies' side, and walk to a living player they see or one that hurt
; them, closing in with a melee once near (their death releases their script object, so the
; script loses them). (A sentient's team is field #643; a spawn leaves it a spectator, which
; neither driver moves.)
function #20445
  50
  26 490
  23 1
  120
  23 2
  ; locals from the newest: i, max
next:
  110
  111
  97
  175 done
  110
  67 spawnone 1
  105
  110
  159 1
  70
  69 0
  145 next
done:
  52
; Agent i at spawn point i, round the list.
function spawnone
  23 1
  50
  26 354
  23 2
  110
  27 45
  175 none
  83 "mp_dm_spawn"
  27 394
  23 3
  ; locals from the newest: points, agent, i
  110
  53
  120
  109
  175 none
  116 2
  110
  53
  129
  110
  155
  23 4
  ; locals from the newest: point, points, agent, i
again:
  ; The sample body carries the hit volumes that shots test against, and a killed agent dies
  ; only with a model.
  83 "mp_body_us_rangers_assault_a"
  116 2
  169 32938
  105
  116 3
  159 2
  129
  120
  143
  175 animated
  135 0
  81 #47
  135 0
  81 #430
  116 2
  170 33659
  105
  116 2
  51
  82 #643
  83 "axis"
  91
  83 "rifle_mp"
  116 2
  169 33538
  105
  83 "rifle_mp"
  116 2
  169 33573
  105
  83 "rifle_mp"
  116 2
  169 33545
  105
  118 await
animated:
  83 "agent_sample"
  135 0
  81 #47
  135 0
  81 #430
  116 2
  171 33659
  105
  116 2
  51
  82 #643
  83 "allies"
  91
  116 2
  107 hunt 0
  105
  116 2
  107 chaseattacker 0
  105
  118 none
await:
  ; A killed bot-brain agent comes back at its point once its body is gone, as players do.
  83 "death"
  116 2
  133
  77
  43 10
  121
  145 again
none:
  52
; Every half second: the first living player the agent sees becomes its goal, and one within 64
; units is closed in on with a melee.
function hunt
  50
  83 "death"
  65
  87
  126 1
  126 2
  126 3
  ; locals from the newest: player, k, players
look:
  83 "classname"
  83 "player"
  28 393
  69 2
  120
  69 1
scan:
  116 1
  116 2
  53
  97
  175 rest
  116 1
  116 2
  155
  69 0
  110
  27 398
  175 skip
  110
  65
  169 33663
  175 skip
  110
  65
  169 33668
  105
  135 0
  81 #430
  24 #430
  28 225
  43 64
  97
  175 rest
  110
  65
  169 33677
  105
  ; the blow lands at once: the sample animations play no strike of their own
  83 "MOD_MELEE"
  65
  65
  24 #430
  43 50
  110
  174 5 32846
  105
  118 rest
skip:
  116 1
  159 1
  70
  69 1
  145 scan
rest:
  43 0.5
  121
  145 look
; Whoever hurts the agent, seen or not, becomes its goal.
function chaseattacker
  50
  83 "death"
  65
  87
  126 1
  126 2
  ; locals from the newest: attacker, amount
hurt:
  83 "damage"
  65
  133
  117 1
  117 0
  77
  110
  27 398
  175 rehurt
  110
  65
  169 33668
  105
rehurt:
  145 hurt
