// A worker joined on the GUI thread.
void TCloudBrowser::Refresh()
{
    std::thread worker([this] { List(); });
    worker.join();
}
