' A variable and a procedure of one name in the global code: the program
' does not compile, so nothing runs.
WriteMessage "never written"
Dim e
Function E()
End Function
