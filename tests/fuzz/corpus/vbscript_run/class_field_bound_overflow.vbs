Class C
 Private a(266666666666666666666), r
PClass ubcC
