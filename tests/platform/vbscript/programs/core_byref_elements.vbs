' ByRef parameters receive array elements; object properties and
' parenthesised arguments are copies; an array whose element is passed by
' reference cannot be resized meanwhile.
Sub Inc(n)
    n = n + 1
End Sub
Sub IncVal(ByVal n)
    n = n + 1
End Sub
Class Box
    Public Value
End Class
Dim z(2), m(1, 1), b
z(0) = 1
Inc z(0)
Inc z(0)
IncVal z(1)
Inc (z(2))
WriteMessage z(0) & " " & z(1) & "|" & z(2) & "|"
m(1, 0) = 5
Inc m(1, 0)
WriteMessage m(1, 0)
Set b = New Box
b.Value = 1
Inc b.Value
WriteMessage b.Value
Call Inc(z(0))
WriteMessage z(0)
Sub Grow(arr, v)
    ReDim arr(5)
End Sub
Dim d()
ReDim d(1)
Grow d, d(0)
