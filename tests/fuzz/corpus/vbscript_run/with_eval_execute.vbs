Class P
 Public X
 Function F(n): F = n + X: End Function
End Class
Set p = New P
With p
 .X = 2
 Execute "y = .X"
 ExecuteGlobal "Sub G(v): v = Eval(""v * 2""): End Sub"
 G .X
End With
Set r = GetRef("G")
r z
x = Eval("1 +")
