' Byte strings (ChrB, MidB, LeftB, RightB) of odd length keep every byte when
' joined with & or +, when copied, passed, returned, stored in an array and
' converted with CStr; LenB counts bytes and AscB reads the last one.
Dim b, c, a(1), i
Function Id(x)
    Id = x
End Function
b = ChrB(65)
WriteMessage LenB(b)
b = b & ChrB(66) & ChrB(67)
c = b
a(0) = b
WriteMessage LenB(b) & " " & LenB(c) & " " & LenB(a(0)) & " " & LenB(Id(b))
WriteMessage LenB(MidB(b, 2)) & " " & LenB(MidB(b, 1, 3) & MidB(b, 1, 3))
WriteMessage LenB(Id(b) & Id(b)) & " " & LenB(a(0) & a(0))
b = ""
For i = 1 To 5
    b = b & ChrB(64 + i)
Next
WriteMessage LenB(b) & " " & AscB(MidB(b, 5, 1))
WriteMessage LenB(LeftB(b, 3) & RightB(b, 1)) & " " & AscB(RightB(LeftB(b, 3) & RightB(b, 1), 1))
WriteMessage LenB(b + ChrB(1)) & " " & LenB(ChrB(1) + b) & " " & AscB(RightB(b + ChrB(90), 1))
WriteMessage LenB(CStr(b)) & " " & LenB(b & Empty) & " " & LenB(Empty & b) & " " & LenB(Null & b)
