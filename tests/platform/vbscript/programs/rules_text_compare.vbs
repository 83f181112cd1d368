' Every comparison by text follows one rule: two texts match when they are
' the same letters but for case, canonically equivalent forms counting as
' the same ("é" and "e" with a combining acute). StrComp, InStr, InStrRev,
' Replace, Split and Filter agree on each pair: where StrComp says 0 each
' finds the one text in "<" & the other & ">", and where it does not, none
' does. A search matches whole letters, never a part of one. The operators
' compare by code.
Sub Row(name, a, b)
    Dim t: t = "<" & a & ">"
    WriteMessage name & ": " & StrComp(a, b, vbTextCompare) & " " & InStr(1, t, b, 1) & " " & _
        InStrRev(t, b, -1, 1) & " " & Replace(t, b, "#", 1, -1, 1) & " " & _
        UBound(Split(t, b, -1, 1)) & " " & UBound(Filter(Array(t), b, True, 1)) & " " & (a = b)
End Sub
Dim acute: acute = ChrW(769)
Row "composed", "é", "e" & acute
Row "case", "É", "é"
Row "word", "ÉCOLE", "e" & acute & "cole"
Row "angstrom", ChrW(&H212B), "å"
Row "kelvin", ChrW(&H212A), "k"
Row "mark order", "e" & ChrW(&H323) & acute, "e" & acute & ChrW(&H323)
Row "two marks", ChrW(&H1E69), "S" & ChrW(&H307) & ChrW(&H323)
Row "hangul", ChrW(&HAC00), ChrW(&H1100) & ChrW(&H1161)
Row "title case", ChrW(&H1C5), ChrW(&H1C6)
Row "dotted I", ChrW(304), "i" & ChrW(775)
Row "surrogates", ChrW(&HD801) & ChrW(&HDC00), ChrW(&HD801) & ChrW(&HDC28)
Row "ascii", "Orlix", "oRLIX"
Row "accent", "a", "ä"
Row "base first", "ä", "b"
Row "mark last", "e", "é"
Row "sharp s", "straße", "STRASSE"
Row "ligature", ChrW(&HFB01), "fi"
Row "dotless", ChrW(305), "I"
' Whole letters only, by text; by code a part of a letter is found.
WriteMessage InStr(1, "café", "e", 1) & " " & InStr(1, "cafe" & acute, "e", 1) & " " & _
    InStr(1, "cafe" & acute, "e") & " " & InStr(1, "cafe" & acute & "!", "É", 1) & " " & _
    InStr(1, "e" & acute, acute, 1) & " " & InStr(3, "ée" & acute & "é", "é", 1)
Dim d: d = "xe" & acute & "xe" & acute
WriteMessage InStrRev(d, "é", 4, 1) & " " & InStrRev(d, "é", 2, 1) & " " & InStrRev(d, "é", -1, 1)
WriteMessage Replace("Café CAFÉ cafe" & acute & ".", "café", "tea", 1, -1, 1)
WriteMessage Join(Split("1é2e" & acute & "3É4", "É", -1, vbTextCompare), "|")
WriteMessage Join(Filter(Array("Été", "ete", "e" & acute & "te"), "ÉTÉ", True, 1), "|")
WriteMessage Replace("aAaA", "a", "-", 1, 2, 1) & " " & Replace("xéx", "É", "e", 2, -1, 1)
