While True
Wend
