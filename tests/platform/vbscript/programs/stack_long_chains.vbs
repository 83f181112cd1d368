' Chains of operators and members at every depth of the stack: an append of
' a sum of 999 terms, an Eval of such a sum, and a chain of 900 members.
' Deep uses them at every level of a recursion, which ends in "Out of stack
' space" (at its first level when the stack is small). AtTheEnd resumes its
' error: every level, the deepest first, uses them right at the stack's end
' (where they may fail in turn, as they may at every level of a small stack)
' and returns.
Class Node
    Public Value
    Public Property Get Self()
        Set Self = Me
    End Property
End Class
Function Sum(n)
    Sum = Replace(Space(n - 1), " ", "1 + ") & "1"
End Function
Function Chain(n)
    Chain = "o" & Replace(Space(n), " ", ".Self") & ".Value"
End Function
Dim o, x
Set o = New Node
o.Value = 7
ExecuteGlobal "Function Deep(n)" & vbCrLf & _
    "Dim s" & vbCrLf & _
    "s = ""x""" & vbCrLf & _
    "s = s & (" & Sum(999) & ")" & vbCrLf & _
    "If s <> ""x999"" Then Deep = ""append"" : Exit Function" & vbCrLf & _
    "If Eval(""" & Sum(999) & """) <> 999 Then Deep = ""eval"" : Exit Function" & vbCrLf & _
    "If " & Chain(900) & " <> 7 Then Deep = ""chain"" : Exit Function" & vbCrLf & _
    "Deep = Deep(n + 1)" & vbCrLf & _
    "End Function"
ExecuteGlobal "Function AtTheEnd(n)" & vbCrLf & _
    "On Error Resume Next" & vbCrLf & _
    "Dim s, r, c" & vbCrLf & _
    "AtTheEnd = AtTheEnd(n + 1)" & vbCrLf & _
    "s = ""x""" & vbCrLf & _
    "s = s & (" & Sum(999) & ")" & vbCrLf & _
    "r = Eval(""" & Sum(999) & """)" & vbCrLf & _
    "c = " & Chain(900) & vbCrLf & _
    "End Function"
On Error Resume Next
x = Deep(0)
WriteMessage Err.Number & " " & Err.Description & " [" & x & "]"
On Error GoTo 0
WriteMessage Eval(Sum(100)) & " " & Eval(Chain(100))
x = AtTheEnd(0)
WriteMessage "returned"
