Randomize 7
x = Rnd(-2) + Rnd + Rnd(0)
s = Escape(ChrW(8364) & "a b") & Unescape("%u20AC%zz%4")
b = MidB(ChrB(65) & "xyz", 2, 3) & LeftB("ab", 3) & InStrB(1, "abc", "c")
f = Filter(Array("a", "b"), "a", False, 1)
l = SetLocale("de") & GetLocale
