' The script locale: GetLocale and SetLocale, and the texts it changes.
Dim old
WriteMessage GetLocale
old = SetLocale(1031)
WriteMessage old
WriteMessage GetLocale
WriteMessage "" & #1/31/2020 1:45:00 PM#
WriteMessage 2.5 & ""
WriteMessage CDbl("2,5") * 2
WriteMessage CDate("31.01.2020") = #1/31/2020#
WriteMessage MonthName(3)
WriteMessage FormatNumber(1234567.891)
SetLocale "en-gb"
WriteMessage GetLocale
WriteMessage "" & #1/31/2020#
WriteMessage CDate("1/2/2020") = #2/1/2020#
WriteMessage SetLocale("en-us")
WriteMessage "" & #1/31/2020#
SetLocale 12345
