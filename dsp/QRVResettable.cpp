/*
 * Links objects into a registry's list for their lifetime and passes one reset down through nested
 * registries.
 */
#include "dsp/QRVResettable.h"

#include <algorithm>

void QRVResetter::resetAll()
{
    // A reset must not build or destroy objects of this registry: changing the vector would
    // invalidate the loop's iterators.
    for (QRVResettable* object : objects)
        object->reset();
}

QRVResettable::QRVResettable(const std::shared_ptr<QRVResetter>& resetter) : registry(resetter)
{
    if (resetter)
        resetter->objects.push_back(this);
}

QRVResettable::~QRVResettable()
{
    if (auto resetter = registry.lock())
    {
        auto& list = resetter->objects;
        if (auto it = std::find(list.begin(), list.end(), this); it != list.end())
            list.erase(it);
    }
}

void QRVResettable::reset()
{
    if (childResetter)
        childResetter->resetAll();
}
