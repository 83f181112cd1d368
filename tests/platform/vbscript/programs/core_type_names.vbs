' TypeName gives a class's name as it was written; a RegExp and what it finds
' are named by the language's interfaces. Err.Raise of a number without a
' text gives the language's text for it.
Class IPAddress
End Class
WriteMessage TypeName(New IPAddress)
Dim re, found
Set re = New RegExp
re.Pattern = "(a)"
Set found = re.Execute("xa")
WriteMessage TypeName(re) & " " & TypeName(found) & " " & TypeName(found(0)) & " " & _
    TypeName(found(0).SubMatches)
Dim n
On Error Resume Next
For Each n In Array(505, 5017, 5020, 32811)
    Err.Clear
    Err.Raise n
    WriteMessage Err.Number & " " & Err.Description
Next
