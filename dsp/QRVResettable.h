/*
 * Base for objects that one call resets together, each holding its registry weakly and able to own
 * another for its children.
 */
#pragma once

#include "dsp/QRVResetter.h"

#include <memory>

class QRVResettable
{
public:
    explicit QRVResettable(const std::shared_ptr<QRVResetter>& resetter);
    virtual ~QRVResettable();
    virtual void reset();

    QRVResettable(const QRVResettable&) = delete;
    QRVResettable& operator=(const QRVResettable&) = delete;

protected:
    std::weak_ptr<QRVResetter> registry;
    std::shared_ptr<QRVResetter> childResetter;
};
