' Classes: variables, Property Get and Let, Me, New, Class_Initialize and
' Class_Terminate when the last reference goes.
Class Counter
    Private m_count
    Public Name
    Private Sub Class_Initialize()
        m_count = 0
        Name = "unnamed"
        WriteMessage "init"
    End Sub
    Private Sub Class_Terminate()
        WriteMessage "terminate " & Name
    End Sub
    Public Property Get Count()
        Count = m_count
    End Property
    Public Property Let Count(value)
        m_count = value
    End Property
    Public Sub Add(n)
        m_count = m_count + n
    End Sub
    Public Function Twice()
        Twice = Me.Count * 2
    End Function
    Public Function Self()
        Set Self = Me
    End Function
End Class

Dim c, d
Set c = New Counter
WriteMessage TypeName(c)
c.Name = "first"
c.Add 3
c.Count = c.Count + 1
WriteMessage c.Name & " " & c.Count & " " & c.Twice()
Set d = c
WriteMessage (d Is c) & " " & (c.Self() Is c)
Set c = Nothing
WriteMessage "still " & d.Count
Set d = Nothing
WriteMessage IsObject(c) & " " & TypeName(c)
Set c = New Counter
c.Name = "second"
c = 5
WriteMessage TypeName(c)
WriteMessage c.Name
