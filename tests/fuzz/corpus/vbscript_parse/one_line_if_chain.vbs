If 1 Then If 2 Then If 3 Then x = 1 Else y = 2
Do
Loop Until