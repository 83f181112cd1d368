' Appends to an array's element and to an object's variable or property
' keep the rules of the general assignment: the element's text is read
' before the parts run, a property's Get and Let each run once, and a
' variable of an object reached inside its class or through Me is the same.
Dim a(2), d(), i, o, p, log, n
Class Holder
    Public v
    Private pv
    Public Property Get P()
        log = log & "G"
        P = pv
    End Property
    Public Property Let P(x)
        log = log & "L"
        pv = x
    End Property
    Sub Add(t)
        v = v & t
        Me.v = Me.v & "."
    End Sub
End Class
Function Grow()
    a(0) = "CHANGED"
    o.v = "CHANGED"
    Grow = "!"
End Function
Sub AddTo(x)
    x = x & "+"
End Sub
Set o = New Holder
a(0) = "p": a(1) = "q"
a(0) = a(0) & a(1) & "r"
i = 1
a(i) = a(i) & i & a(i - 1)
WriteMessage a(0) & " " & a(1)
a(0) = "p"
a(0) = a(0) & Grow()
WriteMessage a(0)
AddTo a(2)
AddTo a(2)
WriteMessage a(2)
o.v = "s"
o.v = o.v & "t"
o.Add "u"
WriteMessage o.v
o.v = o.v & Grow()
WriteMessage o.v
o.P = "x"
log = ""
o.P = o.P & "y"
p = log
WriteMessage o.P & " " & p
With o
    .v = .v & "w"
    WriteMessage .v
End With
a(0) = ""
ReDim d(1)
d(1) = "e"
For n = 1 To 3000
    a(0) = a(0) & "x"
    o.v = o.v & "y"
    d(1) = d(1) & "z"
Next
WriteMessage Len(a(0)) & " " & Len(o.v) & " " & Len(d(1)) & " " & Right(d(1), 2)
a(1) = 5
a(1) = a(1) & "6"
WriteMessage TypeName(a(1)) & " " & a(1)
On Error Resume Next
a(3) = a(3) & "x"
WriteMessage Err.Number
