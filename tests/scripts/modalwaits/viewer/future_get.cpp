// A future's value taken on the calling thread: get() waits for it.
int TViewer::CountFrames()
{
    std::future<int> counted = std::async(std::launch::async, [this] { return Count(); });
    return counted.get();
}
