' A class's Property Get that calls itself through a one-line If, without
' end: the run ends in "Out of stack space" at the call.
Class Node
    Public Property Get Deeper(n)
        If n >= 0 Then Deeper = Deeper(n + 1) Else Deeper = n
    End Property
End Class
Dim o
Set o = New Node
WriteMessage "start"
WriteMessage o.Deeper(0)
WriteMessage "never written"
