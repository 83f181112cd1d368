' Err.Raise with a number alone gives the language's text for that number:
' every run-time error of the language's table, then numbers it names not.
Dim n
On Error Resume Next
For Each n In Array(5, 6, 7, 9, 10, 11, 13, 14, 17, 28, 35, 48, 51, 52, 53, 54, 55, 57, 58, _
        61, 62, 67, 68, 70, 71, 74, 75, 76, 91, 92, 94, 322, 424, 429, 430, 432, 438, 440, _
        445, 446, 447, 448, 449, 450, 451, 453, 455, 457, 458, 462, 481, 500, 501, 502, 503, _
        504, 505, 506, 507, 5008, 5017, 5018, 5019, 5020, 5021, 1, 100, 1000, 9999)
    Err.Clear
    Err.Raise n
    WriteMessage Err.Number & " " & Err.Description
Next
Err.Clear
Err.Raise 53, "Disk", "Own text"
WriteMessage Err.Number & " " & Err.Source & " " & Err.Description
On Error GoTo 0
Err.Raise 53
