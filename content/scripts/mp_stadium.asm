; The sample arena's level script: the north door opens upward and closes again, five seconds
; apart, for as long as the level runs, the cart runs the vehicle path over and over, and a
; helicopter flies across the arena and hovers over a point.
function #20445
  50
  67 cart 0
  105
  67 heli 0
  105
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
; The cart is put on the path's first node, follows the path to its end, waits there three
; seconds and starts again.
function cart
  50
  83 "targetname"
  83 "veh_start"
  28 471
  36 cart_start
  83 "targetname"
  83 "sample_cart"
  28 392
  36 cart_ent
cart_loop:
  85 cart_start
  85 cart_ent
  169 33394
  105
  85 cart_start
  85 cart_ent
  169 33396
  105
  83 "reached_end_node"
  85 cart_ent
  133
  77
  43 3
  121
  145 cart_loop
; A helicopter needs a player as its owner: once one is in the match, the helicopter appears
; 300 units up at (800, 800), flies at 30 mph to (-300, -300) at the same height, stops there
; and hovers.
function heli
  50
heli_wait:
  43 0.5
  121
  83 "classname"
  83 "player"
  28 393
  36 heli_owners
  85 heli_owners
  53
  120
  109
  64 heli_found
  145 heli_wait
heli_found:
  83 "veh_sample_heli"
  83 "sample_heli"
  86 0 225 0
  86 800 800 300
  120
  85 heli_owners
  155
  31 397
  36 sample_heli
  43 30
  43 30
  85 sample_heli
  170 33400
  105
  159 1
  86 -300 -300 300
  85 sample_heli
  170 33361
  105
  52
