' Class_Terminate runs once for each object, where its last reference goes:
' the outer object before what it holds, its fields in order, each with all
' it holds, an array's elements in order. What a Class_Terminate lets go of
' is freed, with all it holds, before its next statement; its error ends it
' quietly; an object it keeps alive is not ended again. A chain of 100,000
' such objects ends each once, the outermost first.
Class T
    Public Name, A, B
    Private Sub Class_Terminate()
        WriteMessage "end " & Name
    End Sub
End Class
Function Make(name)
    Set Make = New T
    Make.Name = name
End Function
Dim r
Set r = Make("root")
Set r.A = Make("a")
Set r.A.A = Make("a.a")
Set r.A.B = Make("a.b")
Set r.B = Make("b")
r.B.A = Array(Make("b(0)"), Make("b(1)"), Array(Make("b(2)(0)")))
Set r.B.B = Make("b.b")
Set r = Nothing

' A holder without Class_Terminate holds the next object.
Class Holder
    Public Item
End Class
Class U
    Public Name, Held
    Private Sub Class_Terminate()
        WriteMessage "begin " & Name
        Held = Empty
        WriteMessage "after " & Name
    End Sub
End Class
Function MakeU(name, inner)
    Set MakeU = New U
    MakeU.Name = name
    Set MakeU.Held = New Holder
    If Not IsEmpty(inner) Then Set MakeU.Held.Item = inner
End Function
Dim top
Set top = New Holder
Set top.Item = MakeU("u1", MakeU("u2", MakeU("u3", Empty)))
Set top = Nothing

Class Failing
    Public Name, nx
    Private Sub Class_Terminate()
        WriteMessage "end " & Name
        Err.Raise 5
        WriteMessage "never"
    End Sub
End Class
Dim f
Set f = New Failing
f.Name = "f1"
Set f.nx = New Failing
f.nx.Name = "f2"
Set f = Nothing
WriteMessage "Err.Number " & Err.Number

Dim keep
Class Keeper
    Private Sub Class_Terminate()
        WriteMessage "end keeper"
        Set keep = Me
    End Sub
End Class
Set f = New Keeper
Set f = Nothing
WriteMessage TypeName(keep)
Set keep = Nothing
WriteMessage "let go of the kept one"

Dim expected, ended, wrong
Class Link
    Public Id, nx
    Private Sub Class_Terminate()
        If Id <> expected Then wrong = wrong + 1
        expected = Id - 1
        ended = ended + 1
    End Sub
End Class
Dim h, n, i
Set h = Nothing
For i = 1 To 100000
    Set n = New Link
    n.Id = i
    n.nx = Array(h)
    Set h = n
Next
Set n = Nothing
ended = 0
wrong = 0
expected = 100000
Set h = Nothing
WriteMessage ended & " ended, " & wrong & " out of order"
