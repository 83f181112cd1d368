' Declarations the language refuses when it compiles a text: a type after a
' procedure's declaration, a constant whose value is no literal, and
' properties of one name whose arguments disagree (Let and Set take one more
' than Get). The forms beside them compile.
Dim texts, t
texts = Array( _
    "Function F1() As String : End Function", _
    "Sub S1(a) As Integer : End Sub", _
    "Const c1 = x", _
    "Const c2 = 1, c3 = y", _
    "Class K1 : Property Get P(a) : End Property : Property Let P(b) : End Property : End Class", _
    "Class K2 : Property Let P(a, b) : End Property : Property Get P() : End Property : End Class", _
    "Class K3 : Property Set P(a) : End Property : Property Let P(a, b) : End Property : End Class", _
    "Function F2() : F2 = 1 : End Function", _
    "Const c4 = -1, c5 = ""s"", c6 = #1/2/2003#, c7 = True", _
    "Class K4 : Property Get P(a) : P = a : End Property : Property Let P(a, v) : End Property : Property Set P(a, v) : End Property : End Class")
On Error Resume Next
For Each t In texts
    Err.Clear
    ExecuteGlobal t
    WriteMessage Trim(Err.Number & " " & Err.Description)
Next
Dim k
Set k = New K4
WriteMessage F2() & " " & c4 & " " & c5 & " " & Year(c6) & " " & c7 & " " & k.P(3)
