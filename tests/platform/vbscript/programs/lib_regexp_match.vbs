' RegExp: Test and Execute, the Matches and SubMatches collections, the
' flags, and a pattern the language refuses.
Dim re, m, ms
Set re = New RegExp
re.Pattern = "(\w+)@(\w+)\.com"
WriteMessage re.Test("mail bob@example.com now")
WriteMessage re.Test("nothing here")
Set ms = re.Execute("bob@example.com, ann@test.com")
WriteMessage ms.Count
re.Global = True
Set ms = re.Execute("bob@example.com, ann@test.com")
WriteMessage ms.Count
For Each m In ms
    WriteMessage m.FirstIndex & " " & m.Length & " " & m.Value & " " & m.SubMatches(0) & " " & m.SubMatches.Count
Next
WriteMessage ms(1).SubMatches(1)
WriteMessage ms.Item(0).Value
WriteMessage "" & ms(1)
re.Pattern = "^ab"
re.IgnoreCase = True
WriteMessage re.Test("ABc")
re.IgnoreCase = False
WriteMessage re.Test("ABc")
re.Pattern = "^b"
WriteMessage re.Test("a" & vbLf & "b")
re.Multiline = True
WriteMessage re.Test("a" & vbLf & "b")
re.Pattern = "a.c"
WriteMessage re.Test("a" & vbLf & "c")
re.Pattern = "(a)|(b)"
Set ms = re.Execute("b")
Set m = ms(0)
WriteMessage IsEmpty(m.SubMatches(0)) & " " & m.SubMatches(1)
re.Pattern = "a*"
WriteMessage re.Execute("baaa").Count
WriteMessage re.Pattern & " " & re.Global & " " & re.IgnoreCase & " " & re.Multiline
re.Pattern = "(?<name>b)"
WriteMessage re.Test("ab")
