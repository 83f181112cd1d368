' A chain of 100,000 objects, each holding the next in a field, freed when
' its head goes; then one freed from its middle, the head still held: a
' release takes no native stack for each object it frees.
Class Node
    Public nx
End Class
Dim h, n, i, middle
Set h = Nothing
For i = 1 To 100000
    Set n = New Node
    Set n.nx = h
    Set h = n
Next
Set n = Nothing
Set h = Nothing
WriteMessage "freed from the head"
Set h = Nothing
For i = 1 To 100000
    Set n = New Node
    Set n.nx = h
    Set h = n
    If i = 1000 Then Set middle = n
Next
Set n = Nothing
Set middle.nx = Nothing
WriteMessage "freed below the 1000th: " & TypeName(middle.nx)
h = Empty
Set middle = Nothing
WriteMessage "freed the rest"
