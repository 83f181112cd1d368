Class C
 Private a(2), b
 Public Default Property Get V(i)
  V = a(i)
 End Property
 Property Let V(i, x)
  a(i) = x
 End Property
 Property Set O(x): Set b = x: End Property
 Sub Class_Initialize(): Me.V(0) = 1: End Sub
End Class
