// A promise's value waited for in one expression.
int WaitForValue(std::promise<int> &promise)
{
    return promise.get_future().get();
}
