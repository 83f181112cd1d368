Option Explicit
Dim a(3), s
For i = 0 To 3: a(i) = i * 2: Next
Select Case s
Case 1, 2 To 4, Is > 9: s = 1
Case Else
End Select
