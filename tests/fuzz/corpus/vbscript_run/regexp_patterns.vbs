Set re = New RegExp
re.Global = True
re.Pattern = "(a|b)*?\1(?=c)[^]\b.$"
s = re.Replace("abcabc", "$2$1$&$`$$")
Set m = re.Execute("aab" & vbLf & "c")
re.Pattern = "(a*)*b"
t = re.Test(String(30, "a"))
re.Pattern = "[z-a"
On Error Resume Next
t = re.Test("x")
