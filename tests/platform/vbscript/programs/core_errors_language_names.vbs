' Names the language defines never become implicit variables: a built-in
' function named without parentheses is called, a constant cannot be assigned.
WriteMessage TypeName(Timer)
WriteMessage Len(vbCrLf)
vbCrLf = 1
