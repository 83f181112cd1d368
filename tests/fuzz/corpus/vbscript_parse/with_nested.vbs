With a
 .b .c, (.d)
 With .e(1)
  .f = ..g
 End With
Stop
