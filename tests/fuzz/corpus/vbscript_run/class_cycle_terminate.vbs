Class N
 Public O
 Sub Class_Terminate
  Set O = Nothing
  x = 1 / 0
 End Sub
End Class
Set a = New N: Set a.O = New N: Set a.O.O = a
Set a = Nothing
Set b = New N: b = 1
Set c = New Undefined
