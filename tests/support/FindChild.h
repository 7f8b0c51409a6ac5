#pragma once

#include <QObject>

namespace velmora::test {

// The first child of `root` of type T for which `matches` holds, or null.
template <class T, class Predicate>
T* findChildWhere(const QObject* root, Predicate matches) {
    for (T* child : root->findChildren<T*>())
        if (matches(child))
            return child;
    return nullptr;
}

} // namespace velmora::test
