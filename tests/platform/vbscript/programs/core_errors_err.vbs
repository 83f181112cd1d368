' The Err object with On Error Resume Next in procedures and in the caller.
Sub Fails()
    Dim x
    x = 1 / 0
    WriteMessage "not reached"
End Sub
Sub Guarded()
    On Error Resume Next
    x = 1 / 0
    WriteMessage "guarded " & Err.Number
    Err.Raise 1000, "Mine", "Own error"
    WriteMessage Err.Number & " " & Err.Source & " " & Err.Description
End Sub
On Error Resume Next
Fails
WriteMessage "after " & Err.Number & " " & Err.Description
Err.Clear
Guarded
Err.Raise vbObjectError + 1
WriteMessage Err.Number
On Error GoTo 0
WriteMessage "cleared " & Err.Number
Err.Raise 13
