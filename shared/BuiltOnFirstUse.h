#pragma once

#include <functional>
#include <utility>

// An object of a window, a dialog mostly, that is built the first time
// anything asks for it and kept from then on, so start-up builds nothing the
// user has not asked for yet. It reads like the pointer it holds; the object
// belongs to whatever `build` gives it to (its parent widget).
template <typename T> class BuiltOnFirstUse
{
public:
    BuiltOnFirstUse() = default;
    BuiltOnFirstUse(const BuiltOnFirstUse &) = delete;
    BuiltOnFirstUse &operator=(const BuiltOnFirstUse &) = delete;

    // How the object is built; nothing is built yet.
    void setBuild(std::function<T *()> build) { m_build = std::move(build); }

    // The object, built now when it was not yet (null before setBuild).
    T *get() const
    {
        if (!m_object && m_build)
            m_object = m_build();
        return m_object;
    }
    T *operator->() const { return get(); }
    operator T *() const { return get(); }

    // True once built: a dialog never built has never been on screen, and
    // asking whether it is there need not build it.
    bool isBuilt() const { return m_object != nullptr; }
    bool isVisible() const { return m_object && m_object->isVisible(); }

private:
    std::function<T *()> m_build;
    mutable T *m_object = nullptr;
};
