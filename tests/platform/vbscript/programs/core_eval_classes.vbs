' Texts that Execute and Eval run inside a class's procedure see Me and the
' class's members; ExecuteGlobal declares classes.
ExecuteGlobal "Class K: Public V: Public Function Twice(): Twice = Eval(""Me.V * 2""): End Function: End Class"
Set k = New K
k.V = 21
WriteMessage k.Twice()
Class Bag
    Public Items
    Public Sub Fill()
        Execute "Items = 3: Me.Items = Items + 1"
    End Sub
End Class
Set b = New Bag
b.Fill
WriteMessage b.Items
