' Errors raised in a class's procedures reach the caller's On Error; without
' one the error is reported at its line inside the class.
Class Account
    Private m_balance
    Public Property Get Balance()
        Balance = m_balance
    End Property
    Public Property Let Balance(v)
        If v < 0 Then Err.Raise 5, "Account", "No debts"
        m_balance = v
    End Property
    Public Function Ratio(n)
        Ratio = m_balance / n
    End Function
    Private Sub Hidden()
    End Sub
End Class

Dim acc
Set acc = New Account
acc.Balance = 10
On Error Resume Next
acc.Balance = -1
WriteMessage Err.Number & " " & Err.Source & " " & Err.Description & " " & acc.Balance
Err.Clear
x = acc.Ratio(0)
WriteMessage Err.Number & " " & Err.Description
Err.Clear
acc.Hidden
WriteMessage Err.Number
On Error GoTo 0
WriteMessage acc.Ratio(4)
WriteMessage acc.Ratio(0)
