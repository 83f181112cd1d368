// A drag waits in its own loop until the drop.
void TFileMngr::StartDrag(QMimeData *data)
{
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}
