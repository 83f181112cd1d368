' An append whose parts run script code (a default property read through a
' built-in function, an operator or Join, a function, Eval): the left
' operand is the variable's value before the parts run, whatever they do to
' it, and each part runs once.
Dim s, a(0), objs(1), calls, mode
Class K
    Public Default Property Get V()
        calls = calls + 1
        If mode = 1 Then
            s = 12345
        ElseIf mode = 2 Then
            Set s = Me
        Else
            s = "CHANGED"
        End If
        V = "v"
    End Property
End Class
Function Touch()
    s = "CHANGED"
    Touch = "t"
End Function
Set a(0) = New K
Set objs(0) = a(0)
Set objs(1) = New K
For mode = 0 To 2
    s = "ab"
    s = s & CStr(a(0))
    WriteMessage mode & " " & s
Next
mode = 0
s = "ab": s = s & UCase(a(0)): WriteMessage s
s = "ab": s = s & Len(a(0)): WriteMessage s
s = "ab": s = s & Join(objs, "-"): WriteMessage s
s = "ab": s = s & (a(0) & ""): WriteMessage s
s = "ab": s = s & (a(0) + ""): WriteMessage s
s = "ab": s = s & a(0): WriteMessage s
s = "ab": calls = 0
s = s & CStr(a(0)) & a(0)
WriteMessage s & " " & calls
s = "ab": calls = 0
s = s & "-" & a(0) & "-" & UCase(a(0)) & "-" & Len(a(0))
WriteMessage s & " " & calls
s = "ab": s = s & Touch() & "x": WriteMessage s
s = "ab": s = s & "x" & Eval("Touch()"): WriteMessage s
Set s = a(0)
s = s & "!"
WriteMessage TypeName(s) & " " & s
