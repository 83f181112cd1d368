' StrReverse, Filter, the W and B forms, Escape and Unescape, RGB and the
' engine's name.
WriteMessage StrReverse("VBScript")
WriteMessage Join(Filter(Array("Monday", "Tuesday", "Sunday"), "day"), ",")
WriteMessage Join(Filter(Array("Monday", "Tuesday", "Sunday"), "Mon", False), ",")
WriteMessage Join(Filter(Array("Monday", "Tuesday"), "MON", True, vbTextCompare), ",")
WriteMessage UBound(Filter(Array("a", "b"), "z"))
WriteMessage AscW("€")
WriteMessage Asc("€")
WriteMessage ChrW(8364) = "€"
WriteMessage AscW(ChrW(65535))
WriteMessage LenB("abc")
WriteMessage AscB("A")
WriteMessage LenB(ChrB(65))
WriteMessage LenB(MidB("abc", 3, 2))
WriteMessage MidB("abc", 3, 2)
WriteMessage LeftB("abc", 4)
WriteMessage RightB("abc", 2)
WriteMessage InStrB("abc", "c")
WriteMessage Escape("a b&c/é€")
WriteMessage Unescape("a%20b%u20AC%zz")
WriteMessage RGB(255, 0, 0)
WriteMessage RGB(1, 2, 300)
WriteMessage Hex(RGB(&H12, &H34, &H56))
WriteMessage ScriptEngine
WriteMessage ScriptEngineMajorVersion & "." & ScriptEngineMinorVersion
WriteMessage ScriptEngineBuildVersion > 0
WriteMessage ChrW(70000)
