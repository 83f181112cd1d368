' Eval (its "=" compares), Execute in the current scope, ExecuteGlobal in the
' global scope, and GetRef.
Dim x
x = 5
WriteMessage Eval("x * 2")
WriteMessage Eval("x = 5")
Execute "x = 7"
WriteMessage x
Execute "Dim y: y = 2: Sub Twice(v): v = v * 2: End Sub"
Twice y
WriteMessage y

Sub Inner()
    Dim x
    x = 1
    Execute "x = x + 100"
    WriteMessage "local " & x
    ExecuteGlobal "x = x + 1000"
    WriteMessage "local " & x & " " & Eval("x")
End Sub
Inner
WriteMessage "global " & x

Sub Dyn()
    Execute "Dim q: q = 3"
    Execute "q = q * 2: r = 1"
    WriteMessage q & " " & r & " " & Eval("q + r")
End Sub
Dyn
WriteMessage IsEmpty(q) & " " & IsEmpty(r)

Function Add(a, b)
    Add = a + b
End Function
Dim f
Set f = GetRef("Add")
WriteMessage f(2, 3) & " " & TypeName(f)
Execute "WriteMessage ""from text"""
Set f = GetRef("NoSuchProcedure")
