On Error Resume Next
Dim a()
ReDim Preserve a(2, 2)
x = 1 / 0
y = Split("a,b", ",")(1) & Join(Array(1, 2))
z = Mid(y, 0)
Err.Raise 5
ReDim a(999999999)
