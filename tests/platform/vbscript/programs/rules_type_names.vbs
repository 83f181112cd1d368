' TypeName of an object that names its class gives the class's name (the
' program's Application); an object that names none gives its interface's
' name (RegExp and what it finds), a script's class its own name.
Class Probe
End Class
WriteMessage TypeName(Application)
Dim re: Set re = New RegExp
re.Pattern = "(b)"
re.Global = True
Dim found: Set found = re.Execute("abc")
WriteMessage TypeName(re) & " " & TypeName(found) & " " & TypeName(found(0)) & " " & _
    TypeName(found(0).SubMatches)
WriteMessage TypeName(New Probe) & " " & TypeName(Nothing)
