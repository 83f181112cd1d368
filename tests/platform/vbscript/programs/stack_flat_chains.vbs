' Chains of 10,000 operands of each operator, of mixed precedence and of
' members: a chain has no depth, so each runs on a thread of any stack, in
' Eval, in a procedure and in an append, and on the left of an assignment.
Class Node
    Public Value
    Public Property Get Self()
        Set Self = Me
    End Property
End Class
Const N = 10000
' first op operand op operand ... with N operands
Function Chain(first, op, operand)
    Chain = first & Replace(Space(N - 1), " ", " " & op & " " & operand)
End Function
Function Members()
    Members = "o" & Replace(Space(N), " ", ".Self")
End Function
Dim o, s
Set o = New Node
o.Value = 7
WriteMessage Eval(Chain("1", "+", "1"))
WriteMessage Eval(Chain("20000", "-", "1"))
WriteMessage Len(Eval(Chain("""ab""", "&", """c""")))
WriteMessage Eval(Chain("3", "*", "1")) & " " & Eval(Chain("6", "/", "1")) & " " & _
    Eval(Chain("5", "\", "1")) & " " & Eval(Chain("9", "Mod", "5")) & " " & Eval(Chain("2", "^", "1"))
WriteMessage Eval(Chain("True", "And", "True")) & " " & Eval(Chain("False", "Or", "False")) & " " & _
    Eval(Chain("True", "Xor", "True")) & " " & Eval(Chain("True", "Eqv", "True")) & " " & _
    Eval(Chain("True", "Imp", "True"))
WriteMessage Eval(Chain("True", "=", "True")) & " " & Eval(Chain("1", "<", "2"))
' 1 + 2 * 3 + 2 * 3 ...; 0 + 7 Mod 4 * 2 ^ 2 \ 3 + ... (7 Mod 5 each); -1 - -1 ...;
' True And 1 + 2 * 3 = 7 Or False And 1 + 2 * 3 = 7 Or ...
WriteMessage Eval(Chain("1", "+", "2 * 3")) & " " & Eval(Chain("0", "+", "7 Mod 4 * 2 ^ 2 \ 3")) & _
    " " & Eval(Chain("-1", "-", "-1")) & " " & Eval(Chain("True", "And", "1 + 2 * 3 = 7 Or False"))
WriteMessage Eval(Members() & ".Value")
ExecuteGlobal "Function Sums(x)" & vbCrLf & _
    "Sums = " & Chain("x", "+", "x") & vbCrLf & _
    "End Function" & vbCrLf & _
    "Sub SetDeep(v)" & vbCrLf & _
    Members() & ".Value = v" & vbCrLf & _
    "End Sub"
WriteMessage Sums(2)
SetDeep 9
WriteMessage o.Value
s = "x"
Execute "s = s & (" & Chain("1", "+", "1") & ") & " & Chain("""y""", "&", """z""")
WriteMessage Len(s) & " " & Left(s, 9)
