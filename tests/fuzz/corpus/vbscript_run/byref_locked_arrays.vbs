Sub S(a, e)
 ReDim a(3)
 Erase a
 e = 5
End Sub
Dim d(), f(1)
ReDim d(1)
On Error Resume Next
S d, d(0)
S f, f(1)
Erase f
For Each v In d: Next
x = UBound(d)
For Each v In New P: Next
