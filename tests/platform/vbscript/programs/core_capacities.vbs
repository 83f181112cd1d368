' Arrays and strings are bounded by memory alone: an array of ten million
' elements, texts of more than sixteen million characters made by Space,
' String, joins and appends; an array larger than any memory is refused with
' "Out of memory", which On Error Resume Next sees.
ReDim a(10000000)
a(10000000) = "last"
WriteMessage UBound(a) & " " & a(10000000) & " " & IsEmpty(a(9999999))
Erase a
Dim m(): ReDim m(4100, 1024)
m(4100, 1024) = 7
WriteMessage UBound(m, 1) * UBound(m, 2) & " " & m(4100, 1024)
Erase m
Dim s, t
s = Space(16777217)
WriteMessage Len(s)
t = s & s
WriteMessage Len(t)
t = Empty
s = String(9000000, "ab")
s = s & "c"
WriteMessage Len(s) & " " & Mid(s, 8999999)
WriteMessage Len(Join(Array(Space(4194304), Space(4194304)), "x"))
WriteMessage Len(Replace(Space(4194305), " ", "ab"))
s = Empty
On Error Resume Next
ReDim b(65535, 65535, 65535)
WriteMessage Err.Number & " " & Err.Description
Err.Clear
WriteMessage IsArray(b)
On Error GoTo 0
ReDim c(65535, 65535, 65535)
