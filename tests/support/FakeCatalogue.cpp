/*
 * Serves files held in memory through an AssetCatalogue whose look-up is a plain function, so the
 * static `current` points at the one live instance and getNamedResource searches it by resource
 * name. Names and contents stay owned by the object, and the catalogue's arrays point into them.
 */
#include "support/FakeCatalogue.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace testing_support
{
FakeCatalogue* FakeCatalogue::current = nullptr;

FakeCatalogue::FakeCatalogue (std::vector<std::pair<std::string, std::string>> files) : entries (std::move (files))
{
    assert (current == nullptr);
    current = this;

    for (const auto& entry : entries)
    {
        auto name = entry.first;
        // "My Preset.xml" becomes "My_Preset_xml".
        std::replace (name.begin(), name.end(), '.', '_');
        std::replace (name.begin(), name.end(), ' ', '_');
        resourceNameStore.push_back (name);
    }

    // Pointers are taken only once resourceNameStore has stopped growing, since a reallocation
    // could move short strings and leave earlier pointers dangling.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        resourceNames.push_back (resourceNameStore[i].c_str());
        fileNames.push_back (entries[i].first.c_str());
    }
}

FakeCatalogue::~FakeCatalogue() { current = nullptr; }

AssetCatalogue FakeCatalogue::get() const
{
    return {static_cast<int> (entries.size()), resourceNames.data(), fileNames.data(), &getNamedResource};
}

const char* FakeCatalogue::getNamedResource (const char* resourceName, int& size)
{
    // Zeroed first so every miss, including a null name or no live catalogue, reports zero bytes.
    size = 0;

    if (current == nullptr || resourceName == nullptr)
        return nullptr;

    for (size_t i = 0; i < current->entries.size(); ++i)
        if (std::strcmp (current->resourceNames[i], resourceName) == 0)
        {
            size = static_cast<int> (current->entries[i].second.size());
            return current->entries[i].second.data();
        }

    return nullptr;
}
} // namespace testing_support
