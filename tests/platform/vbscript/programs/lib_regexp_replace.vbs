' RegExp.Replace and its replacement patterns: $1, $&, $`, $' and $$.
Dim re
Set re = New RegExp
re.Pattern = "(\w+)\s(\w+)"
WriteMessage re.Replace("John Smith", "$2, $1")
re.Pattern = "o"
WriteMessage re.Replace("foo boo", "0")
re.Global = True
WriteMessage re.Replace("foo boo", "0")
re.Pattern = "b"
WriteMessage re.Replace("abc", "[$`|$&|$']")
WriteMessage re.Replace("abc", "$$")
WriteMessage re.Replace("abc", "$3")
re.Pattern = "\d{2,3}"
WriteMessage re.Replace("1 22 333 4444", "#")
re.Pattern = "\bcat\b"
re.IgnoreCase = True
WriteMessage re.Replace("Cat concat cat", "dog")
re.Pattern = ""
WriteMessage re.Replace("ab", "-")
