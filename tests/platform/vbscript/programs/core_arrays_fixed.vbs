' Fixed and dynamic arrays: Erase, ReDim, and the bounds of an array that has
' no elements.
Dim f(2), d(), i
f(0) = "a": f(2) = "c"
Erase f
WriteMessage UBound(f) & " " & IsEmpty(f(0)) & " " & IsArray(f)
ReDim d(3)
d(3) = 9
ReDim Preserve d(4)
WriteMessage UBound(d) & " " & d(3)
Erase d
WriteMessage IsArray(d)
On Error Resume Next
i = UBound(d)
WriteMessage "erased " & Err.Number & " " & Err.Description
Err.Clear
Dim e()
i = UBound(e)
WriteMessage "declared " & Err.Number
Err.Clear
ReDim f(5)
WriteMessage "fixed " & Err.Number & " " & Err.Description
On Error GoTo 0
ReDim e(1)
e(1) = "ok"
WriteMessage e(1) & " " & UBound(e)
Dim g(1)
ReDim Preserve g(3)
