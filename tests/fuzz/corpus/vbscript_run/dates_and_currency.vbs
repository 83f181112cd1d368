d = DateSerial(2020, 14, -3)
d = DateAdd("m", 1, d)
n = DateDiff("ww", d, Now, vbMonday)
p = DatePart("ww", #12/31/2021#, 2, 2)
s = FormatDateTime(d, vbLongDate) & CStr(d - 0.5) & MonthName(Month(d))
c = CCur(1.5) * CCur(2) + 1
y = CDate("31 January 2020 8:05 PM")
z = FormatNumber(-1234.5, 3, 0, -1, 0)
