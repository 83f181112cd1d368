' Arrays nested 1,000 deep (each step copies the arrays built so far, as an
' array's value is copied), freed when the outermost goes: made by Array, and
' by an element of a fixed array and of a dynamic one, freed by an
' assignment, by Erase and by ReDim.
Dim h, i, a(0), d()
h = Empty
For i = 1 To 1000
    h = Array(i, h)
Next
WriteMessage UBound(h) & " " & h(0) & " " & h(1)(0)
h = Empty
WriteMessage "freed the arrays of Array"
For i = 1 To 1000
    a(0) = a
Next
WriteMessage IsArray(a(0)(0)(0))
Erase a
WriteMessage "erased the fixed array: " & IsEmpty(a(0))
ReDim d(1)
For i = 1 To 1000
    d(1) = d
Next
ReDim d(2)
WriteMessage "redimensioned the dynamic array: " & UBound(d) & " " & IsEmpty(d(1))
