#pragma once

#include "KDJTypefaces.h"

#include <map>
#include <memory>
#include <string>

// The faces paragraphs know by family name. Types 10 and 12 are not registered: their names, like any name
// the collection does not hold, go to the system's faces.
class KDJFontCollection
{
public:
    // The one collection of the process, made on first use.
    static std::shared_ptr<const KDJFontCollection> shared();

    // The registered face of the family, else the system's face for the name; null only when the system
    // has no face at all.
    KDJTypeface faceForFamily(const std::string& family) const;
    bool isRegistered(const std::string& family) const { return faces.count(family) != 0; }

private:
    friend std::shared_ptr<const KDJFontCollection> makeFontCollection();
    KDJFontCollection() = default;

    std::map<std::string, KDJTypeface> faces;
};

// A new collection of the registered faces.
std::shared_ptr<const KDJFontCollection> makeFontCollection();
