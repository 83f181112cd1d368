// The GUI thread waits for a worker to end.
TSearchPage::~TSearchPage()
{
    m_reader->interrupt();
    m_thread->wait();
}
