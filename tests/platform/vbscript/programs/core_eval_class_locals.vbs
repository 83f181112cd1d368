' A variable that Execute declares in a procedure of a class belongs to that
' call, as a Dim in the procedure would: it hides a global variable, a
' procedure and a constant of its name.
Dim v
v = "global"
Const Limit = "global constant"
Function Total()
    Total = "global function"
End Function
Class Holder
    Public Sub Show()
        Execute "Dim v, total, limit: v = ""local v"": total = ""local total"": limit = ""local limit"""
        WriteMessage v & ", " & total & ", " & limit
        Execute "total = total & "" changed"": WriteMessage total"
        WriteMessage Eval("limit & "", "" & total")
    End Sub
End Class
Dim h
Set h = New Holder
h.Show
WriteMessage v & ", " & Total() & ", " & Limit
