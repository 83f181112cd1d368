// A future waited for on the calling thread.
void TScriptHost::RunAndWait(std::function<void()> work)
{
    std::future<void> done = std::async(std::launch::async, std::move(work));
    done.wait();
}
