s = "unterminated
x = &HFFFFFFFFFF
