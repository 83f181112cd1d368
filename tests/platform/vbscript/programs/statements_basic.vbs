' Loops, procedures and text joining as every script uses them.
Function Twice(x)
    Twice = x * 2
End Function
Sub Greet(name)
    WriteMessage "Hello, " & name
End Sub
Dim i, s
s = 0
For i = 1 To 10 Step 3
    s = s + i
Next
WriteMessage s
Greet "world"
WriteMessage Twice(21)
Select Case s
Case 22: WriteMessage "twenty-two"
Case Else: WriteMessage "other"
End Select
WriteMessage 1 / 0
