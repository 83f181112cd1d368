#pragma once
// One object for the whole program (a window or dialog the start does not
// show) that is made when it is first asked for. The program sets how it is
// made; Get() makes it at the first call and answers the same object from
// then on. Available() answers whether Get() would give one without making
// it: commands that are only enabled where the object can be had ask it as
// their windows open. Tests set an object of their own instead of a maker.
//
// Get() runs on the GUI thread only: the objects are widgets.

#include <functional>
#include <utility>

template <typename T>
class MadeAtFirstUse
{
public:
    using Maker = std::function<T *()>;

    // How the object is made at the first Get(); replaces what was there (an
    // empty maker: none). The maker's caller keeps what it makes alive until
    // it withdraws it.
    void SetMaker(Maker maker)
    {
        m_maker = std::move(maker);
        m_object = nullptr;
    }
    // An object made elsewhere (null: none); replaces what was there.
    void Set(T *object)
    {
        m_maker = {};
        m_object = object;
    }
    // Forgets object when it is the one answered (an object going away).
    void Withdraw(const T *object)
    {
        if (m_object == object)
            m_object = nullptr;
    }

    bool Available() const { return m_object || m_maker; }
    // The object, made now when there is none yet; null without either.
    T *Get()
    {
        if (!m_object && m_maker)
            m_object = m_maker();
        return m_object;
    }
    // The object when it was made or set; never makes one.
    T *Made() const { return m_object; }

private:
    Maker m_maker;
    T *m_object = nullptr;
};
