Class Node
    Public Property Get Deeper(n)
        If n >= 0 Then Deeper = Deeper(n + 1) Else Deeper = n
    End Property
End Class
Dim o, x
Set o = New Node
On Error Resume Next
x = o.Deeper(0)
x = o.Deeper(1)
