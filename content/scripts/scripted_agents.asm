; The animation-class agents' state changes (old state, new state). The sample animations hold
; still, so a moving agent slides along its path at the driver's own pace; a traversal is played
; as a half-second move to where it lands, and the state goes on when this thread ends.
function #22826
  23 1
  23 2
  50
  ; locals from the newest: new, old
  110
  83 "move"
  143
  175 traverse
  83 "code_move_slide"
  65
  169 33672
  105
  52
traverse:
  110
  83 "traverse"
  143
  175 done
  65
  168 33177
  23 3
  ; locals from the newest: landing node, new, old
  110
  27 45
  175 done
  43 0.5
  135 0
  81 #430
  24 #430
  65
  171 33680
  105
  43 0.5
  121
done:
  52
; The driver let go of the agent: nothing to undo.
function #22794
  50
  52
