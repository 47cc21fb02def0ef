#pragma once

#include <vector>

class QRVResettable;

// The objects one reset reaches, in the order they were built. Entries are non-owning: every object removes
// itself when it dies before the registry does.
struct QRVResetter
{
    std::vector<QRVResettable*> objects;

    void resetAll();
};
