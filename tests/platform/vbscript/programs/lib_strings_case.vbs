' Changing case and comparing by text (vbTextCompare) treat every letter by
' its Unicode case, not the ASCII letters alone; by text, an accented letter
' sorts with its base letter.
WriteMessage StrComp("É", "é", vbTextCompare)
WriteMessage StrComp("ÄRGER", "ärger", 1)
WriteMessage StrComp("ä", "b", 1) & " " & StrComp("ä", "b", vbBinaryCompare)
WriteMessage StrComp("e", "é", 1) & " " & StrComp("Äpfel", "Zebra", 1)
WriteMessage UCase("äöü éß ω ж")
WriteMessage LCase("ÄÖÜ ÉΩ Ж")
WriteMessage InStr(1, "Straße ÄPFEL", "äpfel", vbTextCompare) & " " & InStr(1, "Straße ÄPFEL", "äpfel")
WriteMessage InStrRev("ÉtÉ été", "ÉTÉ", -1, 1)
WriteMessage Replace("Ça ça ÇA", "ça", "x", 1, -1, vbTextCompare)
WriteMessage Join(Split("aÖböc", "ö", -1, 1), "|")
WriteMessage Join(Filter(Array("Ölfeld", "ost", "BÖHM"), "ö", True, vbTextCompare), "|")
