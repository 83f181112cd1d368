' Blocks nested 200 deep in a procedure, of each kind and mixed, and an
' expression in 200 parentheses: the depth is bound by the thread's stack
' alone (the sanitizer's frames are the largest), and these end normally.
Class Box
    Public Value
End Class
Const Depth = 200
Function Nested(head, tail, body, n)
    Dim i, text
    For i = 1 To n
        text = text & Replace(head, "#", i) & vbCrLf
    Next
    text = text & body & vbCrLf
    For i = 1 To n
        text = text & tail & vbCrLf
    Next
    Nested = text
End Function
Dim box
Set box = New Box
box.Value = 0
ExecuteGlobal "Function Ifs(n)" & vbCrLf & _
    Nested("If n > # - 1 Then", "End If", "Ifs = n", Depth) & "End Function"
ExecuteGlobal "Function Fors()" & vbCrLf & _
    Nested("For i# = 1 To 1", "Next", "Fors = i1 + i200", Depth) & "End Function"
ExecuteGlobal "Function Mixed()" & vbCrLf & _
    Nested("Do While True : Select Case 1 : Case 1 : With box : While True", _
           "Wend : End With : End Select : Exit Do : Loop", _
           ".Value = .Value + 1 : Mixed = .Value : Exit Function", Depth \ 4) & "End Function"
WriteMessage Ifs(200) & " " & IsEmpty(Ifs(199))
WriteMessage Fors()
WriteMessage Mixed()
WriteMessage Eval(String(Depth, "(") & "1" & Replace(Space(Depth), " ", " + 1)"))
Execute Nested("If True Then", "End If", "box.Value = 42", Depth)
WriteMessage box.Value
