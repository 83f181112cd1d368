Class C
 Public Default Sub S
 End Sub
 Property Get
