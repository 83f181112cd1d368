' Dates as values: literals, their type and text (the host's en-US locale),
' arithmetic, comparisons and conversions.
Dim d, t
d = #1/31/2020#
WriteMessage TypeName(d)
WriteMessage VarType(d)
WriteMessage d
t = #2020-01-31 13:45#
WriteMessage t
WriteMessage #1:05:09 PM#
WriteMessage #12/30/1899#
WriteMessage CDbl(d)
WriteMessage CDbl(#12/29/1899 6:00 AM#)
WriteMessage d + 1
WriteMessage TypeName(d + 1)
WriteMessage TypeName(d - #1/1/2020#)
WriteMessage d - #1/1/2020#
WriteMessage 1 + d
WriteMessage d - 0.5
WriteMessage d > #1/30/2020#
WriteMessage d = DateSerial(2020, 1, 31)
WriteMessage "[" & d & "]"
WriteMessage IsDate(d)
WriteMessage IsDate("2/30/2020")
WriteMessage IsDate("January 31, 2020")
WriteMessage IsNumeric(d)
WriteMessage CDate("31 January 2020 8:05 PM")
WriteMessage CDate(43861.5)
WriteMessage CDate("13/1/2020")
WriteMessage TypeName(CDate("3:30"))
WriteMessage CDate("3:30")
WriteMessage Int(#1/31/2020 11:00 PM#)
WriteMessage CDate("nonsense")
WriteMessage "not reached"
