' Compile errors of a text: a Loop without its Do, a Next without its For,
' and a name declared twice in one scope (a variable, a constant, a
' parameter, or a procedure of the same name).
Dim texts, t
texts = Array( _
    "x = 1 : Loop", _
    "For i = 1 To 2 : Loop : Next", _
    "Next", _
    "Do : Next : Loop", _
    "Dim x : Dim x", _
    "Dim a, b, A", _
    "Const k = 1 : Dim k", _
    "Dim e : Function E() : End Function", _
    "Function F() : End Function : Dim f", _
    "Sub S(p) : Dim p : End Sub", _
    "Sub S2() : Dim v : Const v = 2 : End Sub", _
    "Function G() : Dim g : End Function", _
    "Do : Exit Do : Loop", _
    "Dim y : ReDim y(2) : Sub S3() : Dim y : End Sub")
On Error Resume Next
For Each t In texts
    Err.Clear
    ExecuteGlobal t
    WriteMessage Trim(Err.Number & " " & Err.Description)
Next
