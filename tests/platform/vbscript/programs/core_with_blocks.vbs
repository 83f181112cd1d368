' With blocks: members, nested blocks, .member as an argument and inside
' expressions.
Class Point
    Public X, Y
    Public Inner
    Public Function Sum()
        Sum = X + Y
    End Function
End Class

Sub Show(v)
    WriteMessage "show " & v
End Sub

Dim p
Set p = New Point
With p
    .X = 3
    .Y = 4
    WriteMessage .X & "," & .Y & " sum " & .Sum()
    Show .X
    Set .Inner = New Point
    With .Inner
        .X = 10
        .Y = p.X
        WriteMessage .Sum
    End With
    WriteMessage .Inner.X + .Y
End With
WriteMessage p.Inner.Y
