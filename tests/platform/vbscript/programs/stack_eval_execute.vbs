' Recursion through Eval, Execute and ExecuteGlobal, and texts nested too
' deeply for any thread's stack to parse (given to Eval and Execute from the
' top and from deep in a recursion): each ends in "Out of stack space".
Function ByEval(n)
    ByEval = Eval("ByEval(" & n + 1 & ")")
End Function
Sub ByExecute(n)
    Execute "ByExecute " & n + 1
End Sub
Class C
    Sub M(n)
        ExecuteGlobal "o.M " & n + 1
    End Sub
End Class
Function Parens(n)
    Parens = String(n, "(") & "1" & String(n, ")")
End Function
Function Ifs(n)
    Ifs = Replace(Space(n), " ", "If True Then" & vbCrLf) & Replace(Space(n), " ", "End If" & vbCrLf)
End Function
' Each level parses a nested text before it goes deeper.
Function ParsedDeep(n)
    ParsedDeep = Eval(Parens(40) & "+ ParsedDeep(" & n + 1 & ")")
End Function

Dim x, o
Set o = New C
On Error Resume Next
x = ByEval(0)
WriteMessage Err.Number & " " & Err.Description
Err.Clear
ByExecute 0
WriteMessage Err.Number & " " & Err.Description
Err.Clear
o.M 0
WriteMessage Err.Number & " " & Err.Description
Err.Clear
x = Eval(Parens(100000))
WriteMessage Err.Number & " " & Err.Description
Err.Clear
Execute Ifs(50000)
WriteMessage Err.Number & " " & Err.Description
Err.Clear
x = ParsedDeep(0)
WriteMessage Err.Number & " " & Err.Description
Err.Clear
WriteMessage Eval(Parens(20)) & " " & Err.Number
