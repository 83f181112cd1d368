' What the globals hold when the script ends is freed then: a chain of
' 100,000 objects, arrays nested 1,000 deep, and a chain of 100,000 objects
' that hold each other both ways (freed as the engine cuts off what is left).
Class Node
    Public nx, prev
End Class
Dim chain, nested, twoWays, n, i
Set chain = Nothing
For i = 1 To 100000
    Set n = New Node
    Set n.nx = chain
    Set chain = n
Next
nested = Empty
For i = 1 To 1000
    nested = Array(nested)
Next
Set twoWays = Nothing
For i = 1 To 100000
    Set n = New Node
    Set n.nx = twoWays
    If Not twoWays Is Nothing Then Set twoWays.prev = n
    Set twoWays = n
Next
Set n = Nothing
WriteMessage "built"
