' A text longer than 2,147,483,640 characters is "Out of string space" before
' any of it is built, made here from operands of a few hundred kilobytes: a
' Join whose separator makes it too long, Replace by code and by text, a
' RegExp's Replace; near them, results that the most they could come to
' would have made too long, but that are not.
Dim e(16400), s, r
Set r = New RegExp
r.Pattern = " "
r.Global = True
On Error Resume Next
s = Join(e, Space(131072))
WriteMessage "Join " & Err.Number & " " & Err.Description & " " & IsEmpty(s)
Err.Clear
s = Replace(Space(100000), " ", Space(30000))
WriteMessage "Replace " & Err.Number & " " & Err.Description
Err.Clear
s = Replace(String(100000, ChrW(233)), "e" & ChrW(769), Space(30000), 1, -1, vbTextCompare)
WriteMessage "Replace by text " & Err.Number & " " & Err.Description
Err.Clear
s = Replace(Space(100000), " ", Space(30000), 1, 10)
WriteMessage "Replace ten " & Err.Number & " " & Len(s)
Err.Clear
s = Replace(Space(80000) & "xx", "X", Space(30000), 1, -1, vbTextCompare)
WriteMessage "Replace two " & Err.Number & " " & Len(s)
Err.Clear
s = r.Replace(Space(100000), Space(30000))
WriteMessage "RegExp " & Err.Number & " " & Err.Description
Err.Clear
r.Pattern = "x*"
s = r.Replace(Space(100000), "$'")
WriteMessage "RegExp $' " & Err.Number & " " & Err.Description
Err.Clear
r.Pattern = "x"
s = r.Replace(Space(80000) & "xx", Space(30000))
WriteMessage "RegExp two " & Err.Number & " " & Len(s)
Err.Clear
On Error GoTo 0
s = Replace(Space(100000), " ", Space(30000))
