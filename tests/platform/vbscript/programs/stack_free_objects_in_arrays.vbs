' Arrays holding objects holding arrays, 100,000 levels of each: through
' a variable field holding an Array, and through a field that is a fixed
' array; freed when the outermost goes.
Class Box
    Public items
End Class
Class Cells
    Public c(1)
End Class
Dim h, b, i
h = Array()
For i = 1 To 100000
    Set b = New Box
    b.items = Array(h, i)
    h = Array(b)
Next
Set b = Nothing
WriteMessage h(0).items(1) & " " & h(0).items(0)(0).items(1)
h = Empty
WriteMessage "freed the boxes"
Set h = Nothing
For i = 1 To 100000
    Set b = New Cells
    b.c(0) = Array(h)
    b.c(1) = i
    Set h = b
Next
Set b = Nothing
WriteMessage h.c(1) & " " & h.c(0)(0).c(1)
Set h = Nothing
WriteMessage "freed the cells"
