' Currency: CCur rounds to four places; the type of each arithmetic result
' (Currency ranks above Double in + and -, below it in *).
Dim c
c = CCur(1234.56789)
WriteMessage TypeName(c)
WriteMessage VarType(c)
WriteMessage c
WriteMessage TypeName(c + 1)
WriteMessage TypeName(c + 1.5)
WriteMessage TypeName(c - 1.5)
WriteMessage TypeName(c * 2)
WriteMessage TypeName(c * 1.5)
WriteMessage TypeName(c / 2)
WriteMessage CCur(0.1) + CCur(0.2) = CCur(0.3)
WriteMessage CCur(10) / CCur(4)
WriteMessage CCur(1.5) * CCur(1.5)
WriteMessage -CCur(3)
WriteMessage TypeName(-CCur(3))
WriteMessage Int(CCur(-2.5))
WriteMessage Fix(CCur(-2.5))
WriteMessage CCur(1.25) & "|" & CCur(2)
WriteMessage CCur("7.5") * 2
WriteMessage CCur(922337203685477)
WriteMessage CCur(1E+16)
