' UCase and LCase map each character by Unicode's simple case mapping, so
' that a text keeps its length: "İ" lowers to "i", "ı" uppers to "I", "ß"
' stays, and a Greek letter with a iota subscript uppers to its form with
' a prosgegrammeni.
WriteMessage LCase(ChrW(304)) & " " & Len(LCase(ChrW(304))) & " " & AscW(LCase(ChrW(304)))
WriteMessage UCase(ChrW(305)) & " " & (UCase(ChrW(304)) = ChrW(304))
WriteMessage UCase("straße") & " " & Len(UCase("ß"))
WriteMessage Hex(AscW(UCase(ChrW(&H1F80)))) & " " & Hex(AscW(UCase(ChrW(&H1FA7)))) & " " & _
    Hex(AscW(UCase(ChrW(&H1FB3)))) & " " & Hex(AscW(UCase(ChrW(&H1FF3))))
WriteMessage Hex(AscW(LCase(ChrW(&H1F88)))) & " " & Hex(AscW(LCase(ChrW(&H1FBC))))
WriteMessage UCase("äöü éèê") & " " & LCase("ÄÖÜ ÉÈÊ Σ")
