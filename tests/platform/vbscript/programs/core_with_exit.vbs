' Leaving a With block by Exit For; a With on a value that is no object.
Class Box
    Public N
End Class
Function Find(b)
    For i = 1 To 5
        With b
            .N = i
            If i = 2 Then Exit For
        End With
    Next
    Find = b.N
End Function
Set bx = New Box
WriteMessage Find(bx)
With 5
    WriteMessage "not here"
End With
