' For Each over arrays (objects among the elements, two dimensions, Exit For)
' and over a value that is no collection.
Class Tag
    Public Name
End Class
Dim a(2), m(1, 1), s, v
a(0) = 1: a(1) = "two"
Set a(2) = New Tag
a(2).Name = "three"
For Each v In a
    If IsObject(v) Then s = s & v.Name Else s = s & v & ","
Next
WriteMessage s
m(0, 0) = "a": m(1, 0) = "b": m(0, 1) = "c": m(1, 1) = "d"
s = ""
For Each v In m
    s = s & v
Next
WriteMessage s
For Each v In Array(5, 6, 7)
    If v = 6 Then Exit For
Next
WriteMessage v
For Each v In 42
    WriteMessage "never"
Next
