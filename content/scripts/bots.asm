; The bots' level script, run when bots or agents take part: each game type fills its own
; open slots with bots, so nothing here is common to all of them yet.
function #20445
  50
  52
