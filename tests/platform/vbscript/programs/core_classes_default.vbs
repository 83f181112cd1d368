' Default members, Property Set, objects in arrays and passed to procedures.
Class Item
    Public Value
    Public Default Property Get Text()
        Text = "item " & Value
    End Property
End Class

Class Holder
    Private m_item
    Public Property Set Current(obj)
        Set m_item = obj
    End Property
    Public Property Get Current()
        Set Current = m_item
    End Property
End Class

Sub Bump(it)
    it.Value = it.Value + 1
End Sub

Dim a(1), h, x
Set a(0) = New Item
a(0).Value = 1
Set a(1) = New Item
a(1).Value = 10
Bump a(0)
WriteMessage "" & a(0)
WriteMessage a(1) & "/" & a(0).Value
Set h = New Holder
Set h.Current = a(1)
WriteMessage h.Current.Value & " " & (h.Current Is a(1))
x = a(0)
WriteMessage TypeName(x) & " " & x
WriteMessage VarType(h) & " " & TypeName(h) & " " & IsObject(h)
Set x = New Nowhere
