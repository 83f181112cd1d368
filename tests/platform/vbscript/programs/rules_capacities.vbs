' A string holds at most 2,147,483,640 characters: a longer one is "Out of
' string space" however it is made, before any memory is asked for.
Dim n
On Error Resume Next
For Each n In Array(2147483647, 2147483641)
    Err.Clear
    s = Space(n)
    WriteMessage "Space " & Err.Number & " " & Err.Description
    Err.Clear
    s = String(n, "x")
    WriteMessage "String " & Err.Number & " " & Err.Description
Next
Err.Clear
s = Space(-1)
WriteMessage "Space(-1) " & Err.Number
On Error GoTo 0
s = String(2147483647, 65)
