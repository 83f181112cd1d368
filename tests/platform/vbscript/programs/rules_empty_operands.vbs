' Empty as an operand: added to a value it returns that value unchanged,
' type and all; in -, *, \ and Mod it counts as a zero of the other
' operand's type, so that Bytes stay Bytes where the result fits one.
Sub Show(what, v)
    WriteMessage what & " " & TypeName(v) & " " & v
End Sub
Dim e
Show "Empty + CByte(200)", e + CByte(200)
Show "CByte(200) + Empty", CByte(200) + e
Show "Empty + 5", e + 5
Show "Empty + 70000", e + 70000
Show "Empty + True", e + True
Show "Empty + CSng(1.5)", e + CSng(1.5)
Show "Empty + CCur(2.5)", e + CCur(2.5)
Show "Empty + 2.25", e + 2.25
Show "Empty + ""7""", e + "7"
Show "Empty + Empty", e + e
Show "Empty - CByte(0)", e - CByte(0)
Show "CByte(7) - Empty", CByte(7) - e
Show "Empty - CByte(5)", e - CByte(5)
Show "Empty * CByte(200)", e * CByte(200)
Show "Empty \ CByte(5)", e \ CByte(5)
Show "Empty Mod CByte(5)", e Mod CByte(5)
Show "Empty - 5", e - 5
Show "Empty - True", e - True
Show "Empty * True", e * True
Show "Empty - CSng(1.5)", e - CSng(1.5)
Show "Empty / CByte(2)", e / CByte(2)
Show "CByte(1) + CByte(2)", CByte(1) + CByte(2)
Show "CByte(200) + CByte(100)", CByte(200) + CByte(100)
WriteMessage IsNull(e + Null)
