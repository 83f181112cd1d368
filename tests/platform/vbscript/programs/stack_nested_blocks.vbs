' Recursive calls inside many nested blocks: a function whose call to itself
' sits in 95 For loops, a class's Property Get whose call sits in 95 Select
' Case blocks, and the function again with 75 loops. Each recursion ends in
' "Out of stack space", which On Error Resume Next sees, and the script goes
' on. The function that resumes its own error returns to its caller.
Function Nested(depth, head, tail, body)
    Dim i, text
    For i = 1 To depth
        text = text & Replace(head, "#", i) & vbCrLf
    Next
    text = text & body & vbCrLf
    For i = 1 To depth
        text = text & tail & vbCrLf
    Next
    Nested = text
End Function

ExecuteGlobal "Function R(n)" & vbCrLf & _
    Nested(95, "For i# = 1 To 1", "Next", "R = R(n + 1)") & "End Function"
ExecuteGlobal "Function R75(n)" & vbCrLf & _
    Nested(75, "For i# = 1 To 1", "Next", "R75 = R75(n + 1)") & "End Function"
ExecuteGlobal "Function Resumed(n)" & vbCrLf & "On Error Resume Next" & vbCrLf & _
    Nested(95, "For i# = 1 To 1", "Next", "Resumed = Resumed(n + 1)") & "End Function"
ExecuteGlobal "Class K" & vbCrLf & "Public Property Get P(n)" & vbCrLf & _
    Nested(95, "Select Case n" & vbCrLf & "Case Else", "End Select", "P = P(n + 1)") & _
    "End Property" & vbCrLf & "End Class"

Dim x, o
On Error Resume Next
x = R(0)
WriteMessage Err.Number & " " & Err.Description
Err.Clear
Set o = New K
x = o.P(0)
WriteMessage Err.Number & " " & Err.Description
Err.Clear
x = R75(0)
WriteMessage Err.Number & " " & Err.Description
On Error GoTo 0
x = Resumed(0)
WriteMessage IsEmpty(x)
WriteMessage "after"
