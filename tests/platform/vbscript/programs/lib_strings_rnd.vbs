' Rnd and Randomize: a negative argument starts the same sequence every
' time, Randomize with a number then gives the same numbers again, and
' Rnd(0) repeats the last number.
Dim a, b, c, i, ok
a = Rnd(-1)
WriteMessage a
b = Rnd
WriteMessage Rnd(0) = b
c = Rnd(-1)
WriteMessage c = a
WriteMessage Rnd = b
Call Rnd(-1)
Randomize 42
a = Rnd
Call Rnd(-1)
Randomize 42
WriteMessage Rnd = a
ok = True
For i = 1 To 1000
    b = Rnd
    If b < 0 Or b >= 1 Then ok = False
Next
WriteMessage ok
WriteMessage TypeName(Rnd)
