Function F(ByVal a, ByRef b)
 If a > 0 Then F = F(a - 1, b) Else F = b
End Function
x = F(3, "q") & _
 "r"
