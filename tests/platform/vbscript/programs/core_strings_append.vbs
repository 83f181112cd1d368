' A string that a variable holds, joined with more texts and stored back in
' the same variable: the left operand is the value before the others are
' evaluated, a copy taken earlier keeps its text, and Null adds nothing.
Dim s, t, i, n
Function Grab()
    s = "changed"
    Grab = "!"
End Function
Sub AddTo(x)
    x = x & "+"
End Sub
Class Builder
    Private text
    Sub Add(part)
        text = text & part & ";"
    End Sub
    Function Result()
        Result = text
    End Function
End Class
s = "a"
s = s & Grab()
WriteMessage s
s = s & Null & "b"
WriteMessage s
t = s
t = t & "c"
s = s & s
WriteMessage s & " " & t
AddTo s
AddTo s
WriteMessage s
s = ""
For i = 1 To 50000
    s = s & "x"
Next
t = s
s = s & i & True & Chr(46)
WriteMessage Len(s) & " " & Len(t) & " " & Right(s, 10) & "|"
s = ""
For i = 1 To 1000
    s = s & CStr(i Mod 10)
Next
WriteMessage Len(s) & " " & Left(s, 12) & " " & Right(s, 3)
n = 5
n = n & 1
WriteMessage TypeName(n) & " " & n
Dim arr(1)
arr(0) = "p"
arr(0) = arr(0) & arr(0) & "q"
WriteMessage arr(0)
Set bld = New Builder
bld.Add "one"
bld.Add 2
WriteMessage bld.Result()
s = Empty
s = s & "e"
WriteMessage TypeName(s) & " " & s
Const K = "k"
K = K & "x"
