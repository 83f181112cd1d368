' The subtype of an arithmetic result: a Single with a Long gives a Double,
' a Single with an Integer, a Byte, a Boolean or Empty a Single. Round keeps
' a Currency a Currency, rounding its halves to even.
WriteMessage TypeName(CSng(1) + CLng(2)) & " " & TypeName(CLng(2) - CSng(1)) & " " & _
    TypeName(CSng(1) * CLng(2)) & " " & TypeName(CSng(1) / CLng(2))
WriteMessage TypeName(CSng(1) + CInt(2)) & " " & TypeName(CByte(2) * CSng(1)) & " " & _
    TypeName(CSng(1) - True) & " " & TypeName(CSng(1) + Empty) & " " & TypeName(CSng(1) / CInt(2))
WriteMessage TypeName(CSng(1) + CDbl(2)) & " " & TypeName(CSng(1) + "2") & " " & _
    TypeName(CSng(1) + CCur(2)) & " " & TypeName(CInt(1) / CInt(2))
WriteMessage TypeName(CLng(1) + CInt(2)) & " " & TypeName(CByte(1) + CByte(2)) & " " & TypeName(CSng(3) + CSng(4))
WriteMessage TypeName(Round(CCur(2.5))) & " " & Round(CCur(2.5)) & " " & Round(CCur(3.5))
WriteMessage Round(CCur(1.2345), 2) & " " & Round(CCur(-1.235), 2) & " " & Round(CCur(7.125), 9)
WriteMessage TypeName(Round(CSng(2.5))) & " " & TypeName(Round(2.5))
